/*
 * Reads placeable Windows metafiles and enhanced metafiles into a 24-bit picture on white; saving
 * always fails. DecodeMetafile loads the rest of the stream, works out the kind and its size in
 * logical units and in pixels, and then creates the picture. It then hands the records to
 * MetafilePlayer with a scale and origin that map logical units onto the picture. Decode turns the
 * returned message into the last error. In size-only mode (Info.Escape -1), Decode counts the
 * dimensions message as success.
 */
#include "image/PixImageWMF.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/MetafilePlayer.h"
#include "image/PixImageBytes.h"
#include "platform/Screen.h"

namespace {

constexpr int64_t kMaxSide = 4000;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;
// 2^28 bytes, i.e. 256 MiB, is the most of a file that is read into memory.
constexpr int64_t kMaxFileBytes = int64_t{1} << 28;

int16_t S16(const uint8_t* p) { return static_cast<int16_t>(PixLe16(p)); }
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(PixLe32(p)); }

}  // namespace

// Truncating division can leave a side at 0. For example, 8000 x 3000 becomes 4000 x 1500, and
// 3000 x 10000 becomes 1200 x 4000.
void PixImageWMF::LimitSize(int64_t* width, int64_t* height) {
  if (*width > kMaxSide) {
    *height = *height * kMaxSide / *width;
    *width = kMaxSide;
  }
  if (*height > kMaxSide) {
    *width = *width * kMaxSide / *height;
    *height = kMaxSide;
  }
}

bool PixImageWMF::Encode(ImageStream* stream) {
  if (stream) SetLastError("Save WMF not supported");
  return false;
}

bool PixImageWMF::Decode(ImageStream* stream, int32_t forcedWidth, int32_t forcedHeight) {
  if (!stream) return false;
  const char* message = DecodeMetafile(stream, forcedWidth, forcedHeight);
  if (!message) return true;
  SetLastError(message);
  // Only the size-only path succeeds with a message; every other message, including a failed
  // Create, makes Decode return false.
  return Info.Escape == -1 && std::strcmp(message, "output dimensions returned") == 0;
}

const char* PixImageWMF::DecodeMetafile(ImageStream* stream, int32_t forcedWidth, int32_t forcedHeight) {
  const int64_t start = stream->Tell();
  const int64_t size = stream->Size();
  // An empty remainder or one over kMaxFileBytes is refused before allocating.
  if (size <= start || size - start > kMaxFileBytes) return "corrupted WMF";
  std::vector<uint8_t> file(static_cast<size_t>(size - start));
  if (stream->Read(file.data(), 1, file.size()) != file.size()) return "corrupted WMF";
  const uint8_t* b = file.data();
  const size_t n = file.size();

  // Which kind of metafile, where its records start, and its size in logical units and in pixels.
  enum class Kind { kWmf, kEmf } kind;
  size_t records = 0;
  int64_t logicalWidth = 0, logicalHeight = 0, originX = 0, originY = 0, width = 0, height = 0;
  const platform::ScreenMetrics screen = platform::GetScreenMetrics();
  // Screen pixels per inch, rounded: 1920 pixels over 508 mm gives 96.
  const int64_t dpiX = static_cast<int64_t>(screen.widthPixels * 25.4 / screen.widthMm + 0.5);
  const int64_t dpiY = static_cast<int64_t>(screen.heightPixels * 25.4 / screen.heightMm + 0.5);
  // A Windows metafile is read only behind a valid placeable header, which gives its size; a bare one (as a
  // recorder leaves it on disk) says nothing of how large it is.
  bool placeable = n >= 22 && PixLe32(b) == kPlaceableKey;
  if (placeable) {
    uint16_t sum = 0;
    // The XOR of the first ten 16-bit words must equal the word at byte 20, and the units per inch
    // must lie in 1..2540.
    for (int i = 0; i < 10; ++i) sum ^= PixLe16(b + 2 * i);
    const uint16_t inch = PixLe16(b + 14);
    placeable = sum == PixLe16(b + 20) && inch >= 1 && inch <= 2540;
  }
  // The 18-byte standard header follows: type 1 or 2, a header size of 9 words, and a word count
  // at byte 28 that must fit in the bytes after the placeable header.
  const bool wmf = placeable && n >= 22 + 18 && (PixLe16(b + 22) == 1 || PixLe16(b + 22) == 2) &&
                   PixLe16(b + 24) == 9 && uint64_t{PixLe32(b + 28)} * 2 <= n - 22;
  if (wmf) {
    kind = Kind::kWmf;
    records = 22 + 18;
    const int64_t inch = PixLe16(b + 14);
    originX = S16(b + 6);
    originY = S16(b + 8);
    // The bounding box is stored as left, top, right, bottom. Pixel size rounds to nearest: 2880
    // units at 1440 per inch and 96 dpi gives (276480 + 720) / 1440 = 192.
    logicalWidth = int64_t{S16(b + 10)} - originX;
    logicalHeight = int64_t{S16(b + 12)} - originY;
    width = (logicalWidth * dpiX + inch / 2) / inch;
    height = (logicalHeight * dpiY + inch / 2) / inch;
  } else if (n >= 100 && PixLe32(b) == 1 && PixLe32(b + 40) == kEmfSignature) {
    kind = Kind::kEmf;
    records = 0;
    // The frame is in hundredths of a millimetre; the reference device gives pixels (bytes 72, 76)
    // and millimetres (bytes 80, 84).
    const int64_t frameWidth = int64_t{S32(b + 32)} - S32(b + 24);
    const int64_t frameHeight = int64_t{S32(b + 36)} - S32(b + 28);
    const int64_t devicePixelsX = S32(b + 72), devicePixelsY = S32(b + 76);
    const int64_t deviceMmX = S32(b + 80), deviceMmY = S32(b + 84);
    if (deviceMmX <= 0 || deviceMmY <= 0) return "corrupted WMF";
    // Rounded: a frame stored in whole hundredths of a millimetre falls a hair short of its pixels.
    width = static_cast<int64_t>(frameWidth * devicePixelsX * 0.01 / deviceMmX + 0.5);
    height = static_cast<int64_t>(frameHeight * devicePixelsY * 0.01 / deviceMmY + 0.5);
    // Logical units are the reference device's pixels.
    logicalWidth = width;
    logicalHeight = height;
    originX = static_cast<int64_t>(S32(b + 24) * devicePixelsX * 0.01 / deviceMmX);
    originY = static_cast<int64_t>(S32(b + 28) * devicePixelsY * 0.01 / deviceMmY);
  } else {
    return "corrupted WMF";
  }
  // Returns before any size check, so the header carries the size as computed.
  if (Info.Escape == -1) {
    Header.biWidth = static_cast<int32_t>(width);
    Header.biHeight = static_cast<int32_t>(height);
    Info.Type = kPixWMF;
    Info.FrameCount = 1;
    return "output dimensions returned";
  }
  if (width <= 0 || height <= 0 || logicalWidth <= 0 || logicalHeight <= 0) return "empty WMF";
  // Each forced side replaces its own side only; the aspect ratio is not kept.
  if (forcedWidth > 0) width = forcedWidth;
  if (forcedHeight > 0) height = forcedHeight;
  LimitSize(&width, &height);
  if (width <= 0 || height <= 0) return "empty WMF";
  if (!Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24, kPixWMF)) return "";
  // Every pixel starts at 255, so undrawn areas stay white.
  Clear(255);  // the window colour: white

  if (kind == Kind::kEmf) {
    const double pixelsPerMmX = static_cast<double>(S32(b + 72)) / S32(b + 80);
    const double pixelsPerMmY = static_cast<double>(S32(b + 76)) / S32(b + 84);
    MetafilePlayer player(*this, pixelsPerMmX, pixelsPerMmY, &Info.Escape);
    // Scales logical units to the picture and shifts the frame origin to 0. For example, forcing
    // 397 pixels across 794 logical units gives sx 0.5.
    const double sx = static_cast<double>(width) / logicalWidth, sy = static_cast<double>(height) / logicalHeight;
    if (!player.PlayEmf(b, n, CanvasMatrix{sx, 0, 0, sy, -originX * sx, -originY * sy})) return "Cancelled";
  } else {
    // Records start after both headers; the player maps the origin and logical size onto the
    // picture using screen pixels per millimetre.
    MetafilePlayer player(*this, dpiX / 25.4, dpiY / 25.4, &Info.Escape);
    if (!player.PlayWmf(b + records, n - records, static_cast<double>(originX), static_cast<double>(originY),
                        static_cast<double>(logicalWidth), static_cast<double>(logicalHeight)))
      return "Cancelled";
  }
  return nullptr;
}
