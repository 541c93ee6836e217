// PdfPageAttributes: what a page inherits down the page tree and may override: media and crop boxes,
// rotation and resources.
#pragma once

#include <cstdint>

#include "engine/document/PdfRect.h"
#include "engine/document/PdfValue.h"

class PdfDictionary;

class PdfPageAttributes {
 public:
  // Attributes of a page-tree node or page: the parent's (or the defaults at the root: US Letter, no crop box,
  // no rotation, no resources) with the dictionary's own entries on top.
  PdfPageAttributes(const PdfPageAttributes* parent, PdfDictionary* dict);
  // The attributes of a placeholder page: a blank 50 by 50 point page.
  PdfPageAttributes();
  ~PdfPageAttributes() = default;
  PdfPageAttributes(const PdfPageAttributes&) = delete;
  PdfPageAttributes& operator=(const PdfPageAttributes&) = delete;

  // Clamps the crop box into the media box; one that shares no area with it becomes the media box.
  void ClipBoxes();

  const PdfRect* GetMediaBox() const { return &mediaBox_; }
  const PdfRect* GetCropBox() const { return &cropBox_; }
  // Whether this node or an ancestor gave a CropBox (otherwise it is the media box).
  bool IsCropBoxGiven() const { return cropBoxGiven_; }
  // 0..359.
  int32_t GetRotate() const { return rotate_; }
  // The resources dictionary, or null.
  PdfDictionary* GetResources() const;
  // The resources the node would have inherited when it gives its own, or null. Pages that name a resource
  // only their ancestors hold still find it there.
  PdfDictionary* GetInheritedResources() const;

 private:
  // Replaces *box by the entry key when that is an array of exactly four numbers enclosing some area.
  static bool ReadBox(PdfDictionary* dict, const char* key, PdfRect* box);

  PdfRect mediaBox_;
  PdfRect cropBox_;
  bool cropBoxGiven_ = false;
  int32_t rotate_ = 0;
  PdfValue resources_;
  PdfValue inheritedResources_;
  PdfRef resourcesRef_{-1, -1};  // the object the resources came from, when they were a reference
};
