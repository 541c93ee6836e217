/*
 * Reads and writes type-0 WBMP pictures: a type and a fixed-header field, then width and height,
 * each as a multi-byte integer, then the 1-bit rows packed eight pixels to a byte. Both directions
 * go through ReadMultiByte and WriteMultiByte for the header. The file's first row maps to buffer
 * row height-1, and the file's last row maps to row 0. Decode stops after the header when
 * Info.Escape is -1, so a caller can learn the size without allocating.
 */
#include "image/PixImageWBMP.h"

#include "image/ImageStream.h"
#include "image/PixImageBytes.h"

namespace {
// Rows are stored as they are: a header must be backed by at least 1/256 of the rows it describes.
constexpr uint64_t kUnbackedRatio = 256;
}  // namespace

// Each byte adds its low seven bits below the value so far. For example, 0x81 0x00 gives 1, then
// (1 << 7) + 0 = 128.
bool PixImageWBMP::ReadMultiByte(ImageStream* stream, uint32_t* value) {
  *value = 0;
  for (;;) {
    const int32_t c = stream->GetChar();
    if (c < 0) return false;
    *value = (*value << 7) + (static_cast<uint32_t>(c) & 0x7F);
    if (!(c & 0x80)) return true;
  }
}

// Groups sit at bits 28, 21, 14, 7 and 0, and leading zero groups are skipped. For example, 300
// gives top 7 and writes 0x82 0x2C (2 * 128 + 44). A value of 0 writes the single byte 0x00.
bool PixImageWBMP::WriteMultiByte(ImageStream* stream, uint32_t value) {
  int top = 28;
  while (top > 0 && ((value >> top) & 0x7F) == 0) top -= 7;
  for (int shift = top; shift > 0; shift -= 7) {
    if (!stream->PutChar(static_cast<uint8_t>(((value >> shift) & 0x7F) | 0x80))) return false;
  }
  return stream->PutChar(static_cast<uint8_t>(value & 0x7F));
}

bool PixImageWBMP::Encode(ImageStream* stream) {
  if (PrecheckEncode(stream)) return false;
  if (GetBpp() != 1) {
    SetLastError("Can't save this image as WBMP");
    return false;
  }
  // Type 0 and fixed header 0, each a one-byte multi-byte integer.
  stream->PutChar(0);
  stream->PutChar(0);
  WriteMultiByte(stream, static_cast<uint32_t>(GetWidth()));
  WriteMultiByte(stream, static_cast<uint32_t>(GetHeight()));
  // The index bits are written as stored; the palette is not consulted.
  const size_t rowBytes = (static_cast<size_t>(GetWidth()) + 7) / 8;
  for (int64_t y = GetHeight() - 1; y >= 0; --y) stream->Write(GetBits(static_cast<uint32_t>(y)), 1, rowBytes);
  return true;
}

bool PixImageWBMP::Decode(ImageStream* stream) {
  if (!stream) return false;
  const char* message = nullptr;
  uint32_t type = 0, fixed = 0, width = 0, height = 0;
  if (!ReadMultiByte(stream, &type) || !ReadMultiByte(stream, &fixed) || !ReadMultiByte(stream, &width) ||
      !ReadMultiByte(stream, &height)) {
    message = "Not a WBMP";
  } else if (type != 0) {
    message = "Unsupported WBMP type";
  } else {
    Header.biWidth = static_cast<int32_t>(width);
    Header.biHeight = static_cast<int32_t>(height);
    // A width or height above INT32_MAX turns negative in the cast and is refused here, as zero
    // is.
    if (Header.biWidth < 1 || Header.biHeight < 1) message = "Corrupted WBMP";
  }
  // Escape -1 asks only for the size: nothing is checked against the stream and nothing is
  // allocated.
  if (!message && Info.Escape == -1) {
    Info.Type = kPixWBMP;
    Info.FrameCount = 1;
    return true;
  }
  // Computed in 64 bits; for example, width 10 gives 2 bytes.
  const uint64_t rowBytes = (uint64_t{width} + 7) / 8;
  if (!message && !PixStreamBacks(stream, rowBytes * height, kUnbackedRatio)) message = "Corrupted WBMP";
  if (!message && !Create(width, height, 1, kPixWBMP)) message = "WBMP Create failed";
  if (message) {
    SetLastError(message);
    return false;
  }
  SetGrayPalette();
  // What a short file lacks stays as Create cleared it.
  for (int64_t y = GetHeight() - 1; y >= 0; --y) {
    // A short read ends the loop early; the file still counts as decoded.
    if (stream->Read(GetBits(static_cast<uint32_t>(y)), 1, rowBytes) < rowBytes) break;
  }
  return true;
}
