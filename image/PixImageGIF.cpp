/*
 * Writes GIF89a files: a single paletted picture, an animation from a list of frames, or a
 * true-colour picture split into tiles that each carry their own 255-colour table. PixelWalk feeds
 * palette indexes, top row first, into one of three coders chosen by the GIF codec option: LZW
 * with a hashed string table, plain codes that never use the table, or run-length coding through
 * RleCoder. The LZW and plain coders pack codes with CodeWriter, RleCoder packs its own, and all
 * of them cut the bytes into counted sub-blocks with BlockWriter. The Write methods put the screen
 * header, extensions and image blocks in stream order, and each Encode path ends with the trailer
 * byte.
 */
#include "image/PixImageGIF.h"

#include <cstring>

#include "image/ImageStream.h"
#include "image/PixImageRows.h"

namespace {

// Codes never grow past 12 bits, so the LZW table holds at most 4096 codes.
constexpr int kMaxBits = 12;
constexpr int32_t kTableLimit = 1 << kMaxBits;  // 4096 codes
constexpr int32_t kHashSize = 5003;
// A 17 by 15 tile has 255 pixels, so each pixel can have its own palette entry while entry 0 stays
// free for the transparent key colour.
constexpr int kTileWidth = 17;
constexpr int kTileHeight = 15;

// The palette indexes of a picture from its top row down, left to right; -1 after the last one.
class PixelWalk {
 public:
  // Rows are stored bottom-up, so the walk starts at row height - 1; left_ counts the pixels still
  // to give, and a picture with no pixels fetches no row.
  explicit PixelWalk(const PixImage& image)
      : image_(image), width_(image.GetWidth()), y_(image.GetHeight() - 1), bits_(image.GetBpp()) {
    left_ = static_cast<int64_t>(width_) * image.GetHeight();
    row_ = left_ > 0 ? image.GetBits(static_cast<uint32_t>(y_)) : nullptr;
  }
  int Next() {
    if (left_ <= 0) return -1;
    --left_;
    const int index = PixRowIndex(row_, bits_, x_);
    // At the end of a row the walk moves one stored row down, and after the last pixel y_ reaches
    // -1 and no row is fetched. For a 3 by 2 picture, pixels 0 to 2 come from row 1 and pixels 3
    // to 5 from row 0, then -1 follows.
    if (++x_ == width_) {
      x_ = 0;
      if (--y_ >= 0) row_ = image_.GetBits(static_cast<uint32_t>(y_));
    }
    return index;
  }

 private:
  const PixImage& image_;
  int64_t width_;
  int64_t x_ = 0;
  int64_t y_;
  uint32_t bits_;
  int64_t left_;
  const uint8_t* row_;
};

// Collects bytes into data sub-blocks of blockLimit bytes and writes each with its count byte.
class BlockWriter {
 public:
  BlockWriter(ImageStream* stream, int blockLimit) : stream_(stream), limit_(blockLimit) {}
  // A sub-block holds at most blockLimit bytes (254 or 255 here), and the 256-byte buffer has room
  // for either.
  void Put(uint8_t b) {
    block_[length_++] = b;
    if (length_ >= limit_) Flush();
  }
  // Each block goes out as its length byte followed by its bytes. An empty buffer writes nothing,
  // so no zero-length block appears in the middle of the data.
  void Flush() {
    if (length_ == 0) return;
    stream_->PutChar(static_cast<uint8_t>(length_));
    stream_->Write(block_, 1, static_cast<size_t>(length_));
    length_ = 0;
  }

 private:
  ImageStream* stream_;
  int limit_;
  uint8_t block_[256];
  int length_ = 0;
};

// The code writer shared by the LZW and the plain coders: codes least significant bit first, the width growing
// as the table fills and falling back after a clear code.
class CodeWriter {
 public:
  // initialWidth is the GIF code size plus one. For 8-bit pixels that gives width 9, clear code
  // 256, end code 257, first free code 258, and widening once codes pass 511.
  CodeWriter(ImageStream* stream, int initialWidth)
      : out_(stream, 254), initialWidth_(initialWidth), width_(initialWidth), maxCode_((1 << initialWidth) - 1) {
    clearCode = 1 << (initialWidth - 1);
    endCode = clearCode + 1;
    nextFree = clearCode + 2;
  }
  void Put(int32_t code) {
    // Bits above bitCount_ are left over from bytes already sent; masking them off keeps them out
    // of the new code.
    accumulator_ &= (1u << bitCount_) - 1;
    accumulator_ |= static_cast<uint32_t>(code) << bitCount_;
    bitCount_ += width_;
    while (bitCount_ >= 8) {
      out_.Put(static_cast<uint8_t>(accumulator_));
      accumulator_ >>= 8;
      bitCount_ -= 8;
    }
    // The width changes only after the code is written, so the code that fills a width still goes
    // out at the old width. At 12 bits maxCode_ becomes 4096, which nextFree never passes, so the
    // width stops there. A code sent while clearFlag is set brings the width back to the start.
    if (nextFree > maxCode_ || clearFlag) {
      if (clearFlag) {
        width_ = initialWidth_;
        maxCode_ = (1 << width_) - 1;
        clearFlag = false;
      } else {
        ++width_;
        maxCode_ = width_ == kMaxBits ? kTableLimit : (1 << width_) - 1;
      }
    }
    // The end code pushes out the partial last byte and the short final block.
    if (code == endCode) {
      while (bitCount_ > 0) {
        out_.Put(static_cast<uint8_t>(accumulator_));
        accumulator_ >>= 8;
        bitCount_ = bitCount_ > 8 ? bitCount_ - 8 : 0;
      }
      out_.Flush();
    }
  }

  // The coders drive these fields: nextFree follows the decoder's next table slot, and clearFlag
  // asks the next Put to reset the width.
  int32_t clearCode;
  int32_t endCode;
  int32_t nextFree;
  bool clearFlag = false;

 private:
  BlockWriter out_;
  int initialWidth_;
  int width_;
  int32_t maxCode_;
  uint32_t accumulator_ = 0;
  int bitCount_ = 0;
};

// string is the code of the longest run already in the table. Each pixel either extends it or
// sends it, and string plus pixel is then added as a new entry.
void CompressLzw(ImageStream* stream, PixelWalk& pixels, int initialWidth) {
  CodeWriter out(stream, initialWidth);
  static_assert(kHashSize < 65535);
  int32_t hash[kHashSize];
  uint16_t codes[kHashSize];
  int32_t string = pixels.Next();
  // A picture with no pixels still sends code 0 between the clear and end codes.
  if (string < 0) string = 0;
  constexpr int kShift = 4;  // 5003 doubles four times before it reaches 65535: 8 - 4
  std::memset(hash, 0xFF, sizeof hash);
  out.Put(out.clearCode);
  for (int32_t p = pixels.Next(); p >= 0; p = pixels.Next()) {
    // string is below 4096, so key packs pixel and prefix into one unique value. The first slot,
    // (p << 4) ^ string, is at most 4095, which lies inside the 5003 slots.
    const int32_t key = (p << kMaxBits) + string;
    int32_t i = (p << kShift) ^ string;
    bool found = false;
    if (hash[i] == key) {
      found = true;
    } else if (hash[i] >= 0) {
      // Collisions probe backwards by a step of kHashSize - i, wrapping round. The probe stops at
      // the key or at a slot not above 0; the memset fills empty slots with -1.
      const int32_t step = i == 0 ? 1 : kHashSize - i;
      for (;;) {
        i -= step;
        if (i < 0) i += kHashSize;
        if (hash[i] == key) {
          found = true;
          break;
        }
        if (hash[i] <= 0) break;
      }
    }
    if (found) {
      string = codes[i];
      continue;
    }
    out.Put(string);
    // At 4096 entries the table is emptied and a clear code is sent instead of a new entry.
    // clearFlag makes the width fall back after that clear.
    if (out.nextFree < kTableLimit) {
      codes[i] = static_cast<uint16_t>(out.nextFree++);
      hash[i] = key;
    } else {
      std::memset(hash, 0xFF, sizeof hash);
      out.nextFree = out.clearCode + 2;
      out.clearFlag = true;
      out.Put(out.clearCode);
    }
    string = p;
  }
  out.Put(string);
  out.Put(out.endCode);
}

// Sends each pixel as its own code but still counts nextFree as the table would fill. This keeps
// the widening and the clear at 4096 in step with a decoder.
void CompressPlain(ImageStream* stream, PixelWalk& pixels, int initialWidth) {
  CodeWriter out(stream, initialWidth);
  out.Put(out.clearCode);
  for (int32_t p = pixels.Next(); p >= 0; p = pixels.Next()) {
    out.Put(p);
    if (out.nextFree < kTableLimit) {
      ++out.nextFree;
    } else {
      out.nextFree = out.clearCode + 2;
      out.clearFlag = true;
      out.Put(out.clearCode);
    }
  }
  out.Put(out.endCode);
}

// Run-length coding that stays a valid LZW stream: runs are sent as codes the decoder's table will hold for
// strings of one repeated pixel, with clear codes placed so that the table always holds what is sent.
class RleCoder {
 public:
  // For 8-bit pixels (initialWidth 9) the values are: clear 256, end 257, run codes from 258,
  // widening after 255 codes, a clear after 254, and at most 3837 codes between clears.
  RleCoder(ImageStream* stream, int initialWidth) : out_(stream, 255), initialWidth_(initialWidth) {
    clearCode_ = 1 << (initialWidth - 1);
    endCode_ = clearCode_ + 1;
    baseCode_ = clearCode_ + 2;
    initialBump_ = clearCode_ - 1;
    initialClear_ = initialWidth <= 3 ? 9 : clearCode_ - 2;
    maxOutputCodes_ = kTableLimit - (clearCode_ + 3);
  }

  // A run is flushed when a different pixel arrives or at the end, where c is -1 and never equals
  // runPixel_.
  void Run(PixelWalk& pixels) {
    Reset();
    PutCode(clearCode_);
    for (;;) {
      const int32_t c = pixels.Next();
      if (runLength_ > 0 && c != runPixel_) FlushRun();
      if (c < 0) break;
      if (runPixel_ == c) {
        ++runLength_;
      } else {
        runPixel_ = c;
        runLength_ = 1;
      }
    }
    PutCode(endCode_);
    if (bitCount_ > 0) out_.Put(static_cast<uint8_t>(bits_));
    out_.Flush();
  }

 private:
  void Reset() {
    width_ = initialWidth_;
    bumpLimit_ = initialBump_;
    clearLimit_ = initialClear_;
    outputCount_ = 0;
    tableMax_ = 0;
    justCleared_ = true;
  }
  void PutCode(int32_t code) {
    bits_ |= static_cast<uint32_t>(code) << bitCount_;
    bitCount_ += width_;
    while (bitCount_ >= 8) {
      out_.Put(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      bitCount_ -= 8;
    }
  }
  // outputCount_ counts codes since the last clear. With the 8-bit values the clear at 254 comes
  // before the widening at 255, so codes stay 9 bits outside long runs. For width 3, the width
  // grows to 4 at 3 codes, the next step is at 11, and the clear comes at 9.
  void PutPlain(int32_t code) {
    justCleared_ = false;
    PutCode(code);
    ++outputCount_;
    if (outputCount_ >= bumpLimit_) {
      ++width_;
      bumpLimit_ += 1 << (width_ - 1);
    }
    if (outputCount_ >= clearLimit_) {
      PutCode(clearCode_);
      Reset();
    }
  }
  // Uses Newton's method, starting from a power of two no smaller than the root. For x = 10 it
  // starts at 4, goes to 3 and stops there.
  static uint32_t IntegerSqrt(uint32_t x) {
    if (x < 2) return x;
    uint32_t r = 1;
    for (uint32_t v = x; v; v >>= 2) r <<= 1;
    for (;;) {
      const uint32_t next = (x / r + r) / 2;
      if (next == r || next == r + 1) return r;
      r = next;
    }
  }
  // Counts the codes needed to send count pixels of one colour from an empty table when the k-th
  // code covers k pixels. A full table of codes codes covers codes (codes + 1) / 2 pixels. The
  // rest needs the smallest n with n (n + 1) / 2 >= count, so count 10 gives 4 codes (1 + 2 + 3 +
  // 4).
  static uint32_t TriangleCost(uint32_t count, uint32_t codes) {
    uint32_t cost = 0;
    const uint32_t per = codes * (codes + 1) / 2;
    while (count >= per) {
      cost += codes;
      count -= per;
    }
    if (count > 0) {
      uint32_t n = IntegerSqrt(count);
      while (n * (n + 1) >= 2 * count) --n;
      while (n * (n + 1) < 2 * count) ++n;
      cost += n;
    }
    return cost;
  }
  // The run may have gone past the usual clear point while clearLimit_ was raised; in that case
  // the clear is sent at once.
  void RestoreClearLimit() {
    clearLimit_ = initialClear_;
    if (outputCount_ >= clearLimit_) {
      PutCode(clearCode_);
      Reset();
    }
  }
  // After a clear the run goes out as a pixel followed by codes baseCode_ + n - 2, each covering n
  // pixels and one longer than the last. Six pixels from a fresh 8-bit table are sent as the
  // pixel, code 258 for two, then 259 for three.
  void FlushFromClear(int32_t count) {
    clearLimit_ = maxOutputCodes_;
    tablePixel_ = runPixel_;
    int32_t n = 1;
    while (count > 0) {
      if (n == 1) {
        tableMax_ = 1;
        PutPlain(runPixel_);
        --count;
      } else if (count >= n) {
        tableMax_ = n;
        PutPlain(baseCode_ + n - 2);
        count -= n;
      } else if (count == 1) {
        ++tableMax_;
        PutPlain(runPixel_);
        count = 0;
      } else {
        ++tableMax_;
        PutPlain(baseCode_ + count - 2);
        count = 0;
      }
      // outputCount_ back at 0 means PutPlain reached the limit and cleared, so the runs start
      // again from one pixel.
      n = outputCount_ == 0 ? 1 : n + 1;
    }
    RestoreClearLimit();
  }
  // Picks the cheaper of a clear plus triangle codes or one code per pixel. Ten pixels cost 1 + 4
  // = 5 against 10, so they clear; three pixels cost 1 + 2 = 3, which is not fewer, so they go
  // plain.
  void FlushClearOrRepeat(int32_t count) {
    const uint32_t with = 1 + TriangleCost(static_cast<uint32_t>(count), static_cast<uint32_t>(maxOutputCodes_));
    if (with < static_cast<uint32_t>(count)) {
      PutCode(clearCode_);
      Reset();
      FlushFromClear(count);
    } else {
      for (; count > 0; --count) PutPlain(runPixel_);
    }
  }
  // The table already holds runs of tablePixel_ up to tableMax_ long, so the run goes out as
  // repeats of the longest one plus one code for the leftover. With tableMax_ 4 and 10 pixels that
  // is two codes of 4 and baseCode_ for 2: three codes, against 1 + 4 for clearing.
  void FlushWithTable(int32_t count) {
    int32_t repeats = count / tableMax_;
    int32_t leftover = count % tableMax_;
    uint32_t extra = leftover ? 1 : 0;
    // When the repeats would pass the codes allowed before a clear, only those that fit are
    // counted, and the rest is priced as a clear plus triangle codes.
    if (outputCount_ + repeats + static_cast<int32_t>(extra) > maxOutputCodes_) {
      repeats = maxOutputCodes_ - outputCount_;
      leftover = count - repeats * tableMax_;
      extra = 1 + TriangleCost(static_cast<uint32_t>(leftover), static_cast<uint32_t>(maxOutputCodes_));
    }
    if (1 + TriangleCost(static_cast<uint32_t>(count), static_cast<uint32_t>(maxOutputCodes_)) <
        static_cast<uint32_t>(repeats) + extra) {
      PutCode(clearCode_);
      Reset();
      FlushFromClear(count);
      return;
    }
    clearLimit_ = maxOutputCodes_;
    for (; repeats > 0; --repeats) PutPlain(baseCode_ + tableMax_ - 2);
    if (leftover) {
      // justCleared_ is set when the repeats reached the limit and PutPlain cleared, so the
      // leftover then starts from an empty table.
      if (justCleared_) FlushFromClear(leftover);
      else if (leftover == 1) PutPlain(runPixel_);
      else PutPlain(baseCode_ + leftover - 2);
    }
    RestoreClearLimit();
  }
  // One pixel is sent plain, and a fresh table builds runs. A table of another pixel, or one
  // without runs, weighs clearing against plain codes. A table of this pixel reuses its runs.
  void FlushRun() {
    if (runLength_ == 1) {
      PutPlain(runPixel_);
    } else if (justCleared_) {
      FlushFromClear(runLength_);
    } else if (tableMax_ < 2 || tablePixel_ != runPixel_) {
      FlushClearOrRepeat(runLength_);
    } else {
      FlushWithTable(runLength_);
    }
    runLength_ = 0;
  }

  BlockWriter out_;
  int initialWidth_;
  int width_ = 0;
  int32_t clearCode_, endCode_, baseCode_;
  int32_t runPixel_ = -1;
  int32_t runLength_ = 0;
  // The pixel whose runs the table holds, and the longest of those runs.
  int32_t tablePixel_ = -1;
  int32_t tableMax_ = 0;
  bool justCleared_ = true;
  int32_t outputCount_ = 0;
  int32_t bumpLimit_ = 0, initialBump_;
  int32_t clearLimit_ = 0, initialClear_;
  int32_t maxOutputCodes_;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

}  // namespace

void PixImageGIF::SetComment(const char* text) {
  // Copies at most sizeof comment_ - 1 bytes and always terminates the text; a null text empties
  // the comment.
  std::strncpy(comment_, text ? text : "", sizeof comment_ - 1);
  comment_[sizeof comment_ - 1] = 0;
}

void PixImageGIF::PutWord(ImageStream* stream, uint32_t value) {
  stream->PutChar(static_cast<uint8_t>(value));
  stream->PutChar(static_cast<uint8_t>(value >> 8));
}

void PixImageGIF::WriteColorTable(ImageStream* stream) {
  const RGBQUAD* palette = GetPalette();
  uint8_t table[256 * 3];
  // Palette entries are stored blue, green, red; the table is written red, green, blue and holds
  // at most 256 colours.
  const uint32_t count = GetColorCount() < 256 ? GetColorCount() : 256;
  for (uint32_t i = 0; i < count; ++i) {
    table[3 * i] = palette[i].rgbRed;
    table[3 * i + 1] = palette[i].rgbGreen;
    table[3 * i + 2] = palette[i].rgbBlue;
  }
  stream->Write(table, 3, count);
}

void PixImageGIF::WriteScreenHeader(ImageStream* stream) {
  stream->Write("GIF89a", 1, 6);
  PutWord(stream, static_cast<uint32_t>(GetWidth()));
  PutWord(stream, static_cast<uint32_t>(GetHeight()));
  const uint32_t bits = GetBpp();
  // The packed field holds the global table flag, the colour resolution and the table size, the
  // last two both bits - 1, so 8 bits gives 0xE7. A picture without a palette gets 0x11 and no
  // table. The two zero bytes are the background index and the aspect ratio.
  stream->PutChar(HasPalette() ? static_cast<uint8_t>(0x80 | ((bits - 1) << 5) | (bits - 1)) : 0x11);
  stream->PutChar(0);
  stream->PutChar(0);
  if (HasPalette()) WriteColorTable(stream);
}

void PixImageGIF::WriteGraphicControl(ImageStream* stream) {
  // Bit 0 flags transparency, and bits 2 to 4 hold the disposal method; the delay follows low byte
  // first.
  const uint8_t flags = static_cast<uint8_t>((Info.TransparentIndex != -1 ? 1 : 0) | ((GetDisposalMethod() & 7) << 2));
  const uint8_t block[8] = {0x21,
                            0xF9,
                            0x04,
                            flags,
                            static_cast<uint8_t>(Info.FrameDelay),
                            static_cast<uint8_t>(Info.FrameDelay >> 8),
                            static_cast<uint8_t>(Info.TransparentIndex),
                            0x00};
  stream->Write(block, 1, sizeof block);
}

void PixImageGIF::WriteLoopBlock(ImageStream* stream) {
  stream->Write("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 1, 16);
  // The loop count follows the application header as a little-endian 16-bit word, then the block
  // terminator.
  PutWord(stream, static_cast<uint32_t>(loopCount_));
  stream->PutChar(0);
}

void PixImageGIF::WriteCommentBlock(ImageStream* stream) {
  const size_t length = std::strlen(comment_);
  if (length == 0) return;
  stream->PutChar(0x21);
  stream->PutChar(0xFE);
  // The whole comment goes in one sub-block whose length is a single byte.
  stream->PutChar(static_cast<uint8_t>(length));
  stream->Write(comment_, 1, length);
  stream->PutChar(0);
}

void PixImageGIF::WriteImageBlock(ImageStream* stream, bool localTable) {
  const uint32_t bits = GetBpp();
  stream->PutChar(0x2C);
  PutWord(stream, static_cast<uint32_t>(Info.XOffset));
  PutWord(stream, static_cast<uint32_t>(Info.YOffset));
  PutWord(stream, static_cast<uint32_t>(GetWidth()));
  PutWord(stream, static_cast<uint32_t>(GetHeight()));
  stream->PutChar(localTable ? static_cast<uint8_t>(0x80 | (bits - 1)) : 0);
  if (localTable) WriteColorTable(stream);
  // 1-bit pictures use code size 2, and each coder's first width is one bit more than the code
  // size.
  const int codeSize = bits == 1 ? 2 : static_cast<int>(bits);
  stream->PutChar(static_cast<uint8_t>(codeSize));
  PixelWalk pixels(*this);
  // Any option value other than kPlainCodes or kRunLength selects LZW.
  switch (GetCodecOption(kPixGIF)) {
    case kPlainCodes: CompressPlain(stream, pixels, codeSize + 1); break;
    case kRunLength: RleCoder(stream, codeSize + 1).Run(pixels); break;
    default: CompressLzw(stream, pixels, codeSize + 1); break;
  }
  // The zero byte ends the image data; a stream error after the flush becomes the last error.
  stream->PutChar(0);
  stream->Flush();
  if (stream->Error()) SetLastError("Write Error in GIF file");
}

bool PixImageGIF::Encode(ImageStream* stream) {
  if (PrecheckEncode(stream)) return false;
  if (GetBpp() > 8) return WriteTrueColorTiles(stream);
  // More than one frame, capped at FrameSlots, together with a frame list goes to the animation
  // writer; otherwise the one picture is written with a global table.
  const int32_t frames = Info.FrameCount < FrameSlots ? Info.FrameCount : FrameSlots;
  if (frames > 1 && Frames) return WriteFrames(stream, Frames, frames, false, false);
  WriteScreenHeader(stream);
  WriteGraphicControl(stream);
  WriteCommentBlock(stream);
  WriteImageBlock(stream, false);
  stream->PutChar(0x3B);
  return true;
}

bool PixImageGIF::WriteTrueColorTiles(ImageStream* stream) {
  // The screen without a global table, then tiles of at most 255 colours, left to right in bands from the top.
  stream->Write("GIF89a", 1, 6);
  PutWord(stream, static_cast<uint32_t>(GetWidth()));
  PutWord(stream, static_cast<uint32_t>(GetHeight()));
  stream->PutChar(0x11);
  stream->PutChar(0);
  stream->PutChar(0);
  WriteCommentBlock(stream);

  const int64_t width = GetWidth();
  const int64_t height = GetHeight();
  const bool transparent = Info.TransparentIndex >= 0;
  const RGBQUAD key = GetTransparentColor();
  // One tile image is reused while its size stays the same. A recreated tile copies this image's
  // GIF option, so every tile uses the same coder.
  PixImageGIF tile;
  for (int64_t top = 0; top < height; top += kTileHeight) {
    const int64_t tileHeight = height - top < kTileHeight ? height - top : kTileHeight;
    for (int64_t left = 0; left < width; left += kTileWidth) {
      const int64_t tileWidth = width - left < kTileWidth ? width - left : kTileWidth;
      if (!tile.IsValid() || tile.GetWidth() != tileWidth || tile.GetHeight() != tileHeight) {
        if (!tile.Create(static_cast<uint32_t>(tileWidth), static_cast<uint32_t>(tileHeight), 8, kPixGIF)) {
          SetLastError(tile.GetLastError());
          return false;
        }
        tile.Info.CodecOptions[kPixGIF] = GetCodecOption(kPixGIF);
      }
      if (transparent) {
        tile.SetTransparentIndex(0);
        tile.SetPaletteColor(0, key);
      }
      // Entry 1 + k + 17 j holds pixel (k, j) of the tile, counted from its bottom row; the key colour is index 0.
      RGBQUAD* palette = tile.GetPalette();
      for (int64_t j = 0; j < tileHeight; ++j) {
        // Tile row j takes a picture row from the same band. With height 100 and top 0, the band
        // is stored rows 85 to 99, the topmost 15 rows.
        const int64_t y = height - top - tileHeight + j;
        const uint8_t* source = GetBits(static_cast<uint32_t>(y)) + 3 * left;
        uint8_t* target = tile.GetBits(static_cast<uint32_t>(j));
        for (int64_t k = 0; k < tileWidth; ++k) {
          const uint8_t* s = source + 3 * k;
          const int entry = static_cast<int>(1 + k + kTileWidth * j);
          palette[entry] = RGBQUAD{s[0], s[1], s[2], 0};
          // Pixels that match the key colour in all three bytes get index 0, which the transparent
          // index covers; their palette entry is still filled.
          const bool isKey = transparent && s[0] == key.rgbBlue && s[1] == key.rgbGreen && s[2] == key.rgbRed;
          target[k] = isKey ? 0 : static_cast<uint8_t>(entry);
        }
      }
      // The offset places each tile on the screen, and each tile gets its own graphic control and
      // local table.
      tile.SetOffset(static_cast<int32_t>(left), static_cast<int32_t>(top));
      tile.WriteGraphicControl(stream);
      tile.WriteImageBlock(stream, true);
    }
  }
  stream->PutChar(0x3B);
  return true;
}

bool PixImageGIF::WriteFrames(ImageStream* stream, PixImage** frames, int32_t count, bool localTables,
                              bool ownDisposal) {
  // Every frame is checked before any byte is written, so a failed check leaves the stream
  // untouched.
  const char* message = nullptr;
  if (!stream) message = "invalid file pointer";
  else if (!frames || count <= 0 || !frames[0]) message = "multipage GIF, no images!";
  for (int32_t i = 0; !message && i < count; ++i) {
    if (!frames[i]) message = "Bad image pointer";
    else if (!frames[i]->IsValid()) message = "Empty image";
    else if (!frames[i]->HasPalette())
      message = "PixImageGIF::Encode cannot create animated GIFs with a true color frame. Use DecreaseBpp before";
  }
  if (message) {
    SetLastError(message);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    PixImageGIF work;
    // Each frame is written through a GIF object sharing its data; unless ownDisposal is set, it
    // takes this image's disposal method.
    work.ShareFrom(frames[i]);
    if (!ownDisposal) work.SetDisposalMethod(GetDisposalMethod());
    if (i == 0) {
      work.WriteScreenHeader(stream);
      // A loop count of 1 writes no loop block. Otherwise one fewer is written, so 3 gives 2 and 0
      // stays 0.
      if (loopCount_ != 1) {
        work.loopCount_ = loopCount_ - 1 > 0 ? loopCount_ - 1 : 0;
        work.WriteLoopBlock(stream);
      }
      work.WriteGraphicControl(stream);
      std::memcpy(work.comment_, comment_, sizeof comment_);
      work.WriteCommentBlock(stream);
      // The first frame's palette becomes the global table, and only the first frame carries the
      // comment. Later frames get local tables when localTables is set.
      work.WriteImageBlock(stream, false);
    } else {
      work.WriteGraphicControl(stream);
      work.WriteImageBlock(stream, localTables);
    }
  }
  stream->PutChar(0x3B);
  return true;
}
