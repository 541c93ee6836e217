// PdfLinkAction: what a bookmark or link does when followed: go to a destination in this or another file,
// launch a file, open a URI, run a named viewer action, play a movie, or an action type this engine does not
// model. The kinds below carry what their action names; file entries become Windows paths.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "base/ByteString.h"
#include "base/CheckedAllocated.h"
#include "engine/document/PdfLinkDest.h"
#include "engine/document/PdfValue.h"

enum class PdfLinkActionKind : int32_t {
  kGoTo = 0,
  kGoToR = 1,
  kLaunch = 2,
  kUri = 3,
  kNamed = 4,
  kMovie = 5,
  kUnknown = 6,
};

class PdfLinkAction : public CheckedAllocated {
 public:
  virtual ~PdfLinkAction() = default;
  virtual bool IsOk() const = 0;
  virtual PdfLinkActionKind GetKind() const = 0;

  // A new action from an action dictionary, or null when it is malformed or incomplete. A relative URI is
  // taken relative to baseUri (may be null).
  static PdfLinkAction* Parse(const PdfValue* action, const ByteString* baseUri);
  // A new go-to action from a destination (a name or string naming one, or an explicit destination array),
  // or null when there is no usable destination.
  static PdfLinkAction* FromDestination(const PdfValue* destination);
};

// The destination of a go-to action: explicit, named, or (when unusable) neither.
class PdfLinkTarget {
 public:
  // An explicit destination (null when the target is named or missing).
  const PdfLinkDest* GetDest() const { return dest_.get(); }
  // The name of a named destination (null when the target is explicit or missing).
  const ByteString* GetNamedDest() const { return namedDest_.get(); }
  bool HasTarget() const { return dest_ || namedDest_; }

 protected:
  // Reads a destination value (resolved).
  void ReadTarget(const PdfValue* destination);

 private:
  std::unique_ptr<PdfLinkDest> dest_;
  std::unique_ptr<ByteString> namedDest_;
};

// A destination in this document.
class PdfLinkGoTo : public PdfLinkAction, public PdfLinkTarget {
 public:
  explicit PdfLinkGoTo(const PdfValue* destination) { ReadTarget(destination); }
  bool IsOk() const override { return HasTarget(); }
  PdfLinkActionKind GetKind() const override { return PdfLinkActionKind::kGoTo; }
};

// A destination in another document.
class PdfLinkGoToR : public PdfLinkAction, public PdfLinkTarget {
 public:
  // fileName may be null.
  PdfLinkGoToR(std::unique_ptr<ByteString> fileName, const PdfValue* destination) : fileName_(std::move(fileName)) {
    ReadTarget(destination);
  }
  bool IsOk() const override { return fileName_ && HasTarget(); }
  PdfLinkActionKind GetKind() const override { return PdfLinkActionKind::kGoToR; }
  const ByteString* GetFileName() const { return fileName_.get(); }

 private:
  std::unique_ptr<ByteString> fileName_;
};

// A file to open or run, with optional parameters.
class PdfLinkLaunch : public PdfLinkAction {
 public:
  // Either may be null.
  PdfLinkLaunch(std::unique_ptr<ByteString> fileName, std::unique_ptr<ByteString> parameters)
      : fileName_(std::move(fileName)), parameters_(std::move(parameters)) {}
  bool IsOk() const override { return fileName_ != nullptr; }
  PdfLinkActionKind GetKind() const override { return PdfLinkActionKind::kLaunch; }
  const ByteString* GetFileName() const { return fileName_.get(); }
  const ByteString* GetParameters() const { return parameters_.get(); }

 private:
  std::unique_ptr<ByteString> fileName_;
  std::unique_ptr<ByteString> parameters_;
};

// Holds the one text that a URI, named or unknown action carries.
class PdfLinkText {
 public:
  explicit PdfLinkText(std::unique_ptr<ByteString> text) : text_(std::move(text)) {}
  bool HasText() const { return text_ != nullptr; }

 protected:
  std::unique_ptr<ByteString> text_;
};

// A URI to open.
class PdfLinkUri : public PdfLinkAction, private PdfLinkText {
 public:
  // uri may be null.
  explicit PdfLinkUri(std::unique_ptr<ByteString> uri) : PdfLinkText(std::move(uri)) {}
  bool IsOk() const override { return HasText(); }
  PdfLinkActionKind GetKind() const override { return PdfLinkActionKind::kUri; }
  const ByteString* GetUri() const { return text_.get(); }
};

// A viewer action named by the standard (NextPage, PrevPage, FirstPage, LastPage) or by the viewer.
class PdfLinkNamed : public PdfLinkAction, private PdfLinkText {
 public:
  explicit PdfLinkNamed(std::unique_ptr<ByteString> name) : PdfLinkText(std::move(name)) {}
  bool IsOk() const override { return HasText(); }
  PdfLinkActionKind GetKind() const override { return PdfLinkActionKind::kNamed; }
  const ByteString* GetName() const { return text_.get(); }
};

// A movie to play, given by its annotation or by its title.
class PdfLinkMovie : public PdfLinkAction {
 public:
  // title may be null; annotation's number is -1 when there is none.
  PdfLinkMovie(PdfRef annotation, std::unique_ptr<ByteString> title)
      : annotation_(annotation), title_(std::move(title)) {}
  bool IsOk() const override { return annotation_.num >= 0 || title_; }
  PdfLinkActionKind GetKind() const override { return PdfLinkActionKind::kMovie; }
  PdfRef GetAnnotationRef() const { return annotation_; }
  const ByteString* GetTitle() const { return title_.get(); }

 private:
  PdfRef annotation_;
  std::unique_ptr<ByteString> title_;
};

// Any other action type, kept by its name.
class PdfLinkUnknown : public PdfLinkAction, private PdfLinkText {
 public:
  explicit PdfLinkUnknown(std::unique_ptr<ByteString> type) : PdfLinkText(std::move(type)) {}
  bool IsOk() const override { return HasText(); }
  PdfLinkActionKind GetKind() const override { return PdfLinkActionKind::kUnknown; }
  const ByteString* GetActionType() const { return text_.get(); }
};

// A file entry (a string, or a dictionary with a DOS or F string) as a new Windows path, or null.
ByteString* FileSpecToPath(const PdfValue* fileSpec);
