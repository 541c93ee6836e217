#include "image/PixImageBMP.h"

#include <cmath>
#include <cstring>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"
#include "image/PixImageRows.h"

namespace {

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
// Short pixel data is no error: a cut file decodes as far as it goes, and run-length data may be far shorter
// than its picture (a blank row is one end-of-line code, and the runs may end the bitmap early). Only a header
// that declares a picture of more than 64 MiB must be backed by data: 1/256 of that size in stored rows, 1/4096
// in runs.
constexpr uint64_t kUnbackedCheckFrom = uint64_t{64} << 20;
constexpr uint64_t kUnbackedRatio = 256;
constexpr uint64_t kUnbackedRunLengthRatio = 4096;

// The 40-byte info header in file byte order.
void PackInfoHeader(const BITMAPINFOHEADER& h, uint8_t out[40]) {
  PixPutLe32(out, h.biSize);
  PixPutLe32(out + 4, static_cast<uint32_t>(h.biWidth));
  PixPutLe32(out + 8, static_cast<uint32_t>(h.biHeight));
  PixPutLe16(out + 12, h.biPlanes);
  PixPutLe16(out + 14, h.biBitCount);
  PixPutLe32(out + 16, h.biCompression);
  PixPutLe32(out + 20, h.biSizeImage);
  PixPutLe32(out + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  PixPutLe32(out + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  PixPutLe32(out + 32, h.biClrUsed);
  PixPutLe32(out + 36, h.biClrImportant);
}

void PackFileHeader(uint32_t fileSize, uint32_t pixelOffset, uint8_t out[14]) {
  PixPutLe16(out, kBmpSignature);
  PixPutLe32(out + 2, fileSize);
  PixPutLe16(out + 6, 0);
  PixPutLe16(out + 8, 0);
  PixPutLe32(out + 10, pixelOffset);
}

// Row bytes x height of a header, in 64 bits so that no file can wrap it.
uint64_t PaddedImageSize(uint32_t bits, int32_t width, int32_t height) {
  uint64_t w = static_cast<uint32_t>(width);
  uint64_t h = height < 0 ? -static_cast<int64_t>(height) : height;
  return ((bits * w + 31) / 32) * 4 * h;
}

// The depth of the rows a header declares: its own where the format defines it; any other depth reads no
// rows and declares the blank picture made for it.
uint32_t DeclaredDepth(uint32_t bits) {
  if (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) return bits;
  return bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
}

}  // namespace

// ---- Encoding ----

bool PixImageBMP::Encode(ImageStream* stream) {
  if (PrecheckEncode(stream)) return false;
  uint8_t fileHeader[14];
  uint8_t infoHeader[40];
  uint32_t paletteBytes = GetPaletteSize();
  bool ok;
  if (!HasPalette() && HasAlpha()) {
    // A true-colour picture with alpha is written as 32 bits: blue, green, red, alpha.
    BITMAPINFOHEADER h = Header;
    int64_t width = GetWidth();
    h.biCompression = BI_RGB;
    h.biBitCount = 32;
    h.biSizeImage = static_cast<uint32_t>(width * 4 * GetHeight());
    PackFileHeader(h.biSize + h.biSizeImage + 14, 14 + Header.biSize + paletteBytes, fileHeader);
    PackInfoHeader(h, infoHeader);
    ok = stream->Write(fileHeader, 14, 1) == 1 && stream->Write(infoHeader, 40, 1) == 1;
    uint8_t* row = static_cast<uint8_t*>(ImageAlloc(width * 4));
    if (!row) {
      SetLastError("can't allocate memory");
      return false;
    }
    for (int32_t y = 0; ok && y < GetHeight(); ++y) {
      PixRowWithAlpha(GetBits(static_cast<uint32_t>(y)), Alpha + y * width, row, width);
      ok = stream->Write(row, static_cast<size_t>(width * 4), 1) == 1;
    }
    ImageFree(row);
  } else {
    PackFileHeader(static_cast<uint32_t>(14 + GetSize()), 14 + Header.biSize + paletteBytes, fileHeader);
    std::memcpy(Dib, &Header, sizeof Header);
    PackInfoHeader(Header, infoHeader);
    size_t rest = static_cast<size_t>(GetSize()) - sizeof infoHeader;
    ok = stream->Write(fileHeader, 14, 1) == 1 && stream->Write(infoHeader, 40, 1) == 1 &&
         stream->Write(Dib + sizeof infoHeader, rest, 1) == 1;
  }
  // A full disk or a memory stream that could not grow must not pass for a written file.
  if (!ok) SetLastError("Error writing BMP");
  return ok;
}

// ---- Decoding ----

bool PixImageBMP::ReadInfoHeader(ImageStream* stream, BITMAPINFOHEADER* header) {
  haveMasks_ = false;
  if (!stream || !header) return false;
  uint8_t raw[40];
  if (stream->Read(raw, sizeof raw, 1) != 1) return false;
  std::memcpy(header, raw, sizeof raw);
  HeaderFromLittleEndian(header);
  uint32_t size = header->biSize;
  uint32_t headerBytesRead = 40;
  if (size == 12) {
    header->biWidth = PixLe16(raw + 4);
    header->biHeight = PixLe16(raw + 6);
    header->biPlanes = PixLe16(raw + 8);
    header->biBitCount = PixLe16(raw + 10);
    header->biCompression = 0;
    header->biSizeImage = 0;
    header->biXPelsPerMeter = header->biYPelsPerMeter = 0;
    header->biClrUsed = header->biClrImportant = 0;
    stream->Seek(-28, 1);
  } else if (size == 40) {
  } else if (size > 40) {
    // The OS/2 2 header and the V2 to V5 headers are known; any other longer header must describe itself
    // consistently before it is believed.
    bool known = size == 64 || ((size == 52 || size == 56 || size == 108 || size == 124) && header->biPlanes == 1);
    if (!known && (header->biSizeImage < PaddedImageSize(header->biBitCount, header->biWidth, header->biHeight) ||
                   header->biPlanes != 1 || header->biClrUsed != 0))
      return false;
    // Headers that hold the bit-field masks keep them right after the first 40 bytes.
    if (header->biCompression == BI_BITFIELDS && size >= 52) {
      uint8_t masks[12];
      if (stream->Read(masks, sizeof masks, 1) == 1) {
        for (int i = 0; i < 3; ++i) masks_[i] = PixLe32(masks + 4 * i);
        haveMasks_ = true;
      }
      headerBytesRead += 12;
    }
    stream->Seek(static_cast<int64_t>(size) - headerBytesRead, 1);
  } else {
    return false;
  }
  // Behind a plain info header the masks follow the header.
  if (size == 40 && header->biCompression == BI_BITFIELDS &&
      (header->biBitCount == 16 || header->biBitCount == 32)) {
    uint8_t masks[12];
    if (stream->Read(masks, sizeof masks, 1) == 1) {
      for (int i = 0; i < 3; ++i) masks_[i] = PixLe32(masks + 4 * i);
      haveMasks_ = true;
    }
  }
  if (header->biSizeImage == 0) {
    uint64_t computed = PaddedImageSize(header->biBitCount, header->biWidth, header->biHeight);
    header->biSizeImage = computed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(computed);
  }
  if (header->biClrUsed == 0 && header->biBitCount <= 8) header->biClrUsed = 1u << header->biBitCount;
  return true;
}

bool PixImageBMP::Decode(ImageStream* stream) {
  if (!stream) return false;
  int64_t start = stream->Tell();
  uint8_t fileHeader[14];
  const char* message;
  if (stream->Read(fileHeader, sizeof fileHeader, 1) != 1) {
    message = "Not a BMP";
  } else {
    uint32_t pixelOffset = FromLittleEndian32(PixLe32(fileHeader + 10));
    if (FromLittleEndian16(PixLe16(fileHeader)) != kBmpSignature) {
      pixelOffset = 0;
      stream->Seek(start, 0);
    }
    message = ReadDib(stream, start, pixelOffset, Source::kFile);
  }
  if (!message) return true;
  SetLastError(message);
  // Only the size-only request counts as success; another failure with the escape flag -1 is still a failure.
  return Info.Escape == -1 && std::strcmp(message, "output dimensions returned") == 0;
}

bool PixImageBMP::DecodePackedDib(ImageStream* stream) {
  if (!stream) return false;
  const char* message = ReadDib(stream, stream->Tell(), 0, Source::kPackedDib);
  if (!message) return true;
  SetLastError(message);
  return false;
}

const char* PixImageBMP::ReadDib(ImageStream* stream, int64_t start, uint32_t pixelOffset, Source source) {
  const bool file = source == Source::kFile;
  BITMAPINFOHEADER h;
  if (!ReadInfoHeader(stream, &h)) return "Error reading BMP info";
  const uint32_t compression = h.biCompression;
  const uint32_t bits = h.biBitCount;
  const bool core = h.biSize == 12;
  const bool topDown = h.biHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  topDown_ = topDown;

  if (file && Info.Escape == -1) {
    Header.biWidth = h.biWidth;
    Header.biHeight = height > INT32_MAX ? INT32_MAX : static_cast<int32_t>(height);
    Info.Type = kPixBMP;
    Info.FrameCount = 1;
    return "output dimensions returned";
  }
  // A short file still decodes (what is missing stays black), but a header that describes a very large
  // picture the file holds little of is not believed: a few damaged bytes must not make a picture of hundreds
  // of megabytes. Runs stand for more pixels than they take, so run-length data has a wider margin.
  // (Sizes Create refuses anyway keep Create's message.)
  const bool runLength = bits <= 8 && (compression == BI_RLE8 || compression == BI_RLE4);
  const bool creatable = h.biWidth > 0 && height > 0 && height <= INT32_MAX &&
                         SizeFits(static_cast<uint32_t>(h.biWidth), static_cast<uint32_t>(height), bits);
  if (creatable) {
    const int64_t streamSize = stream->Size();
    const uint64_t described = PaddedImageSize(DeclaredDepth(bits), h.biWidth, h.biHeight);
    if (streamSize >= 0 && described > kUnbackedCheckFrom) {
      const uint64_t paletteBytes = bits <= 8 ? uint64_t{h.biClrUsed} * (core ? 3 : 4) : 0;
      const int64_t dataStart = pixelOffset ? start + pixelOffset : stream->Tell() + static_cast<int64_t>(paletteBytes);
      const uint64_t available = streamSize > dataStart ? static_cast<uint64_t>(streamSize - dataStart) : 0;
      if (available < described / (runLength ? kUnbackedRunLengthRatio : kUnbackedRatio))
        return "Error reading BMP info";
    }
  }
  // A negative width or a height past 32 bits becomes a size Create refuses.
  uint32_t width = static_cast<uint32_t>(h.biWidth);
  uint32_t rows = height > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(height);
  if (!Create(width, rows, bits, file ? kPixBMP : kPixUnknown)) return "";

  if (file) {
    // Through the setters 0 pixels per metre becomes 96 dpi.
    auto dpi = [](int32_t pelsPerMeter) { return static_cast<int32_t>(std::floor(pelsPerMeter * 0.0254 + 0.5)); };
    SetXDpi(dpi(h.biXPelsPerMeter));
    SetYDpi(dpi(h.biYPelsPerMeter));
  } else {
    SetXDpi(PixPelsPerMeterToDpi(h.biXPelsPerMeter));
    SetYDpi(PixPelsPerMeterToDpi(h.biYPelsPerMeter));
  }
  if (file && Info.Escape) return "Cancelled";
  if (HasPalette()) ReadPalette(stream, h.biClrUsed, core);
  if (file && Info.Escape) return "Cancelled";

  uint32_t masks[3];
  if (pixelOffset) stream->Seek(start + pixelOffset, 0);
  switch (bits) {
    case 32:
      if (compression != BI_RGB && compression != BI_BITFIELDS) return "unknown compression";
      masks[0] = 0xFF0000;
      masks[1] = 0xFF00;
      masks[2] = 0xFF;
      if (compression == BI_BITFIELDS && haveMasks_) std::memcpy(masks, masks_, sizeof masks);
      if (!ReadBitfieldRows(stream, 32, masks, file && compression == BI_RGB)) return "can't allocate memory";
      break;
    case 24:
      // A packed DIB with another compression code stays blank.
      if (compression != BI_RGB) {
        if (file) return "unknown compression";
        break;
      }
      ReadPlainRows(stream);
      break;
    case 16:
      masks[0] = 0x7C00;
      masks[1] = 0x3E0;
      masks[2] = 0x1F;
      if (compression == BI_BITFIELDS && haveMasks_) std::memcpy(masks, masks_, sizeof masks);
      if (!ReadBitfieldRows(stream, 16, masks, false)) return "can't allocate memory";
      break;
    case 1:
    case 4:
    case 8:
      if (compression == BI_RGB) ReadPlainRows(stream);
      else if (compression == BI_RLE8) UnpackRle(stream, false);
      else if (compression == BI_RLE4) UnpackRle(stream, true);
      else return "compression type not supported";
      break;
    default:
      // A depth the format does not define: the picture stays blank.
      break;
  }
  return nullptr;
}

void PixImageBMP::ReadPalette(ImageStream* stream, uint64_t storedEntries, bool coreEntries) {
  RGBQUAD* palette = GetPalette();
  const uint32_t entrySize = coreEntries ? 3 : 4;
  uint64_t keep = storedEntries < GetColorCount() ? storedEntries : GetColorCount();
  uint8_t raw[256 * 4];
  size_t got = stream->Read(raw, entrySize, static_cast<size_t>(keep));
  for (size_t i = 0; i < got; ++i) {
    const uint8_t* e = raw + i * entrySize;
    palette[i] = RGBQUAD{e[0], e[1], e[2], 0};
  }
  // Entries beyond the picture's palette are passed over, never stored or allocated for.
  if (storedEntries > keep) stream->Seek(static_cast<int64_t>((storedEntries - keep) * entrySize), 1);
  Info.NearestValid = false;
}

uint8_t* PixImageBMP::FileRow(int64_t row) const {
  const int64_t height = GetHeight();
  if (row < 0 || row >= height) return nullptr;
  return GetBits(static_cast<uint32_t>(topDown_ ? height - 1 - row : row));
}

void PixImageBMP::ReadPlainRows(ImageStream* stream) {
  // What a short file lacks stays as Create left it: black. Rows that are not there are never touched.
  if (!topDown_) {
    stream->Read(Info.Bits, 1, Header.biSizeImage);
    return;
  }
  const size_t rowBytes = Info.EffectiveWidth;
  for (int64_t row = 0; row < GetHeight(); ++row) {
    if (stream->Read(FileRow(row), 1, rowBytes) < rowBytes) break;
  }
}

bool PixImageBMP::ReadBitfieldRows(ImageStream* stream, uint32_t bits, const uint32_t masks[3], bool withAlpha) {
  const int64_t width = GetWidth();
  const int64_t height = GetHeight();
  const int64_t rowBytes = bits == 16 ? ((width + 1) / 2) * 4 : width * 4;
  uint8_t* row = static_cast<uint8_t*>(ImageAlloc(rowBytes));
  if (!row) return false;
  // The plane starts at 0 like the missing bytes of a short file, so that rows never read are never touched.
  if (withAlpha && !Alpha) Alpha = static_cast<uint8_t*>(ImageAllocZeroed(width * height));
  const bool alpha = withAlpha && Alpha;
  bool alphaAllZero = true;
  PixBitfields fields(masks[0], masks[1], masks[2], bits);
  for (int64_t fileRow = 0; fileRow < height; ++fileRow) {
    const size_t got = stream->Read(row, 1, static_cast<size_t>(rowBytes));
    if (got == 0) break;
    if (got < static_cast<size_t>(rowBytes)) std::memset(row + got, 0, static_cast<size_t>(rowBytes) - got);
    const int64_t y = topDown_ ? height - 1 - fileRow : fileRow;
    if (alpha) {
      uint8_t* plane = Alpha + y * width;
      for (int64_t x = 0; x < width; ++x) {
        plane[x] = row[4 * x + 3];
        alphaAllZero &= plane[x] == 0;
      }
    }
    fields.ExpandRow(row, FileRow(fileRow), width);
    if (got < static_cast<size_t>(rowBytes)) break;
  }
  ImageFree(row);
  // Files that leave the fourth byte at 0 mean an opaque picture, not a transparent one.
  if (alpha && alphaAllZero) InvertAlpha();
  return true;
}

void PixImageBMP::UnpackRle(ImageStream* stream, bool rle4) {
  // Pixels the runs never reach stay at index 0, as Create left them.
  const int64_t rowBytes = Info.EffectiveWidth;
  int64_t row = 0;
  int64_t column = 0;
  bool lowNibble = false;
  PixByteReader in(stream);

  // Rows outside the picture, and bytes past the end of a row, are dropped: runs never wrap into another row
  // and nothing is written past the last row.
  auto target = [&]() -> uint8_t* { return FileRow(row); };
  auto putNibble = [&](uint8_t* r, uint8_t pixel) {
    if (r && column < rowBytes) {
      if (!lowNibble) r[column] = static_cast<uint8_t>(pixel << 4);
      else r[column] = static_cast<uint8_t>(r[column] | pixel);
    }
    if (lowNibble) ++column;
    lowNibble = !lowNibble;
  };

  uint8_t n;
  while (in.Next(&n)) {
    if (n > 0) {
      uint8_t value;
      if (!in.Next(&value)) break;
      uint8_t* r = target();
      if (rle4) {
        for (int i = 0; i < n; ++i) putNibble(r, (i & 1) ? value & 15 : value >> 4);
      } else {
        int64_t count = column >= rowBytes ? 0 : (column + n > rowBytes ? rowBytes - column : n);
        if (r && count > 0) std::memset(r + column, value, static_cast<size_t>(count));
        column += count;
      }
      continue;
    }
    uint8_t code;
    if (!in.Next(&code)) break;
    if (code == 0) {
      ++row;
      column = 0;
      lowNibble = false;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      uint8_t dx, dy;
      if (!in.Next(&dx) || !in.Next(&dy)) break;
      column += rle4 ? dx / 2 : dx;
      row += dy;
    } else {
      uint8_t* r = target();
      bool complete = true;
      if (rle4) {
        uint8_t data = 0;
        for (int i = 0; i < code && complete; ++i) {
          if (!(i & 1)) complete = in.Next(&data);
          if (complete) putNibble(r, (i & 1) ? data & 15 : data >> 4);
        }
        uint8_t pad;
        if (complete && ((code + 1) & 2)) in.Next(&pad);
      } else {
        for (int i = 0; i < code && complete; ++i) {
          uint8_t value;
          complete = in.Next(&value);
          if (complete && r && column + i < rowBytes) r[column + i] = value;
        }
        uint8_t pad;
        if (complete && (code & 1)) in.Next(&pad);
        column += code;
      }
      if (!complete) break;
    }
  }
}
