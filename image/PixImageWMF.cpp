#include "image/PixImageWMF.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"
#include "image/PixImageBytes.h"
#include "platform/Screen.h"

namespace {

constexpr int64_t kMaxSide = 4000;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr int64_t kMaxFileBytes = int64_t{1} << 28;
constexpr int kMaxObjects = 4096;

int16_t S16(const uint8_t* p) { return static_cast<int16_t>(PixLe16(p)); }
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(PixLe32(p)); }

// A pen or brush of the object table: a colour, or nothing drawn.
struct Tool {
  bool exists = false;
  bool isPen = false;
  bool draws = true;
  RGBQUAD color{};
};

// Draws records onto the picture: logical units are scaled by the picture's size over the metafile's own.
class Player {
 public:
  Player(PixImage& picture, double scaleX, double scaleY) : picture_(picture), sx_(scaleX), sy_(scaleY) {
    pen_.isPen = true;
    pen_.color = RGBQUAD{0, 0, 0, 0};
    brush_.color = RGBQUAD{255, 255, 255, 0};
  }

  void CreateTool(uint32_t slot, bool isPen, uint32_t style, uint32_t colorref) {
    if (slot >= kMaxObjects) return;
    if (objects_.size() <= slot) objects_.resize(slot + 1);
    Tool& t = objects_[slot];
    t.exists = true;
    t.isPen = isPen;
    t.draws = isPen ? style != 5 : style != 1;  // PS_NULL, BS_NULL
    t.color = RGBQUAD{static_cast<uint8_t>(colorref >> 16), static_cast<uint8_t>(colorref >> 8),
                      static_cast<uint8_t>(colorref), 0};
  }
  // The lowest free slot (how Windows metafiles number their objects).
  uint32_t FreeSlot() const {
    for (uint32_t i = 0; i < objects_.size(); ++i)
      if (!objects_[i].exists) return i;
    return static_cast<uint32_t>(objects_.size());
  }
  void Select(uint32_t object) {
    if (object & 0x80000000u) {
      // Stock objects: 0 to 4 brushes white to black, 5 no brush, 6 white pen, 7 black pen, 8 no pen.
      const uint32_t stock = object & 0x7FFFFFFF;
      static constexpr uint8_t kGrays[5] = {255, 192, 128, 64, 0};
      if (stock <= 4) brush_ = Tool{true, false, true, RGBQUAD{kGrays[stock], kGrays[stock], kGrays[stock], 0}};
      else if (stock == 5) brush_.draws = false;
      else if (stock == 6) pen_ = Tool{true, true, true, RGBQUAD{255, 255, 255, 0}};
      else if (stock == 7) pen_ = Tool{true, true, true, RGBQUAD{0, 0, 0, 0}};
      else if (stock == 8) pen_.draws = false;
      return;
    }
    if (object >= objects_.size() || !objects_[object].exists) return;
    (objects_[object].isPen ? pen_ : brush_) = objects_[object];
  }
  void Delete(uint32_t object) {
    if (object < objects_.size()) objects_[object] = Tool{};
  }

  // GDI rectangles leave out their right and bottom edges.
  void Rectangle(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const int64_t x0 = X(left), x1 = X(right), y0 = Y(top), y1 = Y(bottom);
    if (brush_.draws) Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, brush_.color);
    if (pen_.draws) {
      Fill(x0, y0, x1, y0 + 1, pen_.color);
      Fill(x0, y1 - 1, x1, y1, pen_.color);
      Fill(x0, y0, x0 + 1, y1, pen_.color);
      Fill(x1 - 1, y0, x1, y1, pen_.color);
    }
  }

  // A packed DIB stretched from its source rectangle into the destination (nearest pixel).
  void StretchDib(int64_t dx, int64_t dy, int64_t dw, int64_t dh, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                  const uint8_t* dib, int64_t dibBytes) {
    PixImage source;
    if (dibBytes <= 0 || sw == 0 || sh == 0 || !source.CreateFromDib(dib, dibBytes)) return;
    const int64_t x0 = X(dx), x1 = X(dx + dw), y0 = Y(dy), y1 = Y(dy + dh);
    const int64_t left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
    const int64_t top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    const int64_t width = picture_.GetWidth(), height = picture_.GetHeight();
    const int64_t sourceHeight = source.GetHeight();
    for (int64_t y = top < 0 ? 0 : top; y < bottom && y < height; ++y) {
      // Source rows count from the top of the DIB's picture.
      const int64_t v = sy + (y - y0) * sh / (y1 - y0 == 0 ? 1 : y1 - y0);
      const int64_t row = sourceHeight - 1 - v;
      if (row < 0 || row >= sourceHeight) continue;
      uint8_t* target = picture_.GetBits(static_cast<uint32_t>(height - 1 - y));
      for (int64_t x = left < 0 ? 0 : left; x < right && x < width; ++x) {
        const int64_t u = sx + (x - x0) * sw / (x1 - x0 == 0 ? 1 : x1 - x0);
        if (u < 0 || u >= source.GetWidth()) continue;
        const RGBQUAD c = source.GetPixelColorUnchecked(u, row, false);
        target[3 * x] = c.rgbBlue;
        target[3 * x + 1] = c.rgbGreen;
        target[3 * x + 2] = c.rgbRed;
      }
    }
  }

 private:
  int64_t X(int64_t v) const { return static_cast<int64_t>(v * sx_ + (v >= 0 ? 0.5 : -0.5)); }
  int64_t Y(int64_t v) const { return static_cast<int64_t>(v * sy_ + (v >= 0 ? 0.5 : -0.5)); }
  void Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, RGBQUAD c) {
    const int64_t width = picture_.GetWidth(), height = picture_.GetHeight();
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > width) x1 = width;
    if (y1 > height) y1 = height;
    for (int64_t y = y0; y < y1; ++y) {
      uint8_t* row = picture_.GetBits(static_cast<uint32_t>(height - 1 - y));
      for (int64_t x = x0; x < x1; ++x) {
        row[3 * x] = c.rgbBlue;
        row[3 * x + 1] = c.rgbGreen;
        row[3 * x + 2] = c.rgbRed;
      }
    }
  }

  PixImage& picture_;
  double sx_, sy_;
  std::vector<Tool> objects_;
  Tool pen_, brush_;
};

}  // namespace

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
  return Info.Escape == -1 && std::strcmp(message, "output dimensions returned") == 0;
}

const char* PixImageWMF::DecodeMetafile(ImageStream* stream, int32_t forcedWidth, int32_t forcedHeight) {
  const int64_t start = stream->Tell();
  const int64_t size = stream->Size();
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
  const int64_t dpiX = static_cast<int64_t>(screen.widthPixels * 25.4 / screen.widthMm + 0.5);
  const int64_t dpiY = static_cast<int64_t>(screen.heightPixels * 25.4 / screen.heightMm + 0.5);
  bool placeable = n >= 22 && PixLe32(b) == kPlaceableKey;
  if (placeable) {
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= PixLe16(b + 2 * i);
    const uint16_t inch = PixLe16(b + 14);
    placeable = sum == PixLe16(b + 20) && inch >= 1 && inch <= 2540;
  }
  const size_t wmfAt = placeable ? 22 : 0;
  const bool wmf = n >= wmfAt + 18 && (PixLe16(b + wmfAt) == 1 || PixLe16(b + wmfAt) == 2) &&
                   PixLe16(b + wmfAt + 2) == 9 && uint64_t{PixLe32(b + wmfAt + 6)} * 2 <= n - wmfAt;
  if (wmf && (placeable || PixLe32(b) != kPlaceableKey)) {
    kind = Kind::kWmf;
    records = wmfAt + 18;
    if (placeable) {
      const int64_t inch = PixLe16(b + 14);
      originX = S16(b + 6);
      originY = S16(b + 8);
      logicalWidth = int64_t{S16(b + 10)} - originX;
      logicalHeight = int64_t{S16(b + 12)} - originY;
      width = (logicalWidth * dpiX + inch / 2) / inch;
      height = (logicalHeight * dpiY + inch / 2) / inch;
    } else {
      // A metafile without placeable header is as large as what it draws.
      for (size_t at = records; at + 6 <= n;) {
        const uint64_t words = PixLe32(b + at);
        const uint16_t function = PixLe16(b + at + 4);
        if (words < 3 || at + words * 2 > n || function == 0) break;
        if (function == 0x0F43 && words * 2 >= 28) {
          // Destination x, y, width and height sit 20, 18, 16 and 14 bytes into the parameters.
          logicalWidth = std::max<int64_t>(logicalWidth, int64_t{S16(b + at + 26)} + S16(b + at + 22));
          logicalHeight = std::max<int64_t>(logicalHeight, int64_t{S16(b + at + 24)} + S16(b + at + 20));
        }
        at += words * 2;
      }
      width = logicalWidth;
      height = logicalHeight;
    }
  } else if (n >= 100 && PixLe32(b) == 1 && PixLe32(b + 40) == kEmfSignature) {
    kind = Kind::kEmf;
    records = 0;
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
  if (Info.Escape == -1) {
    Header.biWidth = static_cast<int32_t>(width);
    Header.biHeight = static_cast<int32_t>(height);
    Info.Type = kPixWMF;
    Info.FrameCount = 1;
    return "output dimensions returned";
  }
  if (width <= 0 || height <= 0 || logicalWidth <= 0 || logicalHeight <= 0) return "empty WMF";
  if (forcedWidth > 0) width = forcedWidth;
  if (forcedHeight > 0) height = forcedHeight;
  LimitSize(&width, &height);
  if (width <= 0 || height <= 0) return "empty WMF";
  if (!Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24, kPixWMF)) return "";
  Clear(255);  // the window colour: white

  Player player(*this, static_cast<double>(width) / logicalWidth, static_cast<double>(height) / logicalHeight);
  if (kind == Kind::kEmf) {
    for (size_t at = 0; at + 8 <= n;) {
      if (Info.Escape) return "Cancelled";
      const uint32_t type = PixLe32(b + at);
      const uint64_t length = PixLe32(b + at + 4);
      if (length < 8 || (length & 3) || at + length > n || type == 14) break;
      const uint8_t* r = b + at;
      switch (type) {
        case 37: if (length >= 12) player.Select(PixLe32(r + 8)); break;
        case 38: if (length >= 28) player.CreateTool(PixLe32(r + 8), true, PixLe32(r + 12), PixLe32(r + 24)); break;
        case 39: if (length >= 24) player.CreateTool(PixLe32(r + 8), false, PixLe32(r + 12), PixLe32(r + 16)); break;
        case 40: if (length >= 12) player.Delete(PixLe32(r + 8)); break;
        case 43:
          if (length >= 24)
            player.Rectangle(S32(r + 8) - originX, S32(r + 12) - originY, S32(r + 16) - originX, S32(r + 20) - originY);
          break;
        case 81:
          if (length >= 80) {
            const uint64_t infoAt = PixLe32(r + 48), infoBytes = PixLe32(r + 52);
            const uint64_t bitsAt = PixLe32(r + 56), bitsBytes = PixLe32(r + 60);
            // The DIB's header and bits lie inside the record, the bits right after the header here.
            if (infoAt + infoBytes <= length && bitsAt + bitsBytes <= length && bitsAt == infoAt + ((infoBytes + 3) & ~3ull))
              player.StretchDib(S32(r + 24) - originX, S32(r + 28) - originY, S32(r + 72), S32(r + 76), S32(r + 32),
                                S32(r + 36), S32(r + 40), S32(r + 44), r + infoAt,
                                static_cast<int64_t>(bitsAt - infoAt + bitsBytes));
          }
          break;
        default: break;  // other records are passed over
      }
      at += length;
    }
  } else {
    for (size_t at = records; at + 6 <= n;) {
      if (Info.Escape) return "Cancelled";
      const uint64_t words = PixLe32(b + at);
      const uint16_t function = PixLe16(b + at + 4);
      if (words < 3 || at + words * 2 > n || function == 0) break;
      const uint8_t* p = b + at + 6;  // the parameters
      const uint64_t bytes = words * 2 - 6;
      switch (function) {
        case 0x012D: if (bytes >= 2) player.Select(PixLe16(p)); break;
        case 0x01F0: if (bytes >= 2) player.Delete(PixLe16(p)); break;
        case 0x02FA: if (bytes >= 10) player.CreateTool(player.FreeSlot(), true, PixLe16(p), PixLe32(p + 6)); break;
        case 0x02FC: if (bytes >= 8) player.CreateTool(player.FreeSlot(), false, PixLe16(p), PixLe32(p + 2)); break;
        case 0x041B:
          if (bytes >= 8)
            player.Rectangle(S16(p + 6) - originX, S16(p + 4) - originY, S16(p + 2) - originX, S16(p) - originY);
          break;
        case 0x0F43:
          if (bytes >= 22)
            player.StretchDib(S16(p + 20) - originX, S16(p + 18) - originY, S16(p + 16), S16(p + 14), S16(p + 12),
                              S16(p + 10), S16(p + 8), S16(p + 6), p + 22, static_cast<int64_t>(bytes - 22));
          break;
        default: break;
      }
      at += words * 2;
    }
  }
  return nullptr;
}
