/*
 * Encodes 1-bit pictures to JBIG and decodes JBIG into 1-bit pictures through JBIG-KIT over an
 * ImageStream. Encode repacks the picture's bottom-up rows top-down into one plane and lets
 * JBIG-KIT push its output through WriteData. Decode first bounds the size from the header, then
 * feeds the stream to the decoder in blocks. It then either reports only the dimensions or creates
 * the picture and copies the plane back bottom-up.
 */
#include "image/PixImageJBG.h"

extern "C" {
#include <jbig.h>
}

#include <cstring>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"

namespace {

constexpr size_t kReadBlock = 8192;
// The bi-level image header is 20 bytes, with width at bytes 4 to 7 and height at 8 to 11,
// big-endian.
constexpr size_t kHeaderBytes = 20;
// Pictures of more pixels than the image class can hold are refused from the header, before JBIG-KIT allocates.
constexpr uint64_t kMaxPixels = uint64_t{1} << 31;
constexpr int kOrder = JBG_ILEAVE | JBG_SMID;
constexpr int kOptions = JBG_TPDON | JBG_TPBON | JBG_DPON;

}  // namespace

void PixImageJBG::WriteData(unsigned char* data, size_t length, void* stream) {
  static_cast<ImageStream*>(stream)->Write(data, length, 1);
}

bool PixImageJBG::Encode(ImageStream* stream) {
  if (PrecheckEncode(stream)) return false;
  if (GetBpp() != 1) {
    SetLastError("JBG can save only 1-bpp images");
    return false;
  }
  const int64_t width = GetWidth();
  const int64_t height = GetHeight();
  // Rows are packed 8 pixels per byte and rounded up: a width of 10 takes 2 bytes.
  const int64_t rowBytes = (width + 7) / 8;
  // Set bits are black in JBIG: the darker palette entry becomes 1.
  const RGBQUAD* palette = GetPalette();
  const uint8_t invert = CompareLuminance(&palette[0], &palette[1]) < 0 ? 0xFF : 0x00;
  ImageBlock buffer(static_cast<uint8_t*>(ImageAlloc(2 * height * rowBytes)));
  if (!buffer) {
    SetLastError("Sorry, not enough memory available!");
    return false;
  }
  for (int64_t y = 0; y < height; ++y) {
    // The picture stores rows bottom-up, so JBIG row 0 is the picture's last row.
    const uint8_t* row = GetBits(static_cast<uint32_t>(height - 1 - y));
    uint8_t* out = buffer.get() + y * rowBytes;
    for (int64_t i = 0; i < rowBytes; ++i) out[i] = row[i] ^ invert;
  }
  unsigned char* planes[1] = {buffer.get()};
  jbg_enc_state encoder;
  jbg_enc_init(&encoder, static_cast<unsigned long>(width), static_cast<unsigned long>(height), 1, planes,
               &PixImageJBG::WriteData, stream);
  jbg_enc_lrange(&encoder, -1, -1);
  jbg_enc_options(&encoder, kOrder, kOptions, static_cast<unsigned long>(-1), -1, -1);
  jbg_enc_out(&encoder);
  jbg_enc_free(&encoder);
  // WriteData ignores short writes, so a failed write is only seen here, after the whole image is
  // out.
  if (stream->Error()) {
    SetLastError("Problem while writing JBG file");
    return false;
  }
  return true;
}

bool PixImageJBG::Decode(ImageStream* stream) {
  if (!stream) return false;
  // The header's size is checked before the library sees it: it would allocate the whole plane at once.
  const int64_t start = stream->Tell();
  uint8_t header[kHeaderBytes];
  if (stream->Read(header, sizeof header, 1) != 1) {
    SetLastError("Problem with input file");
    return false;
  }
  // The stream is rewound so that the decoder receives the header it was just checked against.
  stream->Seek(start, 0);
  // Both 32-bit fields multiply in 64 bits without overflow; 65536 by 65536 gives 2^32 and is
  // refused.
  const uint64_t described = uint64_t{PixBe32(header + 4)} * PixBe32(header + 8);
  if (described > kMaxPixels) {
    SetLastError("Problem with input file");
    return false;
  }
  ImageBlock buffer(static_cast<uint8_t*>(ImageAlloc(kReadBlock)));
  if (!buffer) {
    SetLastError("Sorry, not enough memory available!");
    return false;
  }
  jbg_dec_state decoder;
  jbg_dec_init(&decoder);
  // The library's own limit is lifted to the largest value, leaving the header check above as the
  // only bound.
  jbg_dec_maxsize(&decoder, 0xFFFFFFFFul, 0xFFFFFFFFul);
  int result = JBG_EAGAIN;
  size_t got;
  // Reading stops once the decoder reports an error or end, or the stream runs dry.
  while ((result == JBG_EAGAIN || result == JBG_EOK) && (got = stream->Read(buffer.get(), 1, kReadBlock)) > 0) {
    size_t at = 0;
    while (at < got && (result == JBG_EAGAIN || result == JBG_EOK)) {
      size_t used = 0;
      result = jbg_dec_in(&decoder, buffer.get() + at, got - at, &used);
      at += used;
      // A call that takes no bytes would loop forever, so the rest of the block is dropped.
      if (used == 0) break;
    }
  }
  const char* message = nullptr;
  if (stream->Error() != 0) message = "Problem while reading input file";
  else if (result != JBG_EOK && result != JBG_EOK_INTR) message = "Problem with input file";
  const unsigned long width = message ? 0 : jbg_dec_getwidth(&decoder);
  const unsigned long height = message ? 0 : jbg_dec_getheight(&decoder);
  // An Escape of -1 asks only for the dimensions, so no picture is created.
  if (!message && Info.Escape == -1) {
    Header.biWidth = static_cast<int32_t>(width);
    Header.biHeight = static_cast<int32_t>(height);
    Info.Type = kPixJBG;
    Info.FrameCount = 1;
    jbg_dec_free(&decoder);
    SetLastError("output dimensions returned");
    return true;
  }
  if (!message && jbg_dec_getplanes(&decoder) != 1) message = "cannot decode images with more than 1 plane";
  if (!message && !Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, kPixJBG)) message = "";
  if (!message) {
    // Set bits are black, so palette index 1 is black and index 0 is white.
    SetPaletteColor(0, 255, 255, 255);
    SetPaletteColor(1, 0, 0, 0);
    const uint8_t* plane = jbg_dec_getimage(&decoder, 0);
    const size_t rowBytes = (width + 7) / 8;
    // The copy takes no more than the picture's row holds, even if the two row lengths differ.
    const size_t copy = rowBytes < GetEffectiveWidth() ? rowBytes : GetEffectiveWidth();
    for (unsigned long y = 0; plane && y < height; ++y)
      std::memcpy(GetBits(static_cast<uint32_t>(height - 1 - y)), plane + y * rowBytes, copy);
  }
  jbg_dec_free(&decoder);
  if (!message) return true;
  SetLastError(message);
  return false;
}
