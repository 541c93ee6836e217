// The GIF codec of the image container (format 2). The encoder writes palette pictures with LZW, plain or
// run-length coded data, animations from frame images (loop count, delays, disposal, transparency) and
// true-colour pictures as tiles of at most 255 colours with local tables; the decoder reads one frame, composed
// over the frames before it by their disposal methods, or every frame, plain or interlaced.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixByteReader;

class PixImageGIF : public PixImage {
 public:
  PixImageGIF() : PixImage(kPixGIF) {}

  // Codec option (index 2): how the image data is coded.
  enum : uint32_t { kLzw = 0, kPlainCodes = 1, kRunLength = 2 };

  bool Encode(ImageStream* stream);
  bool Decode(ImageStream* stream);

  // Writes the frames as an animation; every frame must be a palette picture.
  bool WriteFrames(ImageStream* stream, PixImage** frames, int32_t count, bool localTables, bool ownDisposal);
  void SetLoopCount(int32_t count) { loopCount_ = count; }
  int32_t GetLoopCount() const { return loopCount_; }
  // The comment block text (at most 255 characters are written).
  void SetComment(const char* text);
  const char* GetComment() const { return comment_; }

 private:
  void WriteScreenHeader(ImageStream* stream);
  void WriteGraphicControl(ImageStream* stream);
  void WriteLoopBlock(ImageStream* stream);
  void WriteCommentBlock(ImageStream* stream);
  void WriteImageBlock(ImageStream* stream, bool localTable);
  bool WriteTrueColorTiles(ImageStream* stream);
  void WriteColorTable(ImageStream* stream);
  static void PutWord(ImageStream* stream, uint32_t value);

  // Decoding (PixImageGIFDecode.cpp).
  struct Control;
  // Reads one extension block after its introducer; false when the file ends inside it.
  bool ReadExtension(PixByteReader& in, Control& control);
  // The number of frames that fit the screen, from the stream's position (which is kept); a 0 x 0 screen takes
  // the first frame's size.
  int32_t CountFrames(ImageStream* stream, uint32_t* screenWidth, uint32_t* screenHeight);
  const char* DecodeFrames(ImageStream* stream);

  char comment_[256] = {};
  int32_t loopCount_ = 0;
};
