/*
 * Reads and writes SKA pictures. The layout is a 9-byte header (16-bit little-endian width and
 * height, a fixed byte and a fixed 32-bit field), a 768-byte RGB palette, and one byte per pixel.
 * The first stored row belongs to the picture's last row index. Decode checks the header and, in
 * probe mode, returns only the size. Otherwise it checks the stream against the size it describes,
 * then reads the palette and the rows. Encode widens 1- and 4-bit indexes to whole bytes.
 */
#include "image/PixImageSKA.h"

#include <cstring>
#include <vector>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"
#include "image/PixImageRows.h"

namespace {
constexpr size_t kHeaderBytes = 9;
constexpr size_t kPaletteBytes = 768;
constexpr uint64_t kUnbackedRatio = 256;
}  // namespace

bool PixImageSKA::Encode(ImageStream* stream) {
  if (PrecheckEncode(stream)) return false;
  if (GetBpp() > 8) {
    SetLastError("SKA Images must be 8 bit or less");
    return false;
  }
  // Palette slots beyond the colour count stay zero, so a 16-colour picture writes 240 black
  // entries.
  uint8_t head[kHeaderBytes + kPaletteBytes] = {};
  PixPutLe16(head, static_cast<uint32_t>(GetWidth()));
  PixPutLe16(head + 2, static_cast<uint32_t>(GetHeight()));
  head[4] = kBitsExponent;
  PixPutLe32(head + 5, kFixedField);
  const RGBQUAD* palette = GetPalette();
  for (uint32_t i = 0; i < GetColorCount() && i < 256; ++i) {
    uint8_t* e = head + kHeaderBytes + 3 * i;
    e[0] = palette[i].rgbRed;
    e[1] = palette[i].rgbGreen;
    e[2] = palette[i].rgbBlue;
  }
  bool ok = stream->Write(head, sizeof head, 1) == 1;
  const int64_t width = GetWidth();
  uint8_t* line = static_cast<uint8_t*>(ImageAlloc(width));
  if (!line) {
    SetLastError("can't allocate memory");
    return false;
  }
  const uint32_t bits = GetBpp();
  // Rows go out from the last index down to 0, matching the order Decode reads them back.
  for (int64_t y = GetHeight() - 1; ok && y >= 0; --y) {
    const uint8_t* row = GetBits(static_cast<uint32_t>(y));
    if (bits == 8) {
      std::memcpy(line, row, static_cast<size_t>(width));
    } else {
      for (int64_t x = 0; x < width; ++x) line[x] = PixRowIndex(row, bits, x);
    }
    ok = stream->Write(line, static_cast<size_t>(width), 1) == 1;
  }
  ImageFree(line);
  if (!ok) SetLastError("Error writing SKA");
  return ok;
}

bool PixImageSKA::Decode(ImageStream* stream) {
  if (!stream) return false;
  uint8_t head[kHeaderBytes];
  if (stream->Read(head, sizeof head, 1) != 1) return false;
  const uint32_t width = PixLe16(head);
  const uint32_t height = PixLe16(head + 2);
  if (PixLe32(head + 5) != kFixedField || width > kMaxSide || height > kMaxSide || head[4] != kBitsExponent)
    return false;
  if (Info.Escape == -1) {
    Header.biWidth = static_cast<int32_t>(width);
    Header.biHeight = static_cast<int32_t>(height);
    Info.Type = kPixSKA;
    Info.FrameCount = 1;
    return true;
  }
  if (!PixStreamBacks(stream, uint64_t{width} * height, kUnbackedRatio)) return false;
  if (!Create(width, height, 8, kPixSKA)) return false;
  uint8_t palette[kPaletteBytes] = {};
  // The palette read's length is not checked; any bytes a short file lacks remain zero.
  stream->Read(palette, 1, sizeof palette);
  SetPalette(palette, 256);
  // The first stored row is the top of the picture; what a short file lacks stays as Create cleared it.
  for (int64_t y = height - 1; y >= 0; --y) {
    if (stream->Read(GetBits(static_cast<uint32_t>(y)), 1, width) < width) break;
  }
  return true;
}
