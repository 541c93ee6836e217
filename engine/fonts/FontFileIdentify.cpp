/*
 * Classifies a font program from its first bytes through a probe reader. Type 1 text and PFB
 * headers are tried first, then the sfnt tag (TrueType, collections, OpenType with CFF), then a
 * bare CFF header at byte 0 or 1. For CFF data, whether bare or found through an OpenType table
 * directory, CheckCff walks the header, the Name INDEX and the Top DICT INDEX offsets to reach the
 * first Top DICT. It tells CID-keyed fonts from 8-bit ones by whether the ROS operator follows
 * three operands. Positions are kept as 64-bit values and checked against the int range before
 * they reach the reader.
 */
#include "engine/fonts/FontFileIdentify.h"

#include <cstdint>
#include <memory>

namespace {

constexpr char kType1Header[] = "%!PS-AdobeFont-1";
constexpr char kType1HeaderShort[] = "%!FontType1";

// Whether the CFF data at p is CID-keyed: its Top DICT opens with three integers and the ROS operator.
FontFileFormat CheckCff(FontFileProbeReader* r, int64_t p) {
  // The cap leaves room for the few header bytes added below before positions are narrowed to int.
  if (p < 0 || p > 0x7FFFFFF0) return FontFileFormat::kUnknown;
  int pos = static_cast<int>(p);
  if (r->GetByte(pos) != 1 || r->GetByte(pos + 1) != 0) return FontFileFormat::kUnknown;
  // The Name INDEX starts headerSize bytes after the header's start; an unreadable byte gives -1,
  // which the check below rejects.
  int headerSize = r->GetByte(pos + 2);
  int offSize = r->GetByte(pos + 3);
  if (headerSize < 0 || offSize < 1 || offSize > 4) return FontFileFormat::kUnknown;

  // Name INDEX: only its extent matters.
  int64_t nameIndex = p + headerSize;
  int count = 0;
  if (nameIndex > 0x7FFFFFFF || !r->GetU16BE(static_cast<int>(nameIndex), &count)) return FontFileFormat::kUnknown;
  int64_t topIndex = nameIndex + 2;
  // An INDEX with count 0 is only its two count bytes. Otherwise it holds count, an offSize byte,
  // count + 1 offsets and the data, and the last offset (counted from 1) ends the data.
  if (count != 0) {
    int nameOffSize = r->GetByte(static_cast<int>(nameIndex + 2));
    if (nameOffSize < 1 || nameOffSize > 4) return FontFileFormat::kUnknown;
    int64_t lastPos = nameIndex + 3 + static_cast<int64_t>(count) * nameOffSize;
    unsigned last = 0;
    if (lastPos > 0x7FFFFFFF || !r->GetUVarBE(static_cast<int>(lastPos), nameOffSize, &last) || last > 0x7FFFFFFF)
      return FontFileFormat::kUnknown;
    // Example: count 1, offSize 1, offsets 1 and 5 (a 4-byte name) give nameIndex + 2 + 2 + 5 =
    // nameIndex + 9, which is 2 count bytes, 1 offSize byte, 2 offsets and 4 data bytes.
    topIndex = nameIndex + 2 + static_cast<int64_t>(count + 1) * nameOffSize + last;
  }

  // Top DICT INDEX: the first entry.
  int topCount = 0;
  if (topIndex > 0x7FFFFFFF || !r->GetU16BE(static_cast<int>(topIndex), &topCount) || topCount < 1)
    return FontFileFormat::kUnknown;
  int topOffSize = r->GetByte(static_cast<int>(topIndex + 2));
  if (topOffSize < 1 || topOffSize > 4) return FontFileFormat::kUnknown;
  unsigned off0 = 0, off1 = 0;
  int64_t offPos = topIndex + 3;
  if (offPos + topOffSize > 0x7FFFFFFF || !r->GetUVarBE(static_cast<int>(offPos), topOffSize, &off0) ||
      !r->GetUVarBE(static_cast<int>(offPos + topOffSize), topOffSize, &off1) || off0 > 0x7FFFFFFF ||
      off1 > 0x7FFFFFFF || off0 > off1)
    return FontFileFormat::kUnknown;
  // base is the byte before the first data byte, so an offset of 1 points at the first byte of the
  // entry.
  int64_t base = topIndex + 2 + static_cast<int64_t>(topCount + 1) * topOffSize;
  int64_t start = base + off0, end = base + off1;
  if (start < 0 || end < start || end > 0x7FFFFFFF) return FontFileFormat::kUnknown;

  int64_t q = start;
  // DICT operand encoding: 28 starts a 3-byte integer, 29 a 5-byte integer, 32 to 246 a 1-byte
  // integer and 247 to 254 a 2-byte integer. Anything else ends the scan.
  for (int operand = 0; operand < 3; ++operand) {
    // A Top DICT that ends before three operands cannot open with ROS, so the font counts as
    // 8-bit.
    if (q >= end) return FontFileFormat::kCff8Bit;
    int b = r->GetByte(static_cast<int>(q));
    if (b == 28) {
      q += 3;
    } else if (b == 29) {
      q += 5;
    } else if (b >= 32 && b <= 246) {
      q += 1;
    } else if (b >= 247 && b <= 254) {
      q += 2;
    } else {
      return FontFileFormat::kCff8Bit;  // an operator, a real number, a reserved byte or nothing readable
    }
  }
  // ROS is the two-byte operator 12 30, the same one as FontFileCff::kOperatorRos.
  if (q + 2 <= end && r->GetByte(static_cast<int>(q)) == 12 && r->GetByte(static_cast<int>(q) + 1) == 30)
    return FontFileFormat::kCffCid;
  return FontFileFormat::kCff8Bit;
}

// An OpenType font with CFF outlines whose table directory is at dir: the kind of its CFF table.
FontFileFormat CheckOpenTypeCff(FontFileProbeReader* r, int64_t dir) {
  int tables = 0;
  // numTables sits at dir + 4, and the 16-byte table records start at dir + 12 with the tag first
  // and the offset at + 8.
  if (dir < 0 || dir > 0x7FFFFFF0 || !r->GetU16BE(static_cast<int>(dir + 4), &tables) || tables <= 0)
    return FontFileFormat::kUnknown;
  for (int i = 0; i < tables; ++i) {
    int64_t entry = dir + 12 + 16 * static_cast<int64_t>(i);
    if (entry > 0x7FFFFFF0) return FontFileFormat::kUnknown;
    if (!r->Compare(static_cast<int>(entry), "CFF ")) continue;
    unsigned offset = 0;
    if (!r->GetU32BE(static_cast<int>(entry + 8), &offset) || offset >= 0x7FFFFFFF) return FontFileFormat::kUnknown;
    // Only the first CFF table is looked at. A failure inside it gives kUnknown rather than
    // falling back to another kind.
    switch (CheckCff(r, offset)) {
      case FontFileFormat::kCff8Bit:
        return FontFileFormat::kOpenTypeCff8Bit;
      case FontFileFormat::kCffCid:
        return FontFileFormat::kOpenTypeCffCid;
      default:
        return FontFileFormat::kUnknown;
    }
  }
  return FontFileFormat::kUnknown;
}

}  // namespace

FontFileFormat IdentifyFontProbe(FontFileProbeReader* r) {
  if (r->Compare(0, kType1Header) || r->Compare(0, kType1HeaderShort)) return FontFileFormat::kType1Pfa;

  int b0 = r->GetByte(0), b1 = r->GetByte(1);
  // A PFB segment starts with 0x80 and type 1, followed by a 4-byte little-endian length and then
  // the text at byte 6. The length must be at least as long as the header it is said to hold.
  if (b0 == 0x80 && b1 == 1) {
    unsigned segment = 0;
    if (r->GetU32LE(2, &segment) &&
        ((segment > 15 && r->Compare(6, kType1Header)) || (segment > 10 && r->Compare(6, kType1HeaderShort))))
      return FontFileFormat::kType1Pfb;
  }

  unsigned tag = 0;
  bool haveTag = r->GetU32BE(0, &tag);
  // Both the 1.0 version tag and the true tag count as TrueType.
  if (haveTag && (tag == 0x00010000u || tag == 0x74727565u /* true */)) return FontFileFormat::kTrueType;
  if (haveTag && tag == 0x74746366u /* ttcf */) {
    // A collection takes the flavour of its first face: CFF-outline faces are OpenType CFF, not TrueType.
    unsigned face = 0, flavour = 0;
    // The offset of the first face's directory is at byte 12 of the collection header.
    if (r->GetU32BE(12, &face) && face < 0x7FFFFFFF && r->GetU32BE(static_cast<int>(face), &flavour) &&
        flavour == 0x4F54544Fu /* OTTO */)
      return CheckOpenTypeCff(r, face);
    return FontFileFormat::kTrueTypeCollection;
  }
  if (haveTag && tag == 0x4F54544Fu) return CheckOpenTypeCff(r, 0);

  if (b0 == 1 && b1 == 0) return CheckCff(r, 0);
  // A CFF header is also accepted one byte in, when byte 1 is 1 and byte 2 is 0.
  if (b1 == 1 && r->GetByte(2) == 0) return CheckCff(r, 1);
  return FontFileFormat::kUnknown;
}

// kError comes only from a file that does not open. The stream forms never return it.
FontFileFormat IdentifyFontFile(const char* path) {
  std::unique_ptr<FontFileProbeFileReader> reader(FontFileProbeFileReader::Open(path));
  if (!reader) return FontFileFormat::kError;
  return IdentifyFontProbe(reader.get());
}

FontFileFormat IdentifyFontStream(FontFileProbeStreamReader::ByteCallback callback, void* data) {
  std::unique_ptr<FontFileProbeStreamReader> reader(FontFileProbeStreamReader::Make(callback, data));
  return IdentifyFontProbe(reader.get());
}

FontFileFormat IdentifyFontStream(PdfStream* stream) {
  std::unique_ptr<FontFileProbeStreamReader> reader(FontFileProbeStreamReader::MakeForPdfStream(stream));
  return IdentifyFontProbe(reader.get());
}
