/*
 * Reads and writes Targa pictures. Encode writes an 18-byte header, a 256-entry blue-green-red
 * colour map for 8-bit pictures, and uncompressed rows; when a deeper picture has alpha, an alpha
 * byte is interleaved into each pixel. Decode validates the header and, in probe mode, returns
 * only the size. Otherwise it skips the ID field, loads the colour map and expands the rows
 * through a byte reader, raw or run-length encoded. A Packet carries an unfinished run-length
 * packet from one row into the next. The descriptor's bits choose the row order and a final
 * mirror.
 */
#include "image/PixImageTGA.h"

#include <cstring>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"
#include "image/PixImageRows.h"

namespace {

constexpr size_t kHeaderBytes = 18;
// A run packet of 128 pixels takes two bytes at 8 bits.
constexpr uint64_t kBestRatio = 64;

// The low two bits give the kind and bit 3 (8) marks run-length encoding; for example, 9 is an
// encoded mapped image.
enum : uint8_t { kMapped = 1, kTrueColor = 2, kGray = 3, kRle = 8 };

// The fields of the 18-byte header; header bytes 8 to 11 are not parsed.
struct TgaHeader {
  uint8_t idLength;
  uint8_t mapType;
  uint8_t imageType;
  uint16_t mapFirst;
  uint16_t mapLength;
  uint8_t mapEntryBits;
  uint16_t width;
  uint16_t height;
  uint8_t depth;
  uint8_t descriptor;
};

TgaHeader ParseHeader(const uint8_t* b) {
  return TgaHeader{b[0], b[1], b[2], PixLe16(b + 3), PixLe16(b + 5), b[7], PixLe16(b + 12), PixLe16(b + 14),
                   b[16], b[17]};
}

}  // namespace

bool PixImageTGA::Encode(ImageStream* stream) {
  if (PrecheckEncode(stream)) return false;
  const uint32_t bits = GetBpp();
  // 1- and 4-bit pictures are refused.
  if (bits < 8) {
    SetLastError("Bit depth must be 8 or 24");
    return false;
  }
  const bool alpha = bits > 8 && HasAlpha();
  uint8_t header[kHeaderBytes] = {};
  // The colour map type follows whether a palette exists, while the image type follows the depth
  // alone.
  header[1] = HasPalette() ? 1 : 0;
  header[2] = bits == 8 ? kMapped : kTrueColor;
  // Map length 256 with 24-bit entries for 8 bits; the first map index stays 0.
  PixPutLe16(header + 5, bits == 8 ? 256 : 0);
  header[7] = bits == 8 ? 24 : 0;
  PixPutLe16(header + 12, static_cast<uint32_t>(GetWidth()));
  PixPutLe16(header + 14, static_cast<uint32_t>(GetHeight()));
  // The depth field is 32 when alpha is interleaved, and the picture's depth otherwise.
  header[16] = static_cast<uint8_t>(alpha ? 32 : bits);
  bool ok = stream->Write(header, sizeof header, 1) == 1;
  if (bits == 8) {
    uint8_t map[768];
    const RGBQUAD* palette = GetPalette();
    for (int i = 0; i < 256; ++i) {
      map[3 * i] = palette[i].rgbBlue;
      map[3 * i + 1] = palette[i].rgbGreen;
      map[3 * i + 2] = palette[i].rgbRed;
    }
    ok = ok && stream->Write(map, sizeof map, 1) == 1;
  }
  const int64_t width = GetWidth();
  if (!alpha) {
    const size_t rowBytes = static_cast<size_t>(width * (bits / 8));
    // The descriptor stays 0 and rows go out in index order from 0, each width * bits / 8 bytes
    // with no padding.
    for (int64_t y = 0; ok && y < GetHeight(); ++y) ok = stream->Write(GetBits(static_cast<uint32_t>(y)), rowBytes, 1) == 1;
  } else {
    uint8_t* line = static_cast<uint8_t*>(ImageAlloc(width * 4));
    if (!line) {
      SetLastError("can't allocate memory");
      return false;
    }
    for (int64_t y = 0; ok && y < GetHeight(); ++y) {
      // The alpha plane holds width bytes per row, at the same row index as the pixels.
      PixRowWithAlpha(GetBits(static_cast<uint32_t>(y)), Alpha + y * width, line, width);
      ok = stream->Write(line, static_cast<size_t>(width * 4), 1) == 1;
    }
    ImageFree(line);
  }
  if (!ok) SetLastError("Error writing TGA");
  return ok;
}

bool PixImageTGA::Decode(ImageStream* stream) {
  if (!stream) return false;
  auto fail = [&](const char* message) {
    SetLastError(message);
    return false;
  };
  uint8_t raw[kHeaderBytes];
  if (stream->Read(raw, sizeof raw, 1) != 1) return fail("Not a TGA");
  const TgaHeader h = ParseHeader(raw);
  // Clearing bit 3 leaves the kind: type 10 gives 2, true colour.
  const uint8_t baseType = h.imageType & ~kRle;
  // Only types 1, 2, 3, 9, 10 and 11 pass.
  if (baseType < kMapped || baseType > kGray || (h.imageType & ~(kRle | 3)) != 0)
    return fail("Unknown TGA image type");
  const uint32_t depth = h.depth;
  // A colour map type other than 0 or 1 is no Targa file (probing would otherwise take many files for one).
  if (h.width == 0 || h.height == 0 || depth == 0 || h.mapLength > 256 || h.mapType > 1)
    return fail("bad TGA header");
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return fail("bad TGA header");
  if (Info.Escape == -1) {
    Header.biWidth = h.width;
    Header.biHeight = h.height;
    Info.Type = kPixTGA;
    Info.FrameCount = 1;
    return true;
  }
  // Origin 1 makes the seek relative to the current position, which skips the ID field.
  stream->Seek(h.idLength, 1);
  // Entry size follows the entry bits: 32 gives 4 bytes, 15 or 16 gives 2, and any other value
  // gives 3.
  const uint32_t mapEntryBytes = h.mapEntryBits == 32 ? 4 : (h.mapEntryBits == 15 || h.mapEntryBits == 16) ? 2 : 3;
  const uint64_t mapBytes = h.mapType ? uint64_t{h.mapLength} * mapEntryBytes : 0;
  const uint64_t described = uint64_t{h.width} * h.height * ((depth + 7) / 8);
  const bool rle = (h.imageType & kRle) != 0;
  // For example, 640 x 480 at 24 bits describes 921600 bytes plus the map bytes.
  if (!PixStreamBacks(stream, described + mapBytes, rle ? kBestRatio : 256)) return fail("corrupted TGA");
  if (!Create(h.width, h.height, depth, kPixTGA)) return fail("TGA Create failed");
  if (depth == 32 && !CreateAlpha()) return fail("TGA Create failed");
  // Any non-zero Escape at this point is a cancel request.
  if (Info.Escape) return fail("Cancelled");

  if (h.mapType) {
    uint8_t map[256 * 4];
    // got counts whole entries; at most 256 entries of up to 4 bytes fit the 1024-byte buffer.
    const size_t got = stream->Read(map, mapEntryBytes, h.mapLength);
    // Entries are stored blue, green, red (and alpha); 16-bit entries pack five bits of each.
    for (size_t i = 0; i < got && HasPalette() && i < GetColorCount(); ++i) {
      const uint8_t* e = map + i * mapEntryBytes;
      if (mapEntryBytes == 2) {
        const uint32_t w = PixLe16(e);
        // Red is bits 10-14, green bits 5-9 and blue bits 0-4, each moved to the top of a byte: w
        // = 0x7FFF gives 0xF8 for every channel.
        SetPaletteColor(static_cast<uint8_t>(i), static_cast<uint8_t>((w >> 7) & 0xF8),
                        static_cast<uint8_t>((w >> 2) & 0xF8), static_cast<uint8_t>((w & 0x1F) << 3));
      } else {
        SetPaletteColor(static_cast<uint8_t>(i), e[2], e[1], e[0]);
      }
    }
  }
  // Gray files get SetGrayPalette after the map, replacing any colours set from it.
  if (baseType == kGray) SetGrayPalette();

  const bool mirrored = (h.descriptor & 0x10) != 0;
  const bool topDown = (h.descriptor & 0x20) != 0;
  Packet packet;
  {
    PixByteReader in(stream);
    for (int64_t fileRow = 0; fileRow < h.height; ++fileRow) {
      if (Info.Escape) return fail("Cancelled");
      // The reader ends with an error only when no packet is pending and the input is exhausted
      // before a row starts.
      if (packet.left == 0 && in.AtEnd()) return fail("corrupted TGA");
      // Without bit 5, file row 0 goes to picture row 0; with it, file row 0 goes to row height -
      // 1.
      const int64_t y = topDown ? h.height - 1 - fileRow : fileRow;
      if (rle) ExpandRleLine(in, depth, y, packet);
      else ExpandRawLine(in, depth, y);
    }
  }
  // Bit 4 marks right-to-left storage, which is undone once, after all rows are in.
  if (mirrored) Mirror(false, true);
  return true;
}

// Writes one file pixel: 8 bits as an index, 15 or 16 bits expanded to three bytes, 24 bits
// copied, and 32 bits copied with the fourth byte stored in the alpha plane.
void PixImageTGA::PutPixel(const uint8_t* value, uint32_t depth, uint8_t* row, int64_t x, int64_t y) {
  switch (depth) {
    case 8: row[x] = value[0]; break;
    case 15:
    case 16: {
      const uint32_t w = PixLe16(value);
      uint8_t* p = row + 3 * x;
      // Blue comes from the low five bits: w = 0x001F gives blue 0xF8, green 0 and red 0.
      p[0] = static_cast<uint8_t>((w & 0x1F) << 3);
      p[1] = static_cast<uint8_t>((w >> 2) & 0xF8);
      p[2] = static_cast<uint8_t>((w >> 7) & 0xF8);
      break;
    }
    case 24: std::memcpy(row + 3 * x, value, 3); break;
    case 32:
      std::memcpy(row + 3 * x, value, 3);
      // The alpha plane is indexed y * width + x, one byte per pixel.
      Alpha[y * GetWidth() + x] = value[3];
      break;
    default: break;
  }
}

void PixImageTGA::ExpandRawLine(PixByteReader& in, uint32_t depth, int64_t y) {
  uint8_t* row = GetBits(static_cast<uint32_t>(y));
  const int64_t width = GetWidth();
  if (depth == 8 || depth == 24) {
    // Short data leaves the rest of the row as it was.
    in.Take(row, static_cast<size_t>(width * (depth / 8)));
    return;
  }
  const size_t bytes = (depth + 7) / 8;
  uint8_t value[4];
  for (int64_t x = 0; x < width; ++x) {
    // 15-, 16- and 32-bit rows go pixel by pixel and stop at the first short read, leaving the
    // rest of the row unchanged.
    if (in.Take(value, bytes) < bytes) return;
    PutPixel(value, depth, row, x, y);
  }
}

void PixImageTGA::ExpandRleLine(PixByteReader& in, uint32_t depth, int64_t y, Packet& packet) {
  uint8_t* row = GetBits(static_cast<uint32_t>(y));
  const int64_t width = GetWidth();
  const size_t bytes = (depth + 7) / 8;
  int64_t x = 0;
  while (x < width) {
    if (packet.left == 0) {
      uint8_t head;
      if (!in.Next(&head)) return;
      packet.run = head >= 128;
      // A head of 128 or more is a run of head - 127 copies of one value (0x80 gives 1, 0xFF gives
      // 128). A lower head is a raw packet of head + 1 values.
      packet.left = packet.run ? head - 127u : head + 1u;
      // A run whose value cannot be read is dropped, ending the row.
      if (packet.run && in.Take(packet.value, bytes) < bytes) {
        packet.left = 0;
        return;
      }
    }
    // A packet that passes the end of the row goes on in the next row.
    const int64_t count = packet.left < static_cast<uint64_t>(width - x) ? packet.left : width - x;
    if (packet.run) {
      for (int64_t i = 0; i < count; ++i) PutPixel(packet.value, depth, row, x + i, y);
    } else {
      for (int64_t i = 0; i < count; ++i) {
        if (in.Take(packet.value, bytes) < bytes) {
          packet.left = 0;
          return;
        }
        PutPixel(packet.value, depth, row, x + i, y);
      }
    }
    // Any count left over stays in the packet for the next row's call.
    packet.left -= static_cast<uint32_t>(count);
    x += count;
  }
}
