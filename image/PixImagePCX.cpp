/*
 * Writes and reads PCX pictures, and reads pages of DCX containers. Encode writes a 128-byte
 * header straight to the stream. It then packs every line into a memory stream with RunPacker,
 * appends the 256-colour palette of 8-bit pictures, and copies the whole result out in one write.
 * Decode looks for the DCX magic and seeks to the selected page's offset before ReadPicture parses
 * the header. ReadPicture unpacks the whole run-length picture into one buffer, so runs may cross
 * lines. It then spreads each line into the picture: 8-bit colour planes directly, and other
 * layouts through UnpackPixels or PlanesToPixels as one index per pixel.
 */
#include "image/PixImagePCX.h"

#include <cstring>
#include <memory>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"
#include "image/PixImageRows.h"

namespace {

// The header is 128 bytes. Offset 0 must hold kManufacturer, and kPaletteSignature is the byte
// before an 8-bit file's trailing palette.
constexpr size_t kHeaderBytes = 128;
constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kPaletteSignature = 12;
// A count byte repeats the next byte up to 63 times.
constexpr uint64_t kBestRatio = 32;

using Block = ImageBlock;

// Collects the packed bytes of the picture; the whole file is written in one piece at the end.
class RunPacker {
 public:
  // The packer writes through at once; it holds only the pending run.
  explicit RunPacker(ImageStream& out) : out_(out) {}
  void Byte(uint8_t b) { out_.PutChar(b); }

  // One value of a line packed as runs; -1 ends a line, -2 ends an odd line with its pad byte.
  void Put(int value) {
    // The pending run is flushed once the value changes. A lone byte below 0xC0 goes out as
    // itself. A lone byte of 0xC0 or more would read as a count, so it gets the prefix 0xC1.
    if (value != current_ && count_ > 0) {
      if (count_ == 1 && current_ < 0xC0) {
        Byte(static_cast<uint8_t>(current_));
      } else {
        Byte(static_cast<uint8_t>(0xC0 | count_));
        Byte(static_cast<uint8_t>(current_));
      }
      count_ = 0;
    } else if (count_ == 63) {
      Byte(0xFF);
      Byte(static_cast<uint8_t>(current_));
      count_ = 0;
    }
    // The pad byte 0 is below 0xC0, so it goes out as a literal. The end marker then becomes the
    // pending value, which StartLine drops unwritten.
    if (value == -2) Byte(0);
    current_ = value & 0xFF;
    ++count_;
  }
  // Each line starts fresh, so runs never join two lines or planes.
  void StartLine() {
    current_ = 0;
    count_ = 0;
  }
  // A whole plane row of bytes, runs of at most 63.
  void PutPlaneRow(const uint8_t* row, size_t size) {
    size_t i = 0;
    while (i < size) {
      size_t n = 1;
      while (i + n < size && n < 63 && row[i + n] == row[i]) ++n;
      // For example, four bytes of 0x20 go out as 0xC4 0x20; one 0xC5 goes out as 0xC1 0xC5.
      if (n > 1 || row[i] >= 0xC0) Byte(static_cast<uint8_t>(0xC0 | n));
      Byte(row[i]);
      i += n;
    }
  }

 private:
  ImageStream& out_;
  int current_ = 0;
  uint32_t count_ = 0;
};

}  // namespace

// ---- Encoding ----

bool PixImagePCX::Encode(ImageStream* stream) {
  if (PrecheckEncode(stream)) return false;
  const uint32_t bits = GetBpp();
  const int64_t width = GetWidth();
  const int64_t height = GetHeight();
  uint8_t header[kHeaderBytes] = {};
  header[0] = kManufacturer;
  // Byte 1 is the version (5) and byte 2 the run-length encoding (1). ReadPicture refuses any
  // other encoding.
  header[1] = 5;
  header[2] = 1;
  uint32_t planes;
  uint32_t bytesPerLine;
  const RGBQUAD* palette = GetPalette();
  bool invert = false;
  if (bits >= 8) {
    header[3] = 8;
    planes = HasPalette() ? 1 : HasAlpha() ? 4 : 3;
    bytesPerLine = static_cast<uint32_t>(width);
  } else {
    header[3] = 1;
    // Pictures below 8 bits become four 1-bit planes (16 colours) or one bilevel plane.
    planes = GetColorCount() == 16 ? 4 : 1;
    bytesPerLine = static_cast<uint32_t>((width + 7) / 8);
    if (planes == 1) {
      // Single-plane bilevel files are black on white: a light-on-dark palette writes inverted indexes.
      invert = CompareLuminance(&palette[0], &palette[1]) > 0;
      // Entry 0 of the header palette stays black and entry 1 becomes white, the same fixed pair
      // ReadPicture uses for bilevel files.
      std::memset(header + 16 + 3, 255, 3);
    } else {
      for (int i = 0; i < 16; ++i) {
        header[16 + 3 * i] = palette[i].rgbRed;
        header[17 + 3 * i] = palette[i].rgbGreen;
        header[18 + 3 * i] = palette[i].rgbBlue;
      }
    }
  }
  // Line lengths are kept even. An 8-bit line of width 5 becomes 6 bytes, and a 1-bit line of
  // width 5 becomes 2 bytes.
  bytesPerLine += bytesPerLine & 1;
  // The window minimums at offsets 4 and 6 stay zero. Width 640 is stored as 639, and
  // ReadPicture's 639 − 0 + 1 gives 640 back.
  PixPutLe16(header + 8, static_cast<uint32_t>(width - 1));
  PixPutLe16(header + 10, static_cast<uint32_t>(height - 1));
  PixPutLe16(header + 12, static_cast<uint32_t>(GetXDpi()));
  PixPutLe16(header + 14, static_cast<uint32_t>(GetYDpi()));
  header[65] = static_cast<uint8_t>(planes);
  PixPutLe16(header + 66, bytesPerLine);
  // The palette-information field is 0 for palette pictures and 1 otherwise.
  PixPutLe16(header + 68, HasPalette() ? 0 : 1);
  if (stream->Write(header, sizeof header, 1) != 1) {
    SetLastError("cannot write PCX header");
    return false;
  }

  ImageMemoryStream data;
  // The first bytesPerLine bytes hold one packed plane; the index of each pixel follows them.
  Block line(static_cast<uint8_t*>(ImageAlloc(static_cast<int64_t>(bytesPerLine) + width + 8)));
  if (!data.Open() || !line) {
    SetLastError("can't allocate memory");
    return false;
  }
  RunPacker packer(data);
  // For odd widths the 8-bit lines are one byte short of the even bytesPerLine; -2 adds that pad
  // byte.
  const int end = (width & 1) ? -2 : -1;
  // The picture is stored bottom-up, so y = height − 1 is the first line in the file.
  for (int64_t y = height - 1; y >= 0; --y) {
    const uint8_t* row = GetBits(static_cast<uint32_t>(y));
    if (bits == 24) {
      for (uint32_t p = 0; p < planes; ++p) {
        packer.StartLine();
        if (p < 3) {
          // Pixels are B, G, R, so plane 0 takes byte 2 (red) and plane 2 takes byte 0 (blue). A
          // fourth plane carries alpha.
          const uint8_t* channel = row + (2 - p);
          for (int64_t x = 0; x < width; ++x) packer.Put(channel[3 * x]);
        } else {
          // The alpha plane has the same bottom-up rows as the pixels, width bytes each.
          const uint8_t* a = Alpha + y * width;
          for (int64_t x = 0; x < width; ++x) packer.Put(a[x]);
        }
        packer.Put(end);
      }
    } else if (bits == 8) {
      packer.StartLine();
      for (int64_t x = 0; x < width; ++x) packer.Put(row[x]);
      packer.Put(end);
    } else {
      uint8_t* indexes = line.get() + bytesPerLine;
      for (int64_t x = 0; x < width; ++x) {
        const uint8_t index = PixRowIndex(row, bits, x);
        indexes[x] = invert ? static_cast<uint8_t>(1 - index) : index;
      }
      for (uint32_t p = 0; p < planes; ++p) {
        std::memset(line.get(), 0, bytesPerLine);
        for (int64_t x = 0; x < width; ++x) {
          // Bit p of each index goes to plane p, first pixel in the high bit. Pixel 9 sets mask
          // 0x40 of byte 1.
          if ((indexes[x] >> p) & 1) line[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
        packer.PutPlaneRow(line.get(), bytesPerLine);
      }
    }
  }
  // ReadPicture expects these 769 bytes straight after the packed data of an 8-bit single-plane
  // file.
  if (bits == 8) {
    uint8_t map[1 + 768];
    map[0] = kPaletteSignature;
    for (int i = 0; i < 256; ++i) {
      map[1 + 3 * i] = palette[i].rgbRed;
      map[2 + 3 * i] = palette[i].rgbGreen;
      map[3 + 3 * i] = palette[i].rgbBlue;
    }
    data.Write(map, sizeof map, 1);
  }
  const uint8_t* bytes = data.GetBuffer(false);
  if (!bytes || stream->Write(bytes, static_cast<size_t>(data.Size()), 1) != 1) {
    SetLastError("Error writing PCX");
    return false;
  }
  return true;
}

// ---- Decoding ----

bool PixImagePCX::UnpackPixels(uint8_t* pixels, const uint8_t* data, uint32_t bytesPerLine, uint32_t planes,
                               uint32_t bits) {
  // Pixels go out in order, high bits first, so a 4-bit byte 0x3A gives 3 then 10. Depths other
  // than 1, 2, 4 and 8 leave pixels untouched.
  if (planes != 1) return false;
  switch (bits) {
    case 8: std::memcpy(pixels, data, bytesPerLine); break;
    case 4:
      for (uint32_t i = 0; i < bytesPerLine; ++i) {
        pixels[2 * i] = data[i] >> 4;
        pixels[2 * i + 1] = data[i] & 15;
      }
      break;
    case 2:
      for (uint32_t i = 0; i < bytesPerLine; ++i) {
        for (int k = 0; k < 4; ++k) pixels[4 * i + k] = (data[i] >> (6 - 2 * k)) & 3;
      }
      break;
    case 1:
      for (uint32_t i = 0; i < bytesPerLine; ++i) {
        for (int k = 0; k < 8; ++k) pixels[8 * i + k] = (data[i] >> (7 - k)) & 1;
      }
      break;
    default: break;
  }
  return true;
}

bool PixImagePCX::PlanesToPixels(uint8_t* pixels, const uint8_t* data, uint32_t bytesPerLine, uint32_t planes,
                                 uint32_t bits) {
  // Plane p gives bit p. A pixel set in planes 0 and 2 gets index 5.
  if (planes > 4 || bits != 1) return false;
  // Clearing first matters because indexes are built only by setting bits.
  std::memset(pixels, 0, static_cast<size_t>(bytesPerLine) * 8);
  for (uint32_t p = 0; p < planes; ++p) {
    const uint8_t* plane = data + static_cast<size_t>(p) * bytesPerLine;
    for (uint32_t i = 0; i < bytesPerLine; ++i) {
      const uint8_t b = plane[i];
      if (!b) continue;
      for (int k = 0; k < 8; ++k) {
        if (b & (0x80 >> k)) pixels[8 * i + k] |= static_cast<uint8_t>(1 << p);
      }
    }
  }
  return true;
}

bool PixImagePCX::Decode(ImageStream* stream) {
  if (!stream) return false;
  const int64_t start = stream->Tell();
  uint8_t magic[4];
  const char* message = nullptr;
  uint32_t type = kPixPCX;
  if (stream->Read(magic, 4, 1) != 1) {
    message = "Can't read PCX image";
  } else if (PixLe32(magic) == kDcxMagic) {
    type = kPixDCX;
    uint8_t table[kDcxMaxPages * 4];
    const size_t got = stream->Read(table, 4, kDcxMaxPages);
    uint32_t pages = 0;
    while (pages < got && PixLe32(table + 4 * pages) != 0) ++pages;
    Info.FrameCount = static_cast<int32_t>(pages);
    if (got == 0) {
      message = "Can't read DCX image";
    } else {
      const int64_t size = stream->Size();
      const int32_t frame = Info.Frame;
      // When the stream size is known, an offset that does not fall inside the data after start is
      // refused.
      if (frame < 0 || static_cast<uint32_t>(frame) >= pages ||
          (size >= 0 && PixLe32(table + 4 * frame) >= static_cast<uint64_t>(size - start)))
        message = "Can't read DCX image";
      else
        stream->Seek(start + PixLe32(table + 4 * frame), 0);
    }
  } else {
    // A plain PCX file is read from its start, magic bytes included, as the header's first bytes.
    stream->Seek(start, 0);
    Info.FrameCount = 1;
  }
  if (!message) message = ReadPicture(stream, type);
  if (!message) return true;
  SetLastError(message);
  return false;
}

const char* PixImagePCX::ReadPicture(ImageStream* stream, uint32_t type) {
  uint8_t h[kHeaderBytes];
  if (stream->Read(h, sizeof h, 1) != 1) return "Can't read PCX image";
  if (h[0] != kManufacturer) return "Error: Not a PCX file";
  if (h[2] != 1) return "PCX file has unknown encoding scheme";
  // Size comes from the window: (max − min + 1) on each axis. Min values larger than max give a
  // width or height of zero or less, which is refused below, except in a dimensions-only read.
  const int64_t width = int64_t{PixLe16(h + 8)} - PixLe16(h + 4) + 1;
  const int64_t height = int64_t{PixLe16(h + 10)} - PixLe16(h + 6) + 1;
  const uint32_t bits = h[3];
  const uint32_t planes = h[65];
  const uint32_t bytesPerLine = PixLe16(h + 66);
  Info.XDpi = PixLe16(h + 12);
  Info.YDpi = PixLe16(h + 14);
  // When only dimensions are asked for, they are reported before the planes or sizes are checked.
  if (Info.Escape == -1) {
    Header.biWidth = static_cast<int32_t>(width);
    Header.biHeight = static_cast<int32_t>(height);
    Info.Type = type;
    return nullptr;
  }
  if (planes > 4) return "Can't handle image with more than 4 planes";
  if (width <= 0 || height <= 0 || bytesPerLine == 0 || planes == 0) return "Error: Not a PCX file";
  const uint64_t lineBytes = uint64_t{planes} * bytesPerLine;
  const uint64_t total = lineBytes * static_cast<uint64_t>(height);
  // total is the size of the unpacked picture: 3 planes × 640 bytes × 480 lines is 921600. It is
  // checked against what the stream can hold at kBestRatio before anything is allocated.
  if (!PixStreamBacks(stream, total, kBestRatio)) return "corrupted PCX";
  // Three or four 8-bit planes give 24 bits. Two to four 1-bit planes give a 4-bit picture.
  // Anything else keeps the file's bits per pixel.
  const uint32_t depth = (planes >= 3 && bits == 8) ? 24 : (planes >= 2 && bits == 1) ? 4 : bits;
  if (!Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), depth, kPixPCX)) return "";
  // The fourth of four 8-bit planes is copied into the alpha plane below.
  if (planes == 4 && bits == 8 && !CreateAlpha()) return "";
  if (Info.Escape) return "Cancelled";

  // The whole packed picture first; the palette of 8-bit files follows it.
  Block data(static_cast<uint8_t*>(ImageAlloc(static_cast<int64_t>(total))));
  // The buffer holds bytesPerLine × 8 pixel entries, which UnpackPixels and PlanesToPixels may
  // fill, and more entries than the width.
  Block pixels(static_cast<uint8_t*>(ImageAllocZeroed(static_cast<int64_t>(bytesPerLine) * 8 + width + 8)));
  if (!data || !pixels) return "can't allocate memory";
  {
    PixByteReader in(stream);
    uint64_t filled = 0;
    while (filled < total) {
      uint8_t code;
      if (!in.Next(&code)) return "corrupted PCX";
      // A byte below 0xC0 is one literal byte. A higher byte gives a repeat count in its low 6
      // bits for the next byte; 0xC0 repeats it zero times.
      if (code < 0xC0) {
        data[filled++] = code;
        continue;
      }
      const uint32_t count = code & 0x3F;
      // The whole picture is unpacked at once, so a run may continue into the next line or plane
      // but never past the end of the picture.
      if (count > total - filled) return "repeat count spans end of image";
      uint8_t value;
      if (!in.Next(&value)) return "corrupted PCX";
      std::memset(data.get() + filled, value, count);
      filled += count;
    }
  }

  uint8_t map[768];
  std::memset(map, 0, sizeof map);
  // Every palette starts from the 16 colours in the header; the rest stay black.
  std::memcpy(map, h + 16, 48);
  if (bits == 8 && planes == 1) {
    // The 769 palette bytes follow the packed data. An 8-bit file without the signature byte is
    // refused.
    if (stream->GetChar() != kPaletteSignature) return "bad color map signature";
    stream->Read(map, 1, sizeof map);
  } else if (bits == 1 && planes == 1) {
    // Bilevel files get fixed black and white, whatever their header palette holds.
    std::memset(map, 0, 3);
    std::memset(map + 3, 255, 3);
  }
  if (HasPalette()) SetPalette(map, GetColorCount());

  // usable keeps copies inside both the picture row and the file line when one is shorter than the
  // other.
  const uint32_t usable = static_cast<uint64_t>(width) < bytesPerLine ? static_cast<uint32_t>(width) : bytesPerLine;
  for (int64_t line = 0; line < height; ++line) {
    if (Info.Escape) return "Cancelled";
    const uint8_t* source = data.get() + static_cast<uint64_t>(line) * lineBytes;
    uint8_t* row = GetBits(static_cast<uint32_t>(height - 1 - line));
    if (bits == 8 && planes >= 3) {
      // A line shorter than the picture leaves the rest of the row black.
      for (uint32_t x = 0; x < usable; ++x) {
        // Plane 0 is red, so its byte lands at offset 2 of the B, G, R pixel.
        row[3 * x] = source[2 * bytesPerLine + x];
        row[3 * x + 1] = source[bytesPerLine + x];
        row[3 * x + 2] = source[x];
      }
      if (planes == 4) {
        uint8_t* a = Alpha + (height - 1 - line) * width;
        std::memcpy(a, source + 3 * bytesPerLine, usable);
      }
      continue;
    }
    // Single-plane lines are unpacked by bit depth. Two or more planes must be 1-bit planes, which
    // are merged into indexes.
    if (planes == 1) {
      if (!UnpackPixels(pixels.get(), source, bytesPerLine, planes, bits))
        return "PCX_UnpackPixels: Can't handle packed pixels with more than 1 plane";
    } else if (!PlanesToPixels(pixels.get(), source, bytesPerLine, planes, bits)) {
      return "PCX_PlanesToPixels: more than 4 planes or more than 1 bit per pixel";
    }
    const uint32_t rowBits = GetBpp();
    if (rowBits == 8) {
      std::memcpy(row, pixels.get(), static_cast<size_t>(width));
    } else {
      // Depths below 8 are packed back into the row one index at a time.
      for (int64_t x = 0; x < width; ++x) PixRowSetIndex(row, rowBits, x, pixels[x]);
    }
  }
  return nullptr;
}
