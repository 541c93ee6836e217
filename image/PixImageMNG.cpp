/*
 * Decodes MNG and JNG files through libmng and writes 24-bit pictures as one-frame MNG files.
 * DecodeFrames registers State as the handle's user data, so every callback reaches it.
 * ProcessHeader sizes and allocates the bottom-up canvas and alpha plane, and the line callbacks
 * hand libmng their rows. A clock stuck at zero makes libmng pause after each frame, which lets
 * DecodeFrames count the frames and then replay to the one asked for. EncodeFrame deflates
 * PNG-style scanlines itself and gives libmng only the chunks to write. The handle and both
 * buffers stay alive until the destructor frees them.
 */
#include "image/PixImageMNG.h"

// The shared library is built with every feature: reading, writing, display and chunk access.
#define MNG_USE_SO
#include <libmng.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"

namespace {

// Deflate turns a flat picture into very little: beyond this a header is not believed.
constexpr uint64_t kBestRatio = 1032;
// 1 << 28 bytes is 256 MiB. A header whose 24-bit canvas would be larger is refused.
constexpr uint64_t kMaxCanvasBytes = uint64_t{1} << 28;
// An animation is played through to count its frames; no file gets more steps than this.
constexpr int kMaxFrames = 10000;

// The pointer is the State that DecodeFrames and EncodeFrame pass to mng_initialize.
PixImageMNG::State& StateOf(mng_handle handle) { return *static_cast<PixImageMNG::State*>(mng_get_userdata(handle)); }

// calloc hands libmng zeroed memory.
mng_ptr Allocate(mng_size_t size) { return std::calloc(1, size); }
void Release(mng_ptr p, mng_size_t) { std::free(p); }
mng_bool OpenStream(mng_handle) { return MNG_TRUE; }
mng_bool CloseStream(mng_handle) { return MNG_TRUE; }
// A short read reports fewer bytes rather than a failure, so libmng itself notices the end of the
// data.
mng_bool ReadData(mng_handle handle, mng_ptr buffer, mng_uint32 size, mng_uint32p read) {
  *read = static_cast<mng_uint32>(StateOf(handle).stream->Read(buffer, 1, size));
  return MNG_TRUE;
}
mng_bool WriteData(mng_handle handle, mng_ptr buffer, mng_uint32 size, mng_uint32p written) {
  *written = static_cast<mng_uint32>(StateOf(handle).stream->Write(buffer, 1, size));
  return MNG_TRUE;
}
// The handle stays for its owner to clean up: cleaning it up here would leave libmng working on freed state.
mng_bool Error(mng_handle, mng_int32, mng_int8, mng_chunkid, mng_uint32, mng_int32, mng_int32, mng_pchar) {
  return MNG_FALSE;
}
// Rows are rounded up to a multiple of 4 bytes. For width 5: (5 × 24 + 31) / 32 = 4 words, so 16
// bytes per row. A zero size, a canvas over the cap, a second header while a canvas exists, or a
// stream too short for the canvas sets refused and stops the read.
mng_bool ProcessHeader(mng_handle handle, mng_uint32 width, mng_uint32 height) {
  PixImageMNG::State& s = StateOf(handle);
  const uint64_t rowBytes = ((uint64_t{width} * 24 + 31) / 32) * 4;
  const uint64_t canvas = rowBytes * height;
  if (width == 0 || height == 0 || canvas > kMaxCanvasBytes || s.canvas ||
      !PixStreamBacks(s.stream, canvas, kBestRatio)) {
    s.refused = true;
    return MNG_FALSE;
  }
  s.width = width;
  s.height = height;
  s.rowBytes = static_cast<uint32_t>(rowBytes);
  // libmng gives 16-bit channels and only the high byte is kept, so 0xFFFF becomes 0xFF. The
  // colour is stored in RGBQUAD order (blue, green, red) and recorded as transparency entry 0.
  if (mng_get_usebkgd(handle)) {
    mng_uint16 red = 0, green = 0, blue = 0;
    mng_get_bgcolor(handle, &red, &green, &blue);
    s.backgroundIndex = 0;
    s.background = RGBQUAD{static_cast<uint8_t>(blue >> 8), static_cast<uint8_t>(green >> 8),
                           static_cast<uint8_t>(red >> 8), 0};
  }
  s.canvas = static_cast<uint8_t*>(ImageAllocZeroed(static_cast<int64_t>(canvas)));
  s.alpha = static_cast<uint8_t*>(ImageAllocZeroed(static_cast<int64_t>(uint64_t{width} * height)));
  // An allocation failure stops the read without setting refused.
  if (!s.canvas || !s.alpha) return MNG_FALSE;
  // RGB8_A8 puts colour and alpha in separate lines, which is why there are two line callbacks.
  mng_set_canvasstyle(handle, MNG_CANVAS_RGB8_A8);
  return MNG_TRUE;
}
mng_ptr CanvasLine(mng_handle handle, mng_uint32 line) {
  PixImageMNG::State& s = StateOf(handle);
  if (!s.canvas || line >= s.height) return nullptr;
  return s.canvas + uint64_t{s.rowBytes} * (s.height - line - 1);
}
mng_ptr AlphaLine(mng_handle handle, mng_uint32 line) {
  PixImageMNG::State& s = StateOf(handle);
  if (!s.alpha || line >= s.height) return nullptr;
  return s.alpha + uint64_t{s.width} * (s.height - line - 1);
}
// Nothing needs repainting: libmng already wrote the pixels into the canvas lines.
mng_bool Refresh(mng_handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32) { return MNG_TRUE; }
// Playback time does not matter when frames are stepped through: the clock always reads 0.
mng_uint32 TickCount(mng_handle) { return 0; }
mng_bool SetTimer(mng_handle handle, mng_uint32 delay) {
  StateOf(handle).delay = delay;
  return MNG_TRUE;
}

}  // namespace

// The handle exists only after a decode or encode created one, and cleanup must come before the
// buffers its callbacks wrote into are freed.
PixImageMNG::~PixImageMNG() {
  if (handle_) {
    mng_handle h = static_cast<mng_handle>(handle_);
    mng_cleanup(&h);
  }
  ImageFree(state_.canvas);
  ImageFree(state_.alpha);
}

// A null message from DecodeFrames means success; anything else becomes the last error.
bool PixImageMNG::Decode(ImageStream* stream) {
  if (!stream) return false;
  const char* message = DecodeFrames(stream);
  if (!message) return true;
  SetLastError(message);
  return false;
}

const char* PixImageMNG::DecodeFrames(ImageStream* stream) {
  // A quick look at the signature keeps libmng from other files.
  const int64_t start = stream->Tell();
  uint8_t signature[8] = {};
  stream->Read(signature, 1, 8);
  // Putting the stream back lets libmng read the signature itself.
  stream->Seek(start, 0);
  // Byte 0 is not checked. Bytes 1 to 3 must spell MNG or JNG.
  if ((signature[1] != 'M' && signature[1] != 'J') || signature[2] != 'N' || signature[3] != 'G')
    return "Error in MNG file";
  mng_handle handle = mng_initialize(&state_, Allocate, Release, MNG_NULL);
  if (!handle) return "could not initialize libmng";
  handle_ = handle;
  state_.stream = stream;
  // A white background is set and switched on, so ProcessHeader records a background colour.
  // Chunks are not kept, and suspension is off, so reads block on ReadData rather than returning
  // to wait for more data.
  mng_set_srgb(handle, MNG_TRUE);
  mng_set_bgcolor(handle, 0xFFFF, 0xFFFF, 0xFFFF);
  mng_set_usebkgd(handle, MNG_TRUE);
  mng_set_storechunks(handle, MNG_FALSE);
  mng_set_suspensionmode(handle, MNG_FALSE);
  mng_setcb_errorproc(handle, Error);
  mng_setcb_openstream(handle, OpenStream);
  mng_setcb_closestream(handle, CloseStream);
  mng_setcb_readdata(handle, ReadData);
  mng_setcb_processheader(handle, ProcessHeader);
  mng_setcb_getcanvasline(handle, CanvasLine);
  mng_setcb_getalphaline(handle, AlphaLine);
  mng_setcb_refresh(handle, Refresh);
  mng_setcb_gettickcount(handle, TickCount);
  mng_setcb_settimer(handle, SetTimer);
  Info.FrameCount = 0;

  mng_retcode result = mng_readdisplay(handle);
  // MNG_NEEDTIMERWAIT means a frame was drawn and playback paused for the timer, so it counts as
  // success.
  if (result != MNG_NOERROR && result != MNG_NEEDTIMERWAIT) return "Error in MNG file";
  // No canvas means no header was accepted, whether refused or missing.
  if (!state_.canvas) return "Error in MNG file";
  // When only dimensions are asked for, the animation is not played and one frame is reported.
  if (Info.Escape == -1) {
    Header.biWidth = static_cast<int32_t>(state_.width);
    Header.biHeight = static_cast<int32_t>(state_.height);
    Info.Type = kPixMNG;
    Info.FrameCount = 1;
    return nullptr;
  }
  // Count the frames by playing the animation through, then play it again to the frame asked for.
  int32_t frames = 1;
  // frames starts at 1 for the frame readdisplay drew and grows with each resume that stops on the
  // timer again. A file that keeps looping stops counting at kMaxFrames.
  while (result == MNG_NEEDTIMERWAIT && frames < kMaxFrames) {
    result = mng_display_resume(handle);
    if (result == MNG_NEEDTIMERWAIT) ++frames;
  }
  Info.FrameCount = frames;
  if (Info.Frame < 0 || Info.Frame >= frames) return "Error: frame not present in MNG file";
  if (frames > 1) {
    // The replay shows frame 0 and then resumes once per frame; for Frame 2 that is two resumes. A
    // single-frame file already holds its only frame in the canvas.
    if (mng_display_reset(handle) != MNG_NOERROR) return "Error in MNG file";
    result = mng_display(handle);
    for (int32_t i = 0; i < Info.Frame && result == MNG_NEEDTIMERWAIT; ++i) result = mng_display_resume(handle);
  }
  if (state_.backgroundIndex >= 0) {
    Info.TransparentIndex = state_.backgroundIndex;
    Info.TransparentColor = state_.background;
  }
  if (!Create(state_.width, state_.height, 24, kPixMNG)) return "PixImageMNG::Decode cannot create image";
  // The canvas rows have the same bottom-up order and 4-byte rounding as a 24-bit picture, so one
  // copy moves the whole frame. SwapRedBlue then turns libmng's R, G, B into the picture's B, G,
  // R.
  std::memcpy(Info.Bits, state_.canvas, uint64_t{state_.rowBytes} * state_.height);
  SwapRedBlue();
  if (state_.alpha && CreateAlpha()) std::memcpy(Alpha, state_.alpha, uint64_t{state_.width} * state_.height);
  return nullptr;
}

bool PixImageMNG::Encode(ImageStream* stream) {
  // A true result from PrecheckEncode means the picture cannot be written; no message is set here.
  if (PrecheckEncode(stream)) return false;
  const char* message = EncodeFrame(stream);
  if (!message) return true;
  SetLastError(message);
  return false;
}

const char* PixImageMNG::EncodeFrame(ImageStream* stream) {
  if (HasPalette()) return "MNG encoder can save only RGB images";
  const uint32_t width = static_cast<uint32_t>(GetWidth());
  const uint32_t height = static_cast<uint32_t>(GetHeight());
  // For width 4: 1 + 12 = 13 bytes per line.
  const uint64_t lineBytes = uint64_t{width} * 3 + 1;  // a filter byte, then the pixels
  const uint64_t rawSize = lineBytes * height;
  ImageBlock raw(static_cast<uint8_t*>(ImageAlloc(static_cast<int64_t>(rawSize))));
  uLongf packedSize = compressBound(static_cast<uLong>(rawSize));
  ImageBlock packed(static_cast<uint8_t*>(ImageAlloc(static_cast<int64_t>(packedSize))));
  if (!raw || !packed) return "could not allocate memory for MNG";
  for (uint32_t r = 0; r < height; ++r) {
    // Scanlines run from the top of the picture, so file line r comes from picture row height − 1
    // − r.
    uint8_t* line = raw.get() + r * lineBytes;
    const uint8_t* row = GetBits(height - 1 - r);
    // Filter type 0 stores each line unfiltered.
    line[0] = 0;
    for (uint32_t x = 0; x < width; ++x) {
      // The picture's B, G, R becomes the file's R, G, B.
      line[1 + 3 * x] = row[3 * x + 2];
      line[2 + 3 * x] = row[3 * x + 1];
      line[3 + 3 * x] = row[3 * x];
    }
  }
  // A bound-sized buffer: data that does not shrink still fits.
  if (compress2(packed.get(), &packedSize, raw.get(), static_cast<uLong>(rawSize), 9) != Z_OK)
    return "could not allocate memory for MNG";
  mng_handle handle = mng_initialize(&state_, Allocate, Release, MNG_NULL);
  if (!handle) return "could not initialize libmng";
  handle_ = handle;
  state_.stream = stream;
  mng_setcb_openstream(handle, OpenStream);
  mng_setcb_closestream(handle, CloseStream);
  mng_setcb_writedata(handle, WriteData);
  // mng_create starts a new stream that the putchunk calls fill.
  if (mng_create(handle) != MNG_NOERROR) return "could not initialize libmng";
  // The frame sits between the stream's header and end chunks, which a reader needs.
  const bool ok = mng_putchunk_mhdr(handle, width, height, 1000, 0, 0, 0, 0) == MNG_NOERROR &&
                  mng_putchunk_defi(handle, 0, 0, 0, MNG_FALSE, 0, 0, MNG_FALSE, 0, 0, 0, 0) == MNG_NOERROR &&
                  mng_putchunk_ihdr(handle, width, height, 8, 2, 0, 0, 0) == MNG_NOERROR &&
                  mng_putchunk_idat(handle, static_cast<mng_uint32>(packedSize), packed.get()) == MNG_NOERROR &&
                  mng_putchunk_iend(handle) == MNG_NOERROR && mng_putchunk_mend(handle) == MNG_NOERROR &&
                  mng_write(handle) == MNG_NOERROR;
  // WriteData reports failures only as short counts, so the stream's own error flag is checked as
  // well.
  if (!ok || stream->Error()) return "Error writing MNG";
  return nullptr;
}
