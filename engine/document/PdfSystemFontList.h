// The installed TrueType faces as font lookup sees them: one record per face, named without spaces, commas and
// hyphens, with its bold and italic flags, its file and its index inside that file. Kept by the settings object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/ByteString.h"
#include "base/PointerList.h"

// Font kinds of a system font record.
constexpr int32_t kSystemFontTrueType = 2;
constexpr int32_t kSystemFontTrueTypeCollection = 3;

class PdfSystemFontInfo {
 public:
  PdfSystemFontInfo(std::unique_ptr<ByteString> name, bool bold, bool italic, std::unique_ptr<ByteString> path,
                    int32_t kind, int32_t fontNumber);
  PdfSystemFontInfo(const PdfSystemFontInfo&) = delete;
  PdfSystemFontInfo& operator=(const PdfSystemFontInfo&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  // The name equal ignoring ASCII case, and the same bold and italic flags.
  bool Matches(const ByteString* name, bool bold, bool italic) const;

  const ByteString* GetName() const { return name_.get(); }
  bool IsBold() const { return bold_; }
  bool IsItalic() const { return italic_; }
  const ByteString* GetPath() const { return path_.get(); }
  // kSystemFontTrueType or kSystemFontTrueTypeCollection.
  int32_t GetKind() const { return kind_; }
  // The face's index inside its file.
  int32_t GetFontNumber() const { return fontNumber_; }

 private:
  std::unique_ptr<ByteString> name_;
  bool bold_;
  bool italic_;
  std::unique_ptr<ByteString> path_;
  int32_t kind_;
  int32_t fontNumber_;
};

class PdfSystemFontList {
 public:
  PdfSystemFontList();
  ~PdfSystemFontList();
  PdfSystemFontList(const PdfSystemFontList&) = delete;
  PdfSystemFontList& operator=(const PdfSystemFontList&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  // Replaces the records by the installed TrueType faces of the system. The system is asked once per process;
  // later scans reuse its answer.
  void ScanInstalledFonts();

  // A record from an entry of the installed-font list: "Family[ Regular][ Bold][ Italic] (TrueType)" gives the
  // family with its spaces, commas and hyphens removed, and the flags. The kind follows the file's extension
  // (".ttc" is a collection).
  static std::unique_ptr<PdfSystemFontInfo> MakeFontInfo(const char* entryName, int32_t fontNumber,
                                                         const char* path);
  // Appends a record (the list owns it).
  void Append(std::unique_ptr<PdfSystemFontInfo> info);

  // The record for a font name as documents write it ("Arial,BoldItalic", "TimesNewRomanPS-BoldMT"): style
  // suffixes are taken off and matched against the flags; a bold name falls back to the non-bold face, and
  // then to the plain one. Null when nothing fits.
  const PdfSystemFontInfo* Find(const ByteString* fontName) const;

  int32_t GetCount() const { return fonts_.GetCount(); }
  // 0 <= i < count is the caller's duty.
  const PdfSystemFontInfo* Get(int32_t i) const { return static_cast<const PdfSystemFontInfo*>(fonts_.Get(i)); }

  // Deletes every record.
  void Clear();

 private:
  const PdfSystemFontInfo* Search(const ByteString* name, bool bold, bool italic) const;

  PointerList fonts_;
};
