// The decoding half of the GIF codec: block walk, LZW data, interlace and the composition of frames.
#include <cstring>
#include <memory>
#include <vector>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"
#include "image/PixImageGIF.h"
#include "image/PixImageRows.h"

namespace {

// Codes are at most 12 bits wide, so the table has 4096 entries, and a string built by following
// prefixes is never expected to be longer than about that many bytes.
constexpr int kMaxBits = 12;
constexpr int32_t kTableSize = 1 << kMaxBits;
constexpr int32_t kMaxStack = 4094;
// LZW at its best turns one byte into a few thousand pixels; a screen far larger than that is not believed.
constexpr uint64_t kBestRatio = 4096;
// Frame copies of an animation together stay within this many pixels.
constexpr uint64_t kMaxFramePixels = uint64_t{1} << 28;

using Block = ImageBlock;

// The block is zero-filled, and a size of 0 still asks for one byte so an empty screen gets a
// usable pointer rather than a failed allocation.
Block AllocBlock(uint64_t size) {
  return Block(static_cast<uint8_t*>(ImageAllocZeroed(static_cast<int64_t>(size ? size : 1))));
}

// Skips data sub-blocks up to and including the zero-length one.
void SkipSubBlocks(PixByteReader& in) {
  uint8_t length;
  uint8_t scratch[255];
  // Stops at the zero-length terminator, at the end of the stream, or at a sub-block cut short,
  // leaving the reader just past whatever it managed to consume.
  while (in.Next(&length) && length != 0) {
    if (in.Take(scratch, length) < length) return;
  }
}

// Codes of the current size from data sub-blocks, least significant bit first; -1 when the data ends.
class CodeReader {
 public:
  explicit CodeReader(PixByteReader& in) : in_(in) {}
  // Bytes are shifted in above the bits still held, and each code is taken from the bottom. For
  // example, with size 3 the byte 10110101 yields 5 first, then 6, with two bits left over for the
  // next call.
  int32_t Next(int size) {
    while (bitCount_ < size) {
      if (blockLeft_ == 0) {
        uint8_t length;
        // Once the data has ended, every later call also returns -1 without reading again.
        if (ended_ || !in_.Next(&length)) return End();
        // A zero length is the data's terminator, so it is recorded and Finish must not look for
        // another one.
        if (length == 0) {
          terminated_ = true;
          return End();
        }
        blockLeft_ = length;
      }
      uint8_t b;
      if (!in_.Next(&b)) return End();
      --blockLeft_;
      bits_ |= static_cast<uint32_t>(b) << bitCount_;
      bitCount_ += 8;
    }
    // The mask keeps the low size bits: size 4 gives 0xF.
    const int32_t code = static_cast<int32_t>(bits_ & ((1u << size) - 1));
    bits_ >>= size;
    bitCount_ -= size;
    return code;
  }
  // Passes over what is left of the data up to its terminator.
  void Finish() {
    // After the terminator or the end of the stream, nothing of this frame's data is left to pass
    // over.
    if (terminated_ || ended_) return;
    uint8_t scratch[255];
    // Stopping early leaves the reader inside a sub-block, so the rest of that sub-block is
    // dropped before the remaining sub-blocks are skipped. This leaves the block walk at the next
    // block.
    if (blockLeft_ > 0 && in_.Take(scratch, blockLeft_) < blockLeft_) return;
    SkipSubBlocks(in_);
  }

 private:
  int32_t End() {
    ended_ = true;
    return -1;
  }
  PixByteReader& in_;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  uint32_t blockLeft_ = 0;
  bool ended_ = false;
  bool terminated_ = false;
};

// Places decoded pixels into a top-down index plane, row by row or in the four interlace passes.
class RowWriter {
 public:
  RowWriter(uint8_t* plane, uint32_t width, uint32_t height, bool interlaced)
      : plane_(plane), width_(width), height_(height), interlaced_(interlaced) {
    // An interlaced frame starts with pass 0, which takes every eighth row from row 0.
    step_ = interlaced ? 8 : 1;
  }
  // Stores n pixels; false once the frame is full.
  bool Put(const uint8_t* pixels, uint32_t n) {
    while (n > 0) {
      if (row_ >= height_) return false;
      // A run may cross row ends: with width 10, x 7 and n 5, three pixels finish the row and two
      // begin the next.
      const uint32_t take = n < width_ - x_ ? n : width_ - x_;
      std::memcpy(plane_ + static_cast<uint64_t>(row_) * width_ + x_, pixels, take);
      pixels += take;
      n -= take;
      x_ += take;
      if (x_ == width_) NextRow();
    }
    return true;
  }

 private:
  void NextRow() {
    x_ = 0;
    row_ += step_;
    // Each pass that starts past the last row is skipped. With height 10 the rows come in the
    // order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, after which the row lies past the height and Put refuses
    // more pixels.
    while (interlaced_ && row_ >= height_ && pass_ < 3) {
      ++pass_;
      static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
      static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
      row_ = kStart[pass_];
      step_ = kStep[pass_];
    }
  }
  uint8_t* plane_;
  uint32_t width_, height_;
  bool interlaced_;
  uint32_t x_ = 0, row_ = 0, step_ = 1;
  int pass_ = 0;
};

// Decodes one frame's LZW data; returns the number of codes that pointed past the table.
uint32_t DecodeLzw(PixByteReader& in, RowWriter& rows) {
  uint8_t codeSize;
  if (!in.Next(&codeSize)) return 0;
  CodeReader codes(in);
  // A code size outside 2 to 9 cannot be decoded, so the data is passed over, the frame keeps its
  // zeroed pixels, and one bad code is reported.
  if (codeSize < 2 || codeSize > 9) {
    codes.Finish();
    return 1;
  }
  // With a code size of 2, clear is 4 and end is 5, codes start 3 bits wide, and the first new
  // entry goes to slot 6.
  const int32_t clear = 1 << codeSize;
  const int32_t end = clear + 1;
  int size = codeSize + 1;
  int32_t top = 1 << size;
  int32_t slot = end + 1;
  std::vector<uint16_t> prefix(kTableSize, 0), suffix(kTableSize, 0);
  uint8_t stack[kMaxStack + 2];
  int32_t previous = -1;
  uint8_t first = 0;
  uint32_t bad = 0;
  for (;;) {
    int32_t code = codes.Next(size);
    // The end code or the end of the data stops the frame, and whatever was not written stays
    // zero.
    if (code < 0 || code == end) break;
    if (code == clear) {
      size = codeSize + 1;
      top = 1 << size;
      slot = end + 1;
      previous = -1;
      continue;
    }
    // The first code after a clear (or at the start) has no string before it to extend, so it is
    // written as a single pixel and no entry is added. An out-of-range value becomes 0.
    if (previous < 0) {
      if (code >= slot) code = 0;
      first = static_cast<uint8_t>(code);
      previous = code;
      if (!rows.Put(&first, 1)) break;
      continue;
    }
    const int32_t incoming = code;
    int sp = 0;
    // A code equal to the next free slot is the case where the string is the previous string
    // followed by its own first character. Anything beyond the slot is counted as bad and decoded
    // the same way.
    if (code >= slot) {
      if (code > slot) ++bad;
      stack[sp++] = first;
      code = previous;
    }
    // The chain is followed through prefixes down to a root code, and kMaxStack bounds the walk.
    // The stack has two spare bytes for the extra character pushed above and the root.
    while (code > end && sp < kMaxStack) {
      stack[sp++] = static_cast<uint8_t>(suffix[code]);
      code = prefix[code];
    }
    if (code > end) code = 0;  // a chain too long for any real table
    first = static_cast<uint8_t>(code);
    stack[sp++] = first;
    // Once the table reaches 4096 entries, slot stops at top and no more strings are added until a
    // clear.
    if (slot < top) {
      suffix[slot] = first;
      prefix[slot] = static_cast<uint16_t>(previous);
      ++slot;
    }
    // The width grows as soon as the slot reaches the current limit. With code size 2, adding slot
    // 7 makes slot 8, so the next code is read with 4 bits.
    if (slot >= top && size < kMaxBits) {
      ++size;
      top <<= 1;
    }
    previous = incoming;
    // The stack holds the string last character first.
    uint8_t out[kMaxStack + 2];
    for (int i = 0; i < sp; ++i) out[i] = stack[sp - 1 - i];
    if (!rows.Put(out, static_cast<uint32_t>(sp))) break;
  }
  codes.Finish();
  return bad;
}

// Gives the bits per pixel for the stored picture: up to 2 colours takes 1, up to 16 takes 4, and
// more takes 8, so 3 colours also get 4 bits.
int BitsForColors(uint32_t colors) { return colors <= 2 ? 1 : colors <= 16 ? 4 : 8; }

}  // namespace

// The graphic control in force for the next frame.
struct PixImageGIF::Control {
  // Stays in force for every later frame until another graphic control extension changes it.
  int32_t transparent = -1;
  uint8_t disposal = 0;
  uint32_t delay = 0;
};

bool PixImageGIF::ReadExtension(PixByteReader& in, Control& control) {
  uint8_t label;
  if (!in.Next(&label)) return false;
  uint8_t size;
  uint8_t data[256];
  switch (label) {
    // Graphic control: bit 0 of the flags byte turns on the transparent index in byte 3, bits 2 to
    // 4 hold the disposal method, and bytes 1 and 2 hold the delay.
    case 0xF9:
      if (!in.Next(&size)) return false;
      if (in.Take(data, size) < size) return false;
      if (size >= 4) {
        control.transparent = (data[0] & 1) ? data[3] : -1;
        control.delay = PixLe16(data + 1);
        control.disposal = (data[0] >> 2) & 7;
        Info.FrameDelay = control.delay;
        SetDisposalMethod(control.disposal);
      }
      break;
    case 0xFE:
      if (!in.Next(&size)) return false;
      if (in.Take(data, size) < size) return false;
      // The size is one byte, so at most 255 characters plus the terminator fit the 256-byte
      // buffer.
      std::memcpy(comment_, data, size);
      comment_[size] = 0;
      break;
    case 0xFF:
      if (!in.Next(&size)) return false;
      // An 11-byte application header is followed by its first sub-block, whose bytes 1 and 2 are
      // read as the loop count.
      if (size == 11) {
        if (in.Take(data, 11) < 11 || !in.Next(&size)) return false;
        if (in.Take(data, size) < size) return false;
        if (size > 2) loopCount_ = PixLe16(data + 1);
        // A zero-length first sub-block is already the terminator, and skipping more sub-blocks
        // would eat into the next block.
        if (size == 0) return true;
      } else if (in.Take(data, size) < size) {
        return false;
      }
      break;
    default: break;
  }
  // Consumes the rest of the extension's sub-blocks, including its terminator.
  SkipSubBlocks(in);
  return true;
}

int32_t PixImageGIF::CountFrames(ImageStream* stream, uint32_t* screenWidth, uint32_t* screenHeight) {
  const int64_t start = stream->Tell();
  int32_t count = 0;
  {
    PixByteReader in(stream);
    Control control;
    uint8_t b;
    // The walk follows GIF block markers: 0x21 starts an extension, 0x2C starts an image, and 0x3B
    // ends the file. Any other byte is passed over.
    while (in.Next(&b) && b != 0x3B) {
      if (b == 0x21) {
        if (!ReadExtension(in, control)) break;
      } else if (b == 0x2C) {
        uint8_t d[9];
        if (in.Take(d, 9) < 9) break;
        const uint32_t left = PixLe16(d), top = PixLe16(d + 2), width = PixLe16(d + 4), height = PixLe16(d + 6);
        // The first image descriptor defines the screen when the header gave 0 x 0.
        if (*screenWidth == 0 && *screenHeight == 0) {
          *screenWidth = width;
          *screenHeight = height;
        }
        // Only frames lying wholly inside the screen are counted; DecodeFrames applies the same
        // test, so its frame indexes match this count.
        if (width > 0 && height > 0 && left + width <= *screenWidth && top + height <= *screenHeight) ++count;
        if (d[8] & 0x80) {
          uint8_t table[768];
          // The table size comes from the low three bits: a field of 7 gives 3 << 8 = 768 bytes.
          const size_t bytes = 3u << ((d[8] & 7) + 1);
          if (in.Take(table, bytes) < bytes) break;
        }
        uint8_t codeSize;
        if (!in.Next(&codeSize)) break;
        SkipSubBlocks(in);
      }
    }
  }
  // Returns the stream to where it was so DecodeFrames can walk the same blocks again.
  stream->Seek(start, 0);
  return count;
}

bool PixImageGIF::Decode(ImageStream* stream) {
  if (!stream) return false;
  const char* message = DecodeFrames(stream);
  // A null message means success; an empty message still fails, with an empty error text.
  if (!message) return true;
  SetLastError(message);
  return false;
}

const char* PixImageGIF::DecodeFrames(ImageStream* stream) {
  uint8_t head[13];
  if (stream->Read(head, sizeof head, 1) != 1 || std::memcmp(head, "GIF8", 4) != 0) return "";
  uint32_t screenWidth = PixLe16(head + 6);
  uint32_t screenHeight = PixLe16(head + 8);
  // An escape of -1 asks only for the screen size, so no pixel data is read.
  if (Info.Escape == -1) {
    Header.biWidth = static_cast<int32_t>(screenWidth);
    Header.biHeight = static_cast<int32_t>(screenHeight);
    Info.Type = kPixGIF;
    Info.FrameCount = 1;
    return nullptr;
  }
  uint8_t global[768] = {};
  uint32_t globalColors = 0;
  int trueColorSigns = 0;
  if (head[10] & 0x80) {
    // Two to the power of the field plus one: a field of 7 gives 256 entries.
    globalColors = 2u << (head[10] & 7);
    if (stream->Read(global, 3, globalColors) != globalColors) return "";
  } else {
    // No global table counts as one sign that the frames are tiles of a true-colour picture.
    ++trueColorSigns;
  }
  const int32_t frameCount = CountFrames(stream, &screenWidth, &screenHeight);
  Info.FrameCount = frameCount;
  if (Info.Frame < 0 || Info.Frame >= frameCount) return "";
  // A single frame is never composed in true colour, since index 0 then adds at most one sign.
  if (frameCount == 1) trueColorSigns = 0;
  const uint64_t screenPixels = uint64_t{screenWidth} * screenHeight;
  // The screen's pixel count is checked against the data the stream holds at kBestRatio pixels per
  // byte, so a tiny file claiming a huge screen is rejected before any allocation.
  if (!PixStreamBacks(stream, screenPixels, kBestRatio)) return "GIF screen larger than its data";
  // The screen is composed in blocks of a byte per pixel (three for true colour), each no larger than the
  // picture of 8 (or 24) bits this image may make of it.
  if (!SizeFits(screenWidth, screenHeight, 8)) return "PIXIMAGE_MAX_MEMORY exceeded";
  // Frames are kept only while all copies fit the limit: a 1000 x 1000 screen allows 268 frames,
  // but not 269.
  const bool keepFrames = Info.AllFrames && screenPixels * static_cast<uint64_t>(frameCount) <= kMaxFramePixels;

  // The screen as palette indexes, top row first, and the picture a disposal method 3 returns to.
  Block canvas = AllocBlock(screenPixels);
  Block previous = AllocBlock(screenPixels);
  Block frame = AllocBlock(screenPixels);
  if (!canvas || !previous || !frame) return "can't allocate memory";
  // Screens whose frames bring their own colours are composed in true colour (blue, green, red).
  Block rgb;
  PixImage** frames = nullptr;
  int32_t storedFrames = 0;
  // Deletes the copies made so far and frees their array, so every early return after copying
  // starts frames must call it.
  auto dropFrames = [&]() {
    for (int32_t i = 0; i < storedFrames; ++i) delete frames[i];
    ImageFree(frames);
    frames = nullptr;
  };

  Control control;
  int32_t firstTransparent = -1;
  uint8_t firstKey[3] = {};
  int32_t index = 0;
  int32_t decoded = -1;
  uint8_t palette[768] = {};
  uint32_t colors = 0;
  uint32_t depth = 1;
  int32_t frameTransparent = -1;
  uint8_t lastDisposal = 0;
  uint32_t lastLeft = 0, lastTop = 0, lastWidth = 0, lastHeight = 0;
  bool trueColor = false;
  {
    PixByteReader in(stream);
    uint8_t b;
    while (in.Next(&b) && b != 0x3B) {
      // A positive escape value stops decoding between blocks.
      if (Info.Escape > 0) {
        dropFrames();
        return "";
      }
      if (b == 0x21) {
        if (!ReadExtension(in, control)) break;
        continue;
      }
      if (b != 0x2C) continue;
      uint8_t d[9];
      if (in.Take(d, 9) < 9) break;
      const uint32_t left = PixLe16(d), top = PixLe16(d + 2), width = PixLe16(d + 4), height = PixLe16(d + 6);
      // Frames not wholly inside the screen are skipped after their colour table, and they do not
      // advance the index.
      const bool fits = width > 0 && height > 0 && left + width <= screenWidth && top + height <= screenHeight;
      uint8_t local[768];
      uint32_t localColors = 0;
      if (d[8] & 0x80) {
        localColors = 2u << (d[8] & 7);
        if (in.Take(local, localColors * 3) < localColors * 3) break;
      }
      if (!fits) {
        uint8_t codeSize;
        if (!in.Next(&codeSize)) break;
        SkipSubBlocks(in);
        continue;
      }
      // A first frame that is smaller than the screen in both dimensions is the second sign; two
      // signs make the whole screen true colour.
      if (index == 0 && width != screenWidth && height != screenHeight) ++trueColorSigns;
      if (index == 0 && trueColorSigns >= 2) trueColor = true;
      std::memset(palette, 0, sizeof palette);
      colors = localColors ? localColors : globalColors;
      std::memcpy(palette, localColors ? local : global, colors * 3);
      frameTransparent = control.transparent;
      // A transparent index may lie past the table: such palettes are widened to 256 entries of white.
      if (frameTransparent >= 0) {
        // With 16 colours and a transparent index, entries 16 to 255 become white and the frame is
        // treated as having 256 colours, which means 8 bits.
        std::memset(palette + colors * 3, 255, sizeof palette - colors * 3);
        colors = 256;
      }
      const uint32_t frameBits = static_cast<uint32_t>(BitsForColors(colors));

      // Only the frame's own width times height is cleared, because RowWriter and the loop below
      // use nothing more.
      std::memset(frame.get(), 0, static_cast<size_t>(uint64_t{width} * height));
      RowWriter rows(frame.get(), width, height, (d[8] & 0x40) != 0);
      DecodeLzw(in, rows);

      if (index == 0) {
        firstTransparent = frameTransparent;
        if (frameTransparent >= 0) std::memcpy(firstKey, palette + 3 * frameTransparent, sizeof firstKey);
        // The screen starts as the first frame's transparent index, or as 0 when that frame has
        // none.
        std::memset(canvas.get(), firstTransparent >= 0 ? firstTransparent : 0, static_cast<size_t>(screenPixels));
        std::memcpy(previous.get(), canvas.get(), static_cast<size_t>(screenPixels));
        // The depth only grows over the frames, so the stored picture can hold every index any
        // frame wrote.
        depth = frameBits;
        if (trueColor) {
          if (!SizeFits(screenWidth, screenHeight, 24)) {
            dropFrames();
            return "PIXIMAGE_MAX_MEMORY exceeded";
          }
          rgb = AllocBlock(screenPixels * 3);
          if (!rgb) {
            dropFrames();
            return "can't allocate memory";
          }
          // What no frame covers shows the first frame's transparent colour.
          if (frameTransparent >= 0) {
            uint8_t* p = rgb.get();
            const uint8_t* key = palette + 3 * frameTransparent;
            for (uint64_t i = 0; i < screenPixels; ++i, p += 3) {
              p[0] = key[2];
              p[1] = key[1];
              p[2] = key[0];
            }
          }
        }
      } else if (lastDisposal == 2) {
        // Only the area of the frame before goes back to the background.
        for (uint32_t y = 0; y < lastHeight; ++y)
          std::memset(canvas.get() + uint64_t{lastTop + y} * screenWidth + lastLeft,
                      firstTransparent >= 0 ? firstTransparent : 0, lastWidth);
      } else if (lastDisposal == 3) {
        // Disposal 3 restores the screen saved after the last frame whose disposal was 0 or 1.
        std::memcpy(canvas.get(), previous.get(), static_cast<size_t>(screenPixels));
      }
      if (frameBits > depth) depth = frameBits;

      // The frame over the screen: its transparent pixels let the screen show through.
      for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = frame.get() + uint64_t{y} * width;
        uint8_t* target = canvas.get() + uint64_t{top + y} * screenWidth + left;
        // In true colour each pixel also gets its palette colour in blue, green, red order, so
        // later frames with other tables keep earlier colours intact.
        uint8_t* color = trueColor ? rgb.get() + (uint64_t{top + y} * screenWidth + left) * 3 : nullptr;
        for (uint32_t x = 0; x < width; ++x) {
          if (static_cast<int32_t>(source[x]) == frameTransparent) continue;
          target[x] = source[x];
          if (color) {
            const uint8_t* e = palette + 3 * source[x];
            color[3 * x] = e[2];
            color[3 * x + 1] = e[1];
            color[3 * x + 2] = e[0];
          }
        }
      }
      lastDisposal = control.disposal;
      lastLeft = left;
      lastTop = top;
      lastWidth = width;
      lastHeight = height;
      // Only frames that are kept in place update the picture that a later disposal 3 returns to.
      if (lastDisposal == 0 || lastDisposal == 1)
        std::memcpy(previous.get(), canvas.get(), static_cast<size_t>(screenPixels));
      decoded = index;

      if (keepFrames && !trueColor) {
        if (!frames) {
          // The array is sized for every counted frame, which bounds storedFrames.
          frames = static_cast<PixImage**>(ImageAllocZeroed(static_cast<int64_t>(sizeof(PixImage*)) * frameCount));
          if (!frames) return "can't allocate memory";
        }
        PixImage* copy = new PixImage(kPixGIF);
        frames[storedFrames++] = copy;
        if (!copy->Create(screenWidth, screenHeight, depth, kPixGIF)) {
          dropFrames();
          return "can't allocate memory";
        }
        RGBQUAD quads[256];
        for (int i = 0; i < 256; ++i) quads[i] = RGBQUAD{palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0};
        copy->SetPalette(quads, 256);
        copy->SetTransparentIndex(firstTransparent);
        for (uint32_t y = 0; y < screenHeight; ++y) {
          // The stored picture's rows go bottom-up, while the canvas is top-down.
          uint8_t* row = copy->GetBits(screenHeight - 1 - y);
          const uint8_t* source = canvas.get() + uint64_t{y} * screenWidth;
          PixPackIndexRow(source, screenWidth, depth, row);
        }
      }
      ++index;
      // A palette screen stops after the requested frame; a true-colour screen composes every
      // frame, so the last one decoded becomes Info.Frame.
      if (!trueColor && index > Info.Frame) break;
    }
  }
  if (decoded < 0) {
    dropFrames();
    return "";
  }

  if (trueColor) {
    if (!Create(screenWidth, screenHeight, 24, kPixGIF)) return "";
    for (uint32_t y = 0; y < screenHeight; ++y)
      std::memcpy(GetBits(screenHeight - 1 - y), rgb.get() + uint64_t{y} * screenWidth * 3, uint64_t{screenWidth} * 3);
    if (firstTransparent >= 0) {
      // The first frame's transparent colour, whatever the last frame had.
      const uint8_t* e = firstKey;
      SetTransparentColor(RGBQUAD{e[2], e[1], e[0], 0});
      SetTransparentIndex(0);
    }
    Info.Frame = decoded;
  } else {
    // The palette is the last decoded frame's table, widened to 256 entries.
    if (!Create(screenWidth, screenHeight, depth, kPixGIF)) {
      dropFrames();
      return "";
    }
    RGBQUAD quads[256];
    for (int i = 0; i < 256; ++i) quads[i] = RGBQUAD{palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0};
    SetPalette(quads, 256);
    SetTransparentIndex(firstTransparent);
    for (uint32_t y = 0; y < screenHeight; ++y) {
      uint8_t* row = GetBits(screenHeight - 1 - y);
      const uint8_t* source = canvas.get() + uint64_t{y} * screenWidth;
      // At 8 bits a canvas row is already the picture row; smaller depths pack several indexes per
      // byte.
      if (depth == 8) std::memcpy(row, source, screenWidth);
      else PixPackIndexRow(source, screenWidth, depth, row);
    }
  }
  if (frames) {
    // The kept copies become this image's frames.
    AdoptFrames(frames, storedFrames);
  }
  Info.FrameCount = frameCount;
  Info.Type = kPixGIF;
  return nullptr;
}
