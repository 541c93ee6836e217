/*
 * Writes an image as an icon resource and reads one back. Encode fills a 16-byte directory entry
 * and a 40-byte info header, then writes either a PNG copy of the picture (when a side exceeds
 * 255) or the colour table, the pixels and a 1-bit mask built from the alpha plane, the palette's
 * alpha or the transparent key colour. nextOffset_ carries the data offset from call to call, so a
 * file of several images is written as a header-only call, then one appended call per directory
 * entry, then one appended call per image's data, with entries and data in the same order. Decode
 * seeks to the entry Info.Frame selects and checks the bytes there for the PNG signature. It then
 * either hands the stream to a PNG decoder or reads the info header, palette, pixels and mask, and
 * ApplyMask turns the mask into an alpha plane, a key colour or a spare palette index.
 */
#include "image/PixImageICO.h"

#include <cstring>
#include <memory>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"
#include "image/PixImagePNG.h"
#include "image/PixImageRows.h"

namespace {

// The file header holds three 16-bit words: reserved, type and image count.
constexpr uint32_t kHeaderBytes = 6;
// Each image has one directory entry of this size, placed right after the header.
constexpr uint32_t kEntryBytes = 16;
constexpr uint32_t kInfoBytes = 40;
// The entry stores width and height in one byte each, so larger pictures cannot use the bitmap
// layout.
constexpr uint32_t kMaxBitmapSide = 255;
// The eight-byte PNG file signature, compared at a resource's data offset.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Passed to PixStreamBacks as the allowed ratio between the pixel bytes a header describes and
// what the stream can supply.
constexpr uint64_t kUnbackedRatio = 256;

using Block = ImageBlock;

}  // namespace

// ---- Encoding ----

bool PixImageICO::Encode(ImageStream* stream, bool append, int32_t pageCount) {
  // A true result from PrecheckEncode means the image cannot be written.
  if (PrecheckEncode(stream)) return false;
  const uint32_t bits = GetBpp();
  // Depths of 8 bits or fewer are written with a colour table, so they need a palette.
  if (bits <= 8 && !HasPalette()) return false;
  const int64_t width = GetWidth();
  const int64_t height = GetHeight();
  // Mask rows hold one bit per pixel, padded to 32 bits: a width of 40 gives (40 + 31) / 32 * 4 =
  // 8 bytes.
  const uint32_t maskRowBytes = static_cast<uint32_t>(((width + 31) / 32) * 4);
  const uint64_t maskSize = uint64_t{maskRowBytes} * static_cast<uint64_t>(height);
  // Alpha on a true-colour image is stored as 32-bit pixels; a palette image keeps its depth and
  // only the mask carries transparency.
  const bool alpha32 = HasAlpha() && !HasPalette();
  const uint32_t storedBits = alpha32 ? 32 : bits;
  // Four bytes per pixel are always a multiple of 4 per row, so no padding is counted here.
  const uint64_t imageSize = alpha32 ? static_cast<uint64_t>(width * height * 4) : Header.biSizeImage;
  const uint32_t pages = pageCount > 1 ? static_cast<uint32_t>(pageCount) : 1;
  // The first image's data starts after the header and every directory entry: with 3 pages, 6 + 3
  // * 16 = 54.
  if (!append) nextOffset_ = kHeaderBytes + kEntryBytes * pages;

  // Info header, 4 bytes per colour, pixels and mask: a 32 x 32 8-bit image gives 40 + 1024 + 1024
  // + 128 = 2216 when biSizeImage is 1024.
  uint64_t resourceBytes = kInfoBytes + 4ull * GetColorCount() + imageSize + maskSize;
  uint8_t entry[kEntryBytes] = {};
  entry[0] = static_cast<uint8_t>(width);
  entry[1] = static_cast<uint8_t>(height);
  // A count of 256 colours truncates to 0 in this byte.
  entry[2] = static_cast<uint8_t>(GetColorCount());
  PixPutLe16(entry + 6, storedBits);
  uint8_t info[kInfoBytes] = {};
  PixPutLe32(info, kInfoBytes);
  PixPutLe32(info + 4, static_cast<uint32_t>(width));
  // The info height counts the pixel rows and the mask rows together, hence twice the picture's
  // height.
  PixPutLe32(info + 8, static_cast<uint32_t>(height * 2));
  PixPutLe16(info + 12, 1);
  PixPutLe16(info + 14, storedBits);
  PixPutLe32(info + 20, static_cast<uint32_t>(imageSize));

  // Pictures too large for the bitmap layout go in as PNG.
  ImageMemoryStream png;
  const bool asPng = width > kMaxBitmapSide || height > kMaxBitmapSide;
  if (asPng) {
    // A 0 in both size bytes marks the entry as larger than 255.
    entry[0] = entry[1] = 0;
    PixImagePNG encoder;
    encoder.ShareFrom(this);
    if (!png.Open() || !encoder.Encode(&png)) {
      SetLastError(encoder.GetLastError());
      return false;
    }
    // For a PNG entry the size is the whole PNG stream; the info header and mask are not written.
    resourceBytes = static_cast<uint64_t>(png.Size());
  }
  PixPutLe32(entry + 8, static_cast<uint32_t>(resourceBytes));
  // The data offset is measured from the start of the file.
  PixPutLe32(entry + 12, nextOffset_);

  bool ok = true;
  if (!append) {
    uint8_t header[kHeaderBytes] = {0, 0, 1, 0, 0, 0};
    PixPutLe16(header + 4, pages);
    ok = stream->Write(header, sizeof header, 1) == 1;
  }
  // The entry is written for a single-image file or for an appended call whose pageCount equals
  // FrameCount; advancing nextOffset_ points the next entry past this image's data.
  if ((append && pageCount == Info.FrameCount) || (!append && pageCount == 0)) {
    ok = ok && stream->Write(entry, sizeof entry, 1) == 1;
    nextOffset_ += static_cast<uint32_t>(resourceBytes);
  }
  // Data is written only for a single-image file or an appended call with pageCount below
  // FrameCount; header-only and entry-only calls end here.
  if (!((append && pageCount < Info.FrameCount) || (!append && pageCount == 0))) {
    if (!ok) SetLastError("Error writing ICO");
    return ok;
  }
  if (asPng) {
    ok = ok && stream->Write(png.GetBuffer(false), static_cast<size_t>(png.Size()), 1) == 1;
    if (!ok) SetLastError("Error writing ICO");
    return ok;
  }

  ok = ok && stream->Write(info, sizeof info, 1) == 1;
  if (HasPalette()) {
    // The transparent entry is written black so that what the mask hides stays dark in every viewer.
    RGBQUAD palette[256];
    // The 256-entry copy lets the transparent entry be changed without touching the image's own
    // palette.
    std::memcpy(palette, GetPalette(), GetPaletteSize());
    if (Info.TransparentIndex >= 0 && static_cast<uint32_t>(Info.TransparentIndex) < GetColorCount())
      palette[Info.TransparentIndex] = RGBQUAD{0, 0, 0, 0};
    // Each palette entry is written as 4 bytes, GetColorCount of them.
    ok = ok && stream->Write(palette, 4, GetColorCount()) == GetColorCount();
  }
  if (alpha32) {
    Block row(static_cast<uint8_t*>(ImageAlloc(width * 4)));
    if (!row) return false;
    for (int64_t y = 0; ok && y < height; ++y) {
      // PixRowWithAlpha joins a pixel row with its alpha row into the 4-byte pixels written out.
      PixRowWithAlpha(GetBits(static_cast<uint32_t>(y)), Alpha + y * width, row.get(), width);
      ok = stream->Write(row.get(), static_cast<size_t>(width * 4), 1) == 1;
    }
  } else {
    ok = ok && stream->Write(Info.Bits, Header.biSizeImage, 1) == 1;
  }

  // The mask starts zeroed, so only pixels found transparent get a set bit.
  Block mask(static_cast<uint8_t*>(ImageAllocZeroed(static_cast<int64_t>(maskSize))));
  if (!mask) return false;
  const bool alphaPalette = HasPalette() && HasAlphaPalette();
  const bool keyed = Info.TransparentIndex >= 0;
  const RGBQUAD key = GetTransparentColor();
  const RGBQUAD* palette = GetPalette();
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* pixels = GetBits(static_cast<uint32_t>(y));
    uint8_t* maskRow = mask.get() + y * maskRowBytes;
    for (int64_t x = 0; x < width; ++x) {
      // An alpha of 0 makes a pixel transparent; otherwise the palette entry's alpha or a match
      // with the key colour decides.
      bool transparent = Alpha && Alpha[y * width + x] == 0;
      if (!transparent && (alphaPalette || keyed)) {
        RGBQUAD c;
        if (HasPalette()) {
          c = palette[PixRowIndex(pixels, bits, x)];
        } else {
          // A 24-bit pixel is read as its blue, green and red bytes, matching the order of
          // RGBQUAD.
          c = RGBQUAD{pixels[3 * x], pixels[3 * x + 1], pixels[3 * x + 2], 255};
        }
        transparent = (alphaPalette && c.rgbReserved == 0) ||
                      (keyed && c.rgbBlue == key.rgbBlue && c.rgbGreen == key.rgbGreen && c.rgbRed == key.rgbRed);
      }
      // Bits run from the top bit of each byte: x = 10 sets 0x20 in byte 1.
      if (transparent) maskRow[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  ok = ok && stream->Write(mask.get(), static_cast<size_t>(maskSize), 1) == 1;
  if (!ok) SetLastError("Error writing ICO");
  return ok;
}

// ---- Decoding ----

bool PixImageICO::Decode(ImageStream* stream) {
  if (!stream) return false;
  // Entry offsets count from where the icon starts in the stream, so every seek adds this start.
  const int64_t start = stream->Tell();
  uint8_t header[kHeaderBytes];
  if (stream->Read(header, sizeof header, 1) != 1) return false;
  const uint32_t type = PixLe16(header + 2);
  // The reserved word must be 0 and the type 1 or 2.
  if (PixLe16(header) != 0 || (type != 1 && type != 2)) return false;
  const uint32_t count = PixLe16(header + 4);
  // FrameCount is set before the frame check, so the caller learns the count even when the frame
  // is out of range.
  Info.FrameCount = static_cast<int32_t>(count);
  if (Info.Frame < 0 || static_cast<uint32_t>(Info.Frame) >= count) return false;
  // Frame 2 reads its entry at start + 6 + 2 * 16 = start + 38.
  stream->Seek(start + kHeaderBytes + int64_t{kEntryBytes} * Info.Frame, 0);
  uint8_t entry[kEntryBytes];
  if (stream->Read(entry, sizeof entry, 1) != 1) return false;
  const uint32_t offset = PixLe32(entry + 12);
  stream->Seek(start + offset, 0);
  uint8_t signature[8] = {};
  const bool png = stream->Read(signature, 1, 8) == 8 && std::memcmp(signature, kPngSignature, 8) == 0;
  // After the sniff the stream is rewound so the PNG decoder sees the data from its first byte.
  stream->Seek(start + offset, 0);

  if (png || (entry[0] == 0 && entry[1] == 0 && Info.Escape == -1)) {
    // An embedded PNG (marked by a 0 x 0 entry, or found by its signature) is read apart; its messages stay there.
    PixImagePNG decoder;
    decoder.CopyInfo(this);
    // An Escape of -1 asks only for the size and is passed on; any other value becomes 0 for the
    // PNG decoder.
    decoder.SetEscape(Info.Escape == -1 ? -1 : 0);
    const int32_t frames = Info.FrameCount;
    const bool decoded = decoder.Decode(stream);
    if (Info.Escape == -1) {
      Header.biWidth = decoder.GetWidth();
      Header.biHeight = decoder.GetHeight();
    } else if (decoded) {
      Transfer(&decoder, true);
    }
    // Decoding and Transfer run on the PNG decoder; these lines make the result report the icon's
    // frame count and type.
    Info.FrameCount = frames;
    Info.Type = kPixICO;
    // A PNG entry that does not decode is a failed decode, not an empty success.
    return Info.Escape == -1 || decoded;
  }
  if (Info.Escape == -1) {
    // For a size-only request of a bitmap entry, the entry's bytes give the size, 0 meaning 256.
    Header.biWidth = entry[0] ? entry[0] : 256;
    Header.biHeight = entry[1] ? entry[1] : 256;
    Info.Type = kPixICO;
    return true;
  }

  uint8_t info[kInfoBytes];
  if (stream->Read(info, sizeof info, 1) != 1) return false;
  // A 0 in the entry means 256; the info header (which counts the mask's rows too) then gives the size.
  const uint32_t width = entry[0] ? entry[0] : PixLe32(info + 4);
  const uint32_t height = entry[1] ? entry[1] : PixLe32(info + 8) / 2;
  const uint32_t fileBits = PixLe16(info + 14);
  // Rows padded to 32 bits, depths above 24 counted as 32: 48 pixels at 4 bits give (192 + 31) /
  // 32 * 4 = 24 bytes per row, times 48 rows.
  const uint64_t described = (uint64_t{width} * (fileBits > 24 ? 32 : fileBits) + 31) / 32 * 4 * height;
  if (!PixStreamBacks(stream, described, kUnbackedRatio)) return false;
  if (!Create(width, height, fileBits, kPixICO)) return false;
  // A used-colour count of 0 at info offset 32 means the full palette of the created depth.
  const uint32_t stored = PixLe32(info + 32) ? PixLe32(info + 32) : GetColorCount();
  if (HasPalette() || stored) {
    RGBQUAD palette[256] = {};
    const uint32_t keep = stored < 256 ? stored : 256;
    stream->Read(palette, 4, keep);
    // Entries past 256 are skipped so the pixels are read from the right place.
    if (stored > keep) stream->Seek(int64_t{stored - keep} * 4, 1);
    // The reserved byte of each entry is cleared, so none of the read bytes become palette alpha.
    for (auto& e : palette) e.rgbReserved = 0;
    SetPalette(palette, GetColorCount());
  }
  const int64_t w = GetWidth();
  const int64_t h = GetHeight();
  const bool hadAlpha = fileBits > 24;
  if (!hadAlpha) {
    stream->Read(Info.Bits, 1, Header.biSizeImage);
  } else {
    // A 32-bit file is split: the first three bytes of each pixel go to the pixel buffer and the
    // fourth to the alpha plane.
    if (!CreateAlpha()) return false;
    Block row(static_cast<uint8_t*>(ImageAlloc(w * 4)));
    if (!row) return false;
    for (int64_t y = 0; y < h; ++y) {
      // A short row ends the loop; later rows keep what Create left in them.
      if (stream->Read(row.get(), 4, static_cast<size_t>(w)) != static_cast<size_t>(w)) break;
      uint8_t* pixels = GetBits(static_cast<uint32_t>(y));
      for (int64_t x = 0; x < w; ++x) {
        std::memcpy(pixels + 3 * x, &row[4 * x], 3);
        Alpha[y * w + x] = row[4 * x + 3];
      }
    }
  }
  const uint32_t maskRowBytes = static_cast<uint32_t>(((w + 31) / 32) * 4);
  const uint64_t maskSize = uint64_t{maskRowBytes} * static_cast<uint64_t>(h);
  Block mask(static_cast<uint8_t*>(ImageAlloc(static_cast<int64_t>(maskSize))));
  // The mask is applied only when all of it could be read.
  if (mask && stream->Read(mask.get(), 1, static_cast<size_t>(maskSize)) == maskSize) ApplyMask(mask.get(), maskRowBytes, hadAlpha);
  return true;
}

void PixImageICO::ApplyMask(const uint8_t* mask, uint32_t maskRowBytes, bool hadAlpha) {
  const int64_t width = GetWidth();
  const int64_t height = GetHeight();
  const uint64_t maskSize = uint64_t{maskRowBytes} * static_cast<uint64_t>(height);
  bool allSet = true;
  // The scan stops at the first byte that is not 0xFF.
  for (uint64_t i = 0; i < maskSize && allSet; ++i) allSet = mask[i] == 0xFF;
  if (allSet) {
    // A mask with every bit set is handled by marking index 0 transparent and calling Negative,
    // with no alpha plane.
    SetTransparentIndex(0);
    Negative();
    return;
  }
  auto masked = [&](int64_t x, int64_t y) { return (mask[y * maskRowBytes + (x >> 3)] >> (7 - (x & 7))) & 1; };
  // Without alpha of its own the image gets a plane here, which the masked pixels zero below.
  if (!hadAlpha && !CreateAlpha()) return;
  bool any = false;
  bool oneColor = true;
  RGBQUAD color{};
  int64_t firstX = 0, firstY = 0;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      // While zeroing alpha, the loop checks whether every masked pixel shares one colour and
      // remembers the first one.
      if (!masked(x, y)) continue;
      Alpha[y * width + x] = 0;
      const RGBQUAD c = GetPixelColorUnchecked(x, y, false);
      if (!any) {
        color = c;
        firstX = x;
        firstY = y;
      } else if (c.rgbBlue != color.rgbBlue || c.rgbGreen != color.rgbGreen || c.rgbRed != color.rgbRed) {
        oneColor = false;
      }
      any = true;
    }
  }
  // With no masked pixel the plane just made carries nothing and is dropped.
  if (!any) {
    if (!hadAlpha) DeleteAlpha();
    return;
  }
  // An icon with alpha of its own keeps its plane: a key colour would lose its partly transparent pixels.
  if (hadAlpha) return;
  if (oneColor) {
    SetTransparentColor(color);
    // For a palette image the key is the index found at the first masked pixel.
    SetTransparentIndex(HasPalette() ? GetPixelIndexUnchecked(firstX, firstY) : 0);
    DeleteAlpha();
  }
  // Palette images of 8 bits or fewer go on: an index no pixel uses replaces the masked pixels and
  // becomes the transparent index, overriding the one set above.
  if (GetBpp() > 8) return;
  bool used[256] = {};
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = GetBits(static_cast<uint32_t>(y));
    for (int64_t x = 0; x < width; ++x) used[PixRowIndex(row, GetBpp(), x)] = true;
  }
  int32_t unused = -1;
  // The search starts at the top index: with 16 colours and indices 14 and 15 unused, 15 is taken.
  for (int32_t i = static_cast<int32_t>(GetColorCount()) - 1; i >= 0 && unused < 0; --i) {
    if (!used[i]) unused = i;
  }
  // With every index in use the image keeps what was set above, the alpha plane included when the
  // masked pixels differ in colour.
  if (unused < 0) return;
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = GetBits(static_cast<uint32_t>(y));
    for (int64_t x = 0; x < width; ++x) {
      if (masked(x, y)) PixRowSetIndex(row, GetBpp(), x, static_cast<uint8_t>(unused));
    }
  }
  SetTransparentIndex(unused);
  DeleteAlpha();
}
