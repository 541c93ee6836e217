/*
 * Decodes JPXDecode data on Reset: the whole wrapped stream is read into input_, taken as a bare
 * codestream when its first byte is 0xFF, else walked as JP2 boxes that record the image header,
 * colour, palette and component map, and then PdfJpxCodestream::Decode fills one plane per tile
 * component. ChooseChannels then fixes which component or palette column each output channel
 * carries and at what depth. NextRow builds each row by walking the tiles across, sampling each
 * plane through its subsampling and packing the samples at their delivered depths.
 * GetImageParameters reads the input separately, looks only at boxes and the main header, and
 * frees the input again.
 */
#include "engine/streams/PdfJpxDecoder.h"

#include <algorithm>
#include <cstring>

#include "engine/document/ReportError.h"

namespace {

constexpr uint32_t kBoxJp2Header = 0x6A703268;
constexpr uint32_t kBoxImageHeader = 0x69686472;
constexpr uint32_t kBoxBitsPerComponent = 0x62706363;
constexpr uint32_t kBoxColour = 0x636F6C72;
constexpr uint32_t kBoxCodestream = 0x6A703263;
constexpr uint32_t kBoxPalette = 0x70636C72;
constexpr uint32_t kBoxComponentMap = 0x636D6170;
// Superboxes nest only a level or two in real files.
constexpr int kMaxBoxDepth = 8;

// Big-endian 32-bit read; p must have four bytes.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A box at data[pos, end): its type, where its contents start and end. False when the header is damaged.
bool BoxAt(const uint8_t* data, int64_t pos, int64_t end, uint32_t* type, int64_t* start, int64_t* stop) {
  // The header is a 32-bit length then a 32-bit type. Example: lbox 20 at pos 100 gives start 108
  // and stop 120.
  if (end - pos < 8) return false;
  const uint32_t lbox = Be32(data + pos);
  *type = Be32(data + pos + 4);
  // Extended length in the next 8 bytes; only a zero high word is accepted, so such a box stays
  // under 4 GiB.
  if (lbox == 1) {
    if (end - pos < 16 || Be32(data + pos + 8) != 0) return false;
    const uint32_t low = Be32(data + pos + 12);
    // A length below 16 could not hold its own header.
    if (low < 16) return false;
    *start = pos + 16;
    *stop = pos + low;
  } else if (lbox == 0) {
    *start = pos + 8;
    *stop = end;
  } else {
    // Lengths 2 to 7 are shorter than the 8-byte header.
    if (lbox < 8) return false;
    *start = pos + 8;
    *stop = pos + lbox;
  }
  // A box running past end fails; ReadBoxes treats that as damage.
  return *stop <= end;
}

// Enumerated colour spaces a colour box may name; any other makes ReadColourBox, and so Reset's
// box walk, fail.
bool AcceptedSpace(uint32_t e) {
  switch (e) {
    case 0: case 1: case 3: case 4: case 9: case 11: case 12: case 13: case 14: case 16: case 17: case 18:
    case 20: case 21: case 22: case 23: case 24:
      return true;
    default:
      return false;
  }
}

// Only these spaces give GetImageParameters a colour mode; kNone makes it ignore the box.
PdfStreamColorMode ModeOfSpace(uint32_t e) {
  switch (e) {
    case 0: case 17:
      return PdfStreamColorMode::kDeviceGray;
    case 12:
      return PdfStreamColorMode::kDeviceCmyk;
    case 16: case 20: case 21:
      return PdfStreamColorMode::kDeviceRgb;
    default:
      return PdfStreamColorMode::kNone;
  }
}

// The codestream's component count decides the mode; other counts keep the fallback from the
// boxes.
PdfStreamColorMode ModeOfCount(int n, PdfStreamColorMode fallback) {
  return n == 1 ? PdfStreamColorMode::kDeviceGray
         : n == 3 ? PdfStreamColorMode::kDeviceRgb
         : n == 4 ? PdfStreamColorMode::kDeviceCmyk
                  : fallback;
}

}  // namespace

PdfJpxDecoder::PdfJpxDecoder(PdfStream* wrapped) : PdfRowDecoder(wrapped) {}

PdfJpxDecoder::~PdfJpxDecoder() {
  FreeAll();
  DeleteWrapped();
}

// Swapping with empty vectors releases the storage, which clear would keep. codestream_ points
// into input_, so both go together; ok_ false makes NextRow and the size getters report nothing.
void PdfJpxDecoder::FreeAll() {
  JpxVector<uint8_t>().swap(input_);
  JpxVector<uint8_t>().swap(rowBuffer_);
  JpxVector<PdfJpxCodestream::Plane>().swap(image_.planes);
  JpxVector<PdfJpxCodestream::Component>().swap(image_.components);
  codestream_ = nullptr;
  codestreamLength_ = 0;
  ok_ = false;
  ClearRow();
}

void PdfJpxDecoder::Close() {
  FreeAll();
  wrapped_->Close();
}

// The wrapped stream is reset first, so each call reads from the start.
void PdfJpxDecoder::ReadInput() {
  input_.clear();
  wrapped_->Reset();
  uint8_t chunk[16384];
  for (;;) {
    const int n = wrapped_->ReadBlock(chunk, sizeof chunk);
    if (n <= 0) break;
    // The total is kept within JpxAllocator's INT32_MAX element limit.
    if (input_.size() + static_cast<size_t>(n) > static_cast<size_t>(INT32_MAX)) throw AllocException();
    input_.insert(input_.end(), chunk, chunk + n);
  }
}

// Byte 0 is the method, byte 1 a signed precedence; only method 1 is recorded and other methods
// are accepted unread.
bool PdfJpxDecoder::ReadColourBox(int64_t start, int64_t length) {
  if (length < 3) return false;
  const uint8_t* p = input_.data() + start;
  const int method = p[0];
  const int precedence = static_cast<int8_t>(p[1]);
  if (method != 1) return true;
  if (length < 7) return false;
  const uint32_t space = Be32(p + 3);
  if (!AcceptedSpace(space)) return false;
  // Space 14 needs a box of exactly 7 or 35 bytes.
  if (space == 14 && length != 7 && length != 35) return false;
  // The first box, or one of strictly higher precedence, wins; an equal precedence keeps the
  // earlier one.
  if (!colour_.present || precedence > colour_.precedence) {
    colour_.present = true;
    colour_.method = method;
    colour_.precedence = precedence;
    colour_.enumeratedSpace = static_cast<int>(space);
  }
  return true;
}

// Entry count (16-bit), column count, then per column a byte whose low 7 bits are depth minus one,
// then the values with each column rounded up to whole bytes. Example: 256 entries, 3 columns of 8
// bits need 3 + 3 + 256 × 3 = 774 bytes.
bool PdfJpxDecoder::ReadPaletteBox(int64_t start, int64_t length) {
  const uint8_t* p = input_.data() + start;
  if (length < 3) return false;
  const int entries = (p[0] << 8) | p[1], columns = p[2];
  if (entries < 1 || entries > 1024 || columns < 1 || length < 3 + columns) return false;
  palette_.entries = entries;
  palette_.columns = columns;
  palette_.columnBits.assign(columns, 0);
  int64_t need = 3 + columns;
  for (int c = 0; c < columns; ++c) {
    palette_.columnBits[c] = (p[3 + c] & 0x7F) + 1;
    // At most 16 bits, so each value is one or two bytes.
    if (palette_.columnBits[c] > 16) return false;
    need += int64_t{entries} * ((palette_.columnBits[c] + 7) >> 3);
  }
  if (length < need) return false;
  palette_.values.assign(static_cast<size_t>(entries) * columns, 0);
  const uint8_t* q = p + 3 + columns;
  for (int e = 0; e < entries; ++e) {
    for (int c = 0; c < columns; ++c) {
      const int bytes = (palette_.columnBits[c] + 7) >> 3;
      int32_t v = 0;
      // Bytes are joined most significant first, never sign-extended.
      for (int b = 0; b < bytes; ++b) v = (v << 8) | *q++;
      palette_.values[static_cast<size_t>(e) * columns + c] = v;
    }
  }
  return true;
}

// Four-byte records: 16-bit component, mapping type, column; type 1 selects a palette column, any
// other gives -1 (the component itself). A trailing partial record is ignored, and a later box
// replaces an earlier one.
bool PdfJpxDecoder::ReadComponentMapBox(int64_t start, int64_t length) {
  const uint8_t* p = input_.data() + start;
  componentMap_.clear();
  for (int64_t i = 0; i + 4 <= length; i += 4) {
    const int component = (p[i] << 8) | p[i + 1];
    componentMap_.push_back({component, p[i + 2] == 1 ? p[i + 3] : -1});
  }
  return true;
}

bool PdfJpxDecoder::ChooseChannels() {
  const int count = static_cast<int>(image_.components.size());
  channels_.clear();
  // The palette is used only when the PDF colour space asks for more components than the
  // codestream has. Example: one component, limit 3, three map entries to columns 0 to 2 give
  // three channels at the palette's depths.
  const bool throughPalette = palette_.entries > 0 && !componentMap_.empty() && componentLimit_ > count;
  if (throughPalette) {
    for (const Mapping& m : componentMap_) {
      // A column of -1 passes; a column beyond the palette fails the whole choice.
      if (m.component >= count || m.column >= palette_.columns) return false;
      const int precision = m.column >= 0 ? palette_.columnBits[m.column] : image_.components[m.component].precision;
      channels_.push_back({m.component, m.column, DeliveredBits(precision), precision});
    }
  } else {
    // Otherwise the first componentLimit_ components when that is smaller than the count, else all
    // of them.
    const int n = componentLimit_ > 0 && componentLimit_ < count ? componentLimit_ : count;
    for (int c = 0; c < n; ++c) {
      const int precision = image_.components[c].precision;
      channels_.push_back({c, -1, DeliveredBits(precision), precision});
    }
  }
  delivered_ = static_cast<int>(channels_.size());
  return delivered_ > 0;
}

// Recursion into the JP2 header is bounded by kMaxBoxDepth.
bool PdfJpxDecoder::ReadBoxes(int64_t pos, int64_t end, int depth) {
  if (depth > kMaxBoxDepth) return false;
  const uint8_t* data = input_.data();
  while (pos < end) {
    uint32_t type;
    int64_t start, stop;
    if (!BoxAt(data, pos, end, &type, &start, &stop)) {
      // A header that cannot be read ends the boxes; one that runs past the data is damage.
      return end - pos < 8;
    }
    const int64_t length = stop - start;
    switch (type) {
      case kBoxJp2Header:
        if (!ReadBoxes(start, stop, depth + 1)) return false;
        break;
      case kBoxImageHeader:
        // The image header needs 14 bytes and 7 in byte 11; bytes 8 and 9 give the component count
        // checked against the codestream after decoding.
        if (length < 14 || data[start + 11] != 7) return false;
        haveImageHeader_ = true;
        headerComponents_ = (data[start + 8] << 8) | data[start + 9];
        break;
      case kBoxBitsPerComponent:
        // Must follow the image header with one byte per component; its contents are not kept.
        if (!haveImageHeader_ || length != headerComponents_) return false;
        break;
      case kBoxColour:
        if (!ReadColourBox(start, length)) return false;
        break;
      case kBoxPalette:
        if (!ReadPaletteBox(start, length)) return false;
        break;
      case kBoxComponentMap:
        if (!ReadComponentMapBox(start, length)) return false;
        break;
      case kBoxCodestream:
        // Only the first codestream box is used; boxes after it are still walked.
        if (!codestream_) {
          // A missing header or colour box is reported but does not stop decoding.
          if (!haveImageHeader_ || !colour_.present) ReportError(-1, -1, "JPX image without image header or colour");
          codestream_ = data + start;
          codestreamLength_ = length;
        }
        break;
      default:
        break;
    }
    pos = stop;
  }
  return true;
}

void PdfJpxDecoder::Reset() {
  FreeAll();
  haveImageHeader_ = false;
  headerComponents_ = 0;
  colour_ = {};
  palette_ = {};
  componentMap_.clear();
  outY_ = 0;
  ReadInput();
  const int64_t n = static_cast<int64_t>(input_.size());
  // Empty input leaves ok_ false, so no rows come.
  if (n == 0) return;
  bool ok;
  if (input_[0] == 0xFF) {
    codestream_ = input_.data();
    codestreamLength_ = n;
    ok = true;
  } else {
    ok = ReadBoxes(0, n, 0);
  }
  if (!ok || !codestream_) return;
  if (!image_.Decode(codestream_, codestreamLength_)) return;
  // A header component count differing from the codestream's releases the planes and leaves ok_
  // false.
  if (haveImageHeader_ && headerComponents_ != static_cast<int>(image_.components.size())) {
    JpxVector<PdfJpxCodestream::Plane>().swap(image_.planes);
    return;
  }
  if (!ChooseChannels()) return;
  // Example: 3 channels of 8 bits over 100 columns make 2400 bits, a 300-byte row.
  int64_t rowBits = 0;
  for (const Channel& ch : channels_) rowBits += ch.bits;
  rowBits *= int64_t{image_.xSize} - image_.xOffset;
  // The row length must fit the int rowLength_.
  if ((rowBits + 7) / 8 > INT32_MAX) return;
  rowBuffer_.resize(static_cast<size_t>((rowBits + 7) / 8));
  // Rows are counted in canvas coordinates, from yOffset up to ySize.
  outY_ = static_cast<int>(image_.yOffset);
  ok_ = true;
}

// 1 and 2 stay; 3 and 4 give 4; 5 to 8 give 8; anything larger gives 16.
int PdfJpxDecoder::DeliveredBits(int precision) {
  return precision <= 2 ? precision : precision <= 4 ? 4 : precision <= 8 ? 8 : 16;
}

bool PdfJpxDecoder::NextRow() {
  if (!ok_ || outY_ >= static_cast<int>(image_.ySize)) return false;
  const PdfJpxCodestream& im = image_;
  const int count = delivered_;
  const int stride = static_cast<int>(im.components.size());
  const int y = outY_++;
  // Example: tileYOffset 0, tileHeight 256 and y 300 give tile row 1.
  const uint32_t tileRow = (static_cast<uint32_t>(y) - im.tileYOffset) / im.tileHeight;
  uint8_t* out = rowBuffer_.data();
  uint64_t acc = 0;
  int accBits = 0;
  size_t outPos = 0;
  // The byte fast path needs channels equal to components 0 onward in order, no palette and
  // precision exactly 8.
  bool allBytes = true;
  for (int i = 0; i < count; ++i) {
    const Channel& ch = channels_[i];
    allBytes = allBytes && ch.component == i && ch.column < 0 && ch.precision == 8;
  }
  // Byte samples fill every byte of the row; packed ones leave padding bits to clear.
  if (!allBytes) std::memset(out, 0, rowBuffer_.size());
  for (uint32_t tx = 0; tx < im.tilesAcross; ++tx) {
    // The tile's columns, clipped to the image area.
    const int64_t gx0 = std::max<int64_t>(im.tileXOffset + int64_t{tx} * im.tileWidth, im.xOffset);
    const int64_t gx1 = std::min<int64_t>(im.tileXOffset + int64_t{tx + 1} * im.tileWidth, im.xSize);
    const size_t tile = static_cast<size_t>(tileRow) * im.tilesAcross + tx;
    if (allBytes) {
      for (int c = 0; c < count; ++c) {
        const auto& comp = im.components[c];
        const auto& plane = im.planes[tile * stride + c];
        // Canvas row to component row, rounded up: dy 2 and y 5 give 3, less the plane's origin;
        // rows outside the plane give zeros.
        const int cy = static_cast<int>((static_cast<int64_t>(y) + comp.dy - 1) / comp.dy) - plane.y0;
        const int h = plane.y1 - plane.y0, w = plane.x1 - plane.x0;
        // 8-bit components are held a byte a sample.
        const uint8_t* src = (cy >= 0 && cy < h && w > 0) ? plane.samples.as<uint8_t>() + static_cast<size_t>(cy) * w : nullptr;
        // Samples interleave: each column holds count bytes, channel c at offset c.
        uint8_t* dst = out + (gx0 - im.xOffset) * count + c;
        for (int64_t x = gx0; x < gx1; ++x, dst += count) {
          const int cx = static_cast<int>((x + comp.dx - 1) / comp.dx) - plane.x0;
          *dst = src && cx >= 0 && cx < w ? src[cx] : 0;
        }
      }
      continue;
    }
    // The general path packs each pixel's channels most significant bit first, continuing across
    // tile boundaries.
    for (int64_t x = gx0; x < gx1; ++x) {
      for (const Channel& ch : channels_) {
        const auto& comp = im.components[ch.component];
        const auto& plane = im.planes[tile * stride + ch.component];
        const int cy = static_cast<int>((static_cast<int64_t>(y) + comp.dy - 1) / comp.dy) - plane.y0;
        const int cx = static_cast<int>((x + comp.dx - 1) / comp.dx) - plane.x0;
        const int h = plane.y1 - plane.y0, w = plane.x1 - plane.x0;
        int32_t sample = cy >= 0 && cy < h && cx >= 0 && cx < w ? plane.At(static_cast<size_t>(cy) * w + cx) : 0;
        if (ch.column >= 0) {
          // Indices outside the table are clamped to its ends.
          sample = std::clamp(sample, 0, palette_.entries - 1);
          sample = palette_.values[static_cast<size_t>(sample) * palette_.columns + ch.column];
        }
        uint32_t v = static_cast<uint32_t>(sample);
        const int bits = ch.bits, p = ch.precision;
        // Precisions above 16 keep their top 16 bits.
        if (p > 16) {
          v >>= p - 16;
        } else if (bits > p) {
          // Scaled to the full range of the wider depth, the top bits repeated below.
          v &= (uint32_t{1} << p) - 1;
          uint32_t wide = 0;
          for (int filled = 0; filled < bits; filled += p) wide = (wide << p) | v;
          // Example: p 3, bits 4, v 5 (101) fill 101101; the shift (4 + 2) / 3 × 3 − 4 = 2 leaves
          // 1011, i.e. 11 of 15.
          v = wide >> ((bits + p - 1) / p * p - bits);
        }
        // Fewer than 8 bits stay unwritten after each flush, so acc never holds more than 23.
        acc = (acc << bits) | (v & ((uint32_t{1} << bits) - 1));
        accBits += bits;
        while (accBits >= 8) {
          accBits -= 8;
          out[outPos++] = static_cast<uint8_t>(acc >> accBits);
        }
      }
    }
  }
  // A final partial byte is left-aligned with zero padding.
  if (!allBytes && accBits > 0) out[outPos++] = static_cast<uint8_t>(acc << (8 - accBits));
  row_ = out;
  rowPos_ = 0;
  // The whole buffer is the row.
  rowLength_ = static_cast<int>(rowBuffer_.size());
  return rowLength_ > 0;
}

ByteString* PdfJpxDecoder::GetPostScriptFilter(int, const char*) { return nullptr; }

bool PdfJpxDecoder::IsBinary(bool) { return wrapped_->IsBinary(true); }

// Closes the wrapped stream and leaves the decoding state untouched.
void PdfJpxDecoder::GetImageParameters(int* bits, PdfStreamColorMode* colorMode) {
  ReadInput();
  wrapped_->Close();
  const uint8_t* data = input_.data();
  const int64_t n = static_cast<int64_t>(input_.size());
  int foundBits = 0;
  PdfStreamColorMode mode = PdfStreamColorMode::kNone;
  int modePrecedence = 0;
  const uint8_t* codestream = nullptr;
  int64_t codestreamLength = 0;
  if (n > 0 && data[0] == 0xFF) {
    codestream = data;
    codestreamLength = n;
  } else {
    // Boxes, with the JP2 header entered.
    int64_t pos = 0, end = n;
    // Where the JP2 header box ends, so the top-level walk resumes after it.
    int64_t outerEnd = n;
    while (pos < end) {
      uint32_t type;
      int64_t start, stop;
      // Fewer than 8 bytes left read as an unknown box ending the data; a box running past the end
      // stops the walk.
      if (!BoxAt(data, pos, end, &type, &start, &stop)) {
        stop = end;
        type = 0;
        start = pos;
        if (end - pos >= 8) break;
      }
      if (type == kBoxJp2Header) {
        // Recorded only when entering from the top level.
        outerEnd = end == n ? stop : outerEnd;
        pos = start;
        end = stop;
        continue;
      }
      if (type == kBoxImageHeader && stop - start >= 11) {
        // 0xFF: the components differ; the codestream tells the first one's. The sign bit is not a depth.
        if (data[start + 10] != 0xFF) foundBits = DeliveredBits((data[start + 10] & 0x7F) + 1);
      } else if (type == kBoxColour && stop - start >= 7 && data[start] == 1) {
        const PdfStreamColorMode m = ModeOfSpace(Be32(data + start + 3));
        const int precedence = static_cast<int8_t>(data[start + 1]);
        if (m != PdfStreamColorMode::kNone && (mode == PdfStreamColorMode::kNone || precedence > modePrecedence)) {
          mode = m;
          modePrecedence = precedence;
        }
      } else if (type == kBoxCodestream) {
        // The codestream is read only when the boxes left the depth or the mode unknown.
        if (foundBits == 0 || mode == PdfStreamColorMode::kNone) {
          codestream = data + start;
          codestreamLength = stop - start;
        }
        break;
      }
      pos = stop;
      // After the last box inside the JP2 header the walk returns to the top level.
      if (pos >= end && end != n) {
        // Back out of the JP2 header.
        end = n;
        pos = std::max(pos, outerEnd);
      }
    }
  }
  if (codestream) {
    PdfJpxCodestream header;
    // Components read before a header failure are still used; the first component's precision and
    // the component count override what the boxes said.
    if (header.ReadHeader(codestream, codestreamLength) || !header.components.empty()) {
      if (!header.components.empty()) {
        foundBits = DeliveredBits(header.components[0].precision);
        mode = ModeOfCount(static_cast<int>(header.components.size()), mode);
      }
    }
  }
  JpxVector<uint8_t>().swap(input_);
  // Only values that were found are written back.
  if (foundBits > 0) *bits = foundBits;
  if (mode != PdfStreamColorMode::kNone) *colorMode = mode;
}
