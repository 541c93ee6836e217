/*
 * Reads camera raw files into a 24-bit picture by giving LibRaw an adapter over the image stream.
 * Decode calls DecodeRaw, which returns null on success or else a message that Decode records as
 * the last error. In probe mode (Info.Escape == -1) DecodeRaw stops after opening the file and
 * fills in only the size and type. It then returns a fixed message, and Decode treats that message
 * as success. Otherwise the decoder unpacks, processes and renders an 8-bit RGB bitmap, whose rows
 * are copied in reverse row order and reordered by RgbToBgr. Encode never writes.
 */
#include "image/PixImageRAW.h"

#include <libraw/libraw.h>

#include <cstring>
#include <memory>

#include "image/ImageStream.h"

namespace {

// The raw decoder's memory for one file stays well inside what a picture may take.
constexpr unsigned kMaxRawMemoryMb = 512;

// The decoder's view of an image stream.
class RawStream : public LibRaw_abstract_datastream {
 public:
  // The adapter forwards each LibRaw stream call to the borrowed ImageStream and lives only for
  // one DecodeRaw call.
  explicit RawStream(ImageStream* stream) : stream_(stream) {}
  int valid() override { return stream_ != nullptr; }
  int read(void* buffer, size_t size, size_t count) override {
    return static_cast<int>(stream_->Read(buffer, size, count));
  }
  // LibRaw expects 0 for success and -1 for failure from seek, so the boolean result of Seek is
  // mapped to those values.
  int seek(INT64 offset, int origin) override { return stream_->Seek(offset, origin) ? 0 : -1; }
  INT64 tell() override { return stream_->Tell(); }
  INT64 size() override { return stream_->Size(); }
  int get_char() override { return stream_->GetChar(); }
  char* gets(char* buffer, int maximum) override { return stream_->GetLine(buffer, maximum); }
  int scanf_one(const char* format, void* pointer) override { return stream_->Scan(format, pointer); }
  int eof() override { return stream_->Eof() ? 1 : 0; }
  // No JasPer stream is provided: always null.
  void* make_jas_stream() override { return nullptr; }

 private:
  ImageStream* stream_;
};

// Deleter that releases the rendered image through LibRaw's dcraw_clear_mem on every return path
// of DecodeRaw.
struct ProcessedImageFree {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

}  // namespace

bool PixImageRAW::Encode(ImageStream* stream) {
  if (stream) SetLastError("Save RAW not supported");
  return false;
}

bool PixImageRAW::Decode(ImageStream* stream) {
  if (!stream) return false;
  const char* message = DecodeRaw(stream);
  if (!message) return true;
  SetLastError(message);
  // A message counts as success only in probe mode, once the size has been filled in; the message
  // still stays recorded as the last error.
  return Info.Escape == -1 && Info.Type == kPixRAW && std::strcmp(message, "output dimensions returned") == 0;
}

const char* PixImageRAW::DecodeRaw(ImageStream* stream) {
  // The decoder's state is large: it lives on the heap for the one call.
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  libraw_output_params_t& params = raw->imgdata.params;
  // The low two bits of the RAW codec option give LibRaw's interpolation quality, 0 to 3.
  params.user_qual = static_cast<int>(GetCodecOption(kPixRAW) & 3);
  // Eight bits per sample, which the check on the rendered image below depends on.
  params.output_bps = 8;
  params.max_raw_memory_mb = kMaxRawMemoryMb;
  RawStream data(stream);
  const int opened = raw->open_datastream(&data);
  // An unsupported file gets this codec's own message, while other open errors use LibRaw's text.
  if (opened == LIBRAW_FILE_UNSUPPORTED) return "PixImageRAW: not a raw image";
  if (opened != LIBRAW_SUCCESS) return libraw_strerror(opened);
  if (Info.Escape == -1) {
    Header.biWidth = raw->imgdata.sizes.width;
    Header.biHeight = raw->imgdata.sizes.height;
    // Bit 2 of flip marks a quarter turn, so the reported size is exchanged: a 4000 x 3000 sensor
    // with flip 5 or 6 reports 3000 x 4000.
    if (raw->imgdata.sizes.flip & 4) std::swap(Header.biWidth, Header.biHeight);
    Info.Type = kPixRAW;
    Info.FrameCount = 1;
    return "output dimensions returned";
  }
  int result = raw->unpack();
  // A file that opens but has no unpacker available reports FILE_UNSUPPORTED here.
  if (result != LIBRAW_SUCCESS) return result == LIBRAW_FILE_UNSUPPORTED ? "PixImageRAW: missing raw decoder"
                                                                         : libraw_strerror(result);
  result = raw->dcraw_process();
  if (result != LIBRAW_SUCCESS) return libraw_strerror(result);
  int error = 0;
  std::unique_ptr<libraw_processed_image_t, ProcessedImageFree> image(raw->dcraw_make_mem_image(&error));
  if (!image) return libraw_strerror(error);
  if (image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8) return "PixImageRAW: not a raw image";
  // An empty but non-null message, so Decode returns false and sets the last error to "".
  if (!Create(image->width, image->height, 24, kPixRAW)) return "";
  const size_t rowBytes = static_cast<size_t>(image->width) * 3;
  // Each row copies the smaller of width * 3 and GetEffectiveWidth(); for example, width 1001
  // gives 3003 source bytes per row.
  const size_t copy = rowBytes < GetEffectiveWidth() ? rowBytes : GetEffectiveWidth();
  for (uint32_t r = 0; r < image->height; ++r) {
    // Source row r goes to picture row height - 1 - r, so source row 0 fills row height - 1.
    uint8_t* row = GetBits(image->height - 1 - r);
    std::memcpy(row, image->data + r * rowBytes, copy);
    RgbToBgr(row, static_cast<int64_t>(copy));
  }
  return nullptr;
}
