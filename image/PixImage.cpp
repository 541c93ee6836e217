// PixImage core: construction, creation with its limits, copying, views, transfer, resolution and byte order.
#include "image/PixImage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/ImageAlloc.h"
#include "image/ImageStream.h"

namespace {

// The size of BITMAPINFOHEADER, the only header this code writes.
constexpr uint32_t kInfoHeaderSize = 40;

// Rounds up to a supported depth: 2 becomes 4, 16 and 32 become 24.
uint32_t DepthFor(uint32_t bits) { return bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24; }

// Bytes of the packed bitmap (header, palette, padded rows) of a picture, exact in 64 bits.
uint64_t DibBytes(uint32_t width, uint32_t height, uint32_t depth) {
  // Indexed depths carry a full palette. Rows are padded to 4 bytes: 10 pixels take 4 bytes at 1
  // bit and 32 bytes at 24 bits, so 10 by 3 at 24 bits gives 40 + 0 + 96 = 136 bytes.
  const uint32_t colors = depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0;
  const uint64_t rowBytes = ((static_cast<uint64_t>(width) * depth + 31) / 32) * 4;
  return kInfoHeaderSize + colors * 4ull + rowBytes * height;
}

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

}  // namespace

int32_t PixDpiToPelsPerMeter(int32_t dpi) {
  // 39.37007874015748 inches per metre, rounded to nearest: 96 dpi gives 3779.53, which becomes
  // 3780; results outside int32 are clamped.
  double ppm = std::floor(dpi * 39.37007874015748 + 0.5);
  if (ppm > INT32_MAX) return INT32_MAX;
  if (ppm < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(ppm);
}

int32_t PixPelsPerMeterToDpi(int32_t pelsPerMeter) {
  // Zero means the resolution is unknown and reads as 72. Example: 3780 * 0.0254 = 96.01, rounded
  // to 96.
  if (pelsPerMeter == 0) return 72;
  return static_cast<int32_t>(std::floor(pelsPerMeter * 0.0254 + 0.5));
}

// ---- Construction and lifetime ----

PixImage::PixImage(uint32_t type) { Init(type); }

PixImage::PixImage(uint32_t width, uint32_t height, uint32_t bits, uint32_t type) {
  Init(type);
  // If Create fails the image stays empty and the reason is in the last error.
  Create(width, height, bits, type);
}

PixImage::PixImage(PixImage* source, bool copyPixels, bool copySelection, bool copyAlpha) {
  Init(source ? source->GetType() : kPixUnknown);
  if (source) Copy(source, copyPixels, copySelection, copyAlpha);
}

PixImage::~PixImage() {
  // The frames go before the own buffers; a view refuses both, so shared buffers stay with their
  // owner.
  DestroyFrames();
  Destroy();
}

void PixImage::Init(uint32_t type) {
  Dib = nullptr;
  Selection = nullptr;
  Alpha = nullptr;
  Layers = nullptr;
  Frames = nullptr;
  LayerCount = 0;
  FrameSlots = 0;
  ViewOf = nullptr;
  std::memset(&Header, 0, sizeof Header);
  std::memset(&Info, 0, sizeof Info);
  Info.Type = type;
  Info.Quality = 90.0f;
  Info.AlphaMax = 255;
  Info.TransparentIndex = -1;
  Info.Enabled = true;
  Info.LittleEndianHost = true;
  Info.MaxPictureBits = kDecodeMaxPictureBits;
  // No buffer exists yet, so only the header's pels-per-metre are set.
  SetXDpi(96);
  SetYDpi(96);
}

bool PixImage::Destroy() {
  // A view does not own its buffers, so it returns false and frees nothing; frames are left to
  // DestroyFrames.
  if (ViewOf) return false;
  for (int32_t i = 0; i < LayerCount; ++i) delete Layers[i];
  ImageFree(Layers);
  Layers = nullptr;
  LayerCount = 0;
  ImageFree(Selection);
  ImageFree(Alpha);
  ImageFree(Dib);
  Selection = nullptr;
  Alpha = nullptr;
  Dib = nullptr;
  Info.Bits = nullptr;
  return true;
}

bool PixImage::DestroyFrames() {
  if (ViewOf) return false;
  if (!Frames) return true;
  // Every slot is deleted, empty ones included, which is a no-op for null.
  for (int32_t i = 0; i < FrameSlots; ++i) delete Frames[i];
  ImageFree(Frames);
  Frames = nullptr;
  FrameSlots = 0;
  Info.FrameCount = 0;
  return true;
}

void PixImage::AdoptFrames(PixImage** frames, int32_t count) {
  DestroyFrames();
  Frames = frames;
  // The array and the frames it holds are owned from now on; with a null array the count is
  // ignored.
  FrameSlots = frames ? count : 0;
}

void PixImage::SetLastError(const char* message) {
  // A null or empty message leaves the previous error in place.
  if (!message || !*message) return;
  std::strncpy(Info.LastError, message, sizeof Info.LastError - 1);
  // strncpy does not terminate a message that fills the buffer, so the last byte is set by hand.
  Info.LastError[sizeof Info.LastError - 1] = 0;
}

// ---- Create ----

bool PixImage::SizeFits(uint32_t width, uint32_t height, uint32_t bits) const {
  // The products are exact in 64 bits; the pixel bits are counted in whole bytes, so a product up to 7 bits
  // past the limit passes.
  const uint32_t depth = DepthFor(bits);
  const uint64_t pictureBits = static_cast<uint64_t>(width) * height * depth;
  // A record zeroed by a transfer away means the default.
  const uint64_t limit = Info.MaxPictureBits ? Info.MaxPictureBits : kDecodeMaxPictureBits;
  // Masking off the low three bits lets, e.g., 1007 bits pass a limit of 1000.
  return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
         (pictureBits & ~uint64_t{7}) <= limit && DibBytes(width, height, depth) <= kMaxDibBytes;
}

uint8_t* PixImage::Create(uint32_t width, uint32_t height, uint32_t bits, uint32_t type) {
  // A view cannot be recreated in place, because Destroy refuses it.
  if (!Destroy()) return nullptr;
  if (width == 0 || height == 0) {
    SetLastError("PixImage::Create : width and height must be greater than zero");
    return nullptr;
  }
  const uint32_t depth = DepthFor(bits);
  // Example: an 8-bit picture of 10 by 10 is 800 bits, and the buffer is 40 + 1024 + 12 * 10 =
  // 1184 bytes.
  if (!SizeFits(width, height, depth)) {
    SetLastError("PIXIMAGE_MAX_MEMORY exceeded");
    return nullptr;
  }
  const uint32_t colors = depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0;
  const uint64_t rowBytes = ((static_cast<uint64_t>(width) * depth + 31) / 32) * 4;
  const uint64_t imageSize = rowBytes * height;
  const uint64_t total = DibBytes(width, height, depth);

  // EffectiveWidth is the padded row stride that GetBits multiplies by.
  Info.EffectiveWidth = static_cast<uint32_t>(rowBytes);
  Header.biSize = kInfoHeaderSize;
  Header.biWidth = static_cast<int32_t>(width);
  Header.biHeight = static_cast<int32_t>(height);
  Header.biPlanes = 1;
  Header.biBitCount = static_cast<uint16_t>(depth);
  Header.biCompression = BI_RGB;
  Header.biSizeImage = static_cast<uint32_t>(imageSize);
  // Indexed pictures always record a full palette here, which GetSize and GetBits count on.
  Header.biClrUsed = colors;
  Info.Type = type;
  Info.NearestValid = false;

  // Palette and rows start zeroed: decoders leave what a short file lacks black, never undefined.
  Dib = static_cast<uint8_t*>(ImageAllocZeroed(static_cast<int64_t>(total)));
  if (!Dib) {
    SetLastError("PixImage::Create can't allocate memory");
    return nullptr;
  }
  // The buffer holds its own header, so it is a complete packed DIB; GetBits reads the header size
  // back from it.
  std::memcpy(Dib, &Header, sizeof Header);
  Info.Bits = GetBits(0);
  Validate();
  return Dib;
}

// ---- Copying and moving ----

bool PixImage::Copy(PixImage* source, bool copyPixels, bool copySelection, bool copyAlpha) {
  if (!source || source == this) return false;
  // A view's copy is another view of the same owner, not a deep copy.
  if (source->ViewOf) {
    ShareFrom(source);
    return true;
  }
  // Our own buffers go first, so that the copied record cannot describe them.
  if (!Destroy()) return false;
  // The source's record (resolution, quality, limits) comes over, and Create then resets the size
  // fields, the type and the row pointer.
  Info = source->Info;
  Info.Bits = nullptr;
  Header = source->Header;
  if (!Create(static_cast<uint32_t>(source->GetWidth()), static_cast<uint32_t>(source->GetHeight()),
              source->GetBpp(), source->GetType()))
    return false;
  if (copyPixels && source->Dib) {
    // Both images have the same size and depth, so the whole DIB, header and palette included,
    // fits.
    std::memcpy(Dib, source->Dib, static_cast<size_t>(GetSize()));
  } else if (source->HasPalette()) {
    // Without pixels only the palette comes over, at most 256 entries.
    SetPalette(source->GetPalette(), source->GetColorCount() > 256 ? 256 : source->GetColorCount());
  }
  if (copySelection && source->Selection) CopySelectionFrom(source);
  if (copyAlpha && source->Alpha) CopyAlphaFrom(source);
  return true;
}

void PixImage::CopyInfo(const PixImage* source) {
  // Only an image without pixels takes a record, so it never describes someone else's buffer.
  if (Dib || !source || source == this) return;
  Info = source->Info;
  // The record carries a row pointer of the source's picture; this empty image has none.
  Info.Bits = nullptr;
  Info.EffectiveWidth = 0;
  Info.NearestValid = false;
}

void PixImage::ShareFrom(PixImage* source) {
  if (!source || source == this) return;
  // Whatever this image owned is released first rather than forgotten.
  DestroyFrames();
  Destroy();
  // Pointers only: the buffers stay owned by the source, and ViewOf makes Destroy and
  // DestroyFrames refuse them here.
  TakeBuffersOf(source);
  Frames = source->Frames;
  FrameSlots = source->FrameSlots;
  ViewOf = source;
}

void PixImage::TakeBuffersOf(const PixImage* source) {
  Header = source->Header;
  Info = source->Info;
  Dib = source->Dib;
  Selection = source->Selection;
  Alpha = source->Alpha;
  Layers = source->Layers;
  LayerCount = source->LayerCount;
}

void PixImage::MoveFrom(PixImage* source, bool takeFrames) {
  TakeBuffersOf(source);
  // The source is left empty with a zeroed record, which is why SizeFits treats a zero limit as
  // the default.
  std::memset(&source->Header, 0, sizeof source->Header);
  std::memset(&source->Info, 0, sizeof source->Info);
  source->Dib = nullptr;
  source->Selection = nullptr;
  source->Alpha = nullptr;
  source->Layers = nullptr;
  source->LayerCount = 0;
  // Without takeFrames the frames stay with the source.
  if (takeFrames) {
    DestroyFrames();
    Frames = source->Frames;
    FrameSlots = source->FrameSlots;
    source->Frames = nullptr;
    source->FrameSlots = 0;
  }
}

bool PixImage::Transfer(PixImage* source, bool takeFrames) {
  if (!source || source == this) return false;
  // A view's buffers belong to another image: taking them over would free them twice.
  if (source->ViewOf) return false;
  // Also fails for a view, whose buffers cannot be replaced.
  if (!Destroy()) return false;
  MoveFrom(source, takeFrames);
  Validate();
  return true;
}

void PixImage::Clear(uint8_t value) {
  if (!Dib) return;
  uint8_t fill = value;
  // At 1 bit any nonzero value sets every pixel; at 4 bits the value fills both nibbles, e.g. 5 *
  // 17 = 0x55.
  if (Header.biBitCount == 1) fill = value ? 255 : 0;
  else if (Header.biBitCount == 4) fill = static_cast<uint8_t>((value & 15) * 17);
  std::memset(Info.Bits, fill, Header.biSizeImage);
}

void PixImage::ClearRowsFrom(int64_t row) {
  if (!Dib || row < 0 || row >= GetHeight()) return;
  // Rows are counted in storage order from row to the last; each is a full padded stride.
  std::memset(GetBits(static_cast<uint32_t>(row)), 0, static_cast<size_t>(GetHeight() - row) * Info.EffectiveWidth);
}

// ---- Geometry ----

uint8_t* PixImage::GetBits(uint32_t row) const {
  if (!Dib) return nullptr;
  // Any row from the height on returns null.
  if (row >= static_cast<uint32_t>(Header.biHeight)) return nullptr;
  uint32_t headerSize;
  std::memcpy(&headerSize, Dib, sizeof headerSize);
  return Dib + headerSize + GetPaletteSize() + static_cast<size_t>(row) * Info.EffectiveWidth;
}

int64_t PixImage::GetSize() const {
  // Header, pixels and palette, e.g. 40 + 96 + 0 = 136 for 10 by 3 at 24 bits.
  return static_cast<int64_t>(Header.biSize) + Header.biSizeImage + static_cast<int64_t>(Header.biClrUsed) * 4;
}

bool PixImage::IsInside(int64_t x, int64_t y) const {
  return x >= 0 && y >= 0 && x < Header.biWidth && y < Header.biHeight;
}

uint8_t* PixImage::GetPixelAddress(int64_t x, int64_t y) const {
  // Only paletteless (24-bit) images have an address per pixel, 3 bytes each; x and y are not
  // checked here, and IsInside tells whether they lie in the picture.
  if (!Dib || Header.biClrUsed != 0) return nullptr;
  return Info.Bits + static_cast<size_t>(y) * Info.EffectiveWidth + static_cast<size_t>(x) * 3;
}

// ---- Information record ----

bool PixImage::SetType(uint32_t type) {
  if (type >= 1 && type <= 21) {
    Info.Type = type;
    return true;
  }
  // A type outside 1 to 21 is stored as 0 (unknown) and reported as false.
  Info.Type = 0;
  return false;
}

bool PixImage::PrecheckEncode(ImageStream* stream) {
  if (!stream) {
    SetLastError("null file handler");
    // True means encoding must stop; the reason is in the last error.
    return true;
  }
  if (!Dib) {
    SetLastError("null image!!!");
    return true;
  }
  return false;
}

void PixImage::SetXDpi(int32_t dpi) {
  if (dpi < 1) dpi = 96;
  Info.XDpi = dpi;
  Header.biXPelsPerMeter = PixDpiToPelsPerMeter(dpi);
  // The copy of the header inside the buffer is kept in step, so an encoder that writes the buffer
  // carries the new resolution.
  if (Dib) reinterpret_cast<BITMAPINFOHEADER*>(Dib)->biXPelsPerMeter = Header.biXPelsPerMeter;
}

void PixImage::SetYDpi(int32_t dpi) {
  if (dpi < 1) dpi = 96;
  Info.YDpi = dpi;
  Header.biYPelsPerMeter = PixDpiToPelsPerMeter(dpi);
  if (Dib) reinterpret_cast<BITMAPINFOHEADER*>(Dib)->biYPelsPerMeter = Header.biYPelsPerMeter;
}

uint16_t PixImage::FromLittleEndian16(uint16_t v) const { return Info.LittleEndianHost ? v : Swap16(v); }

uint32_t PixImage::FromLittleEndian32(uint32_t v) const { return Info.LittleEndianHost ? v : Swap32(v); }

void PixImage::HeaderFromLittleEndian(BITMAPINFOHEADER* h) const {
  // The same swap applies to the signed fields through their unsigned bits.
  auto s32 = [this](int32_t v) { return static_cast<int32_t>(FromLittleEndian32(static_cast<uint32_t>(v))); };
  h->biSize = FromLittleEndian32(h->biSize);
  h->biWidth = s32(h->biWidth);
  h->biHeight = s32(h->biHeight);
  h->biPlanes = FromLittleEndian16(h->biPlanes);
  h->biBitCount = FromLittleEndian16(h->biBitCount);
  h->biCompression = FromLittleEndian32(h->biCompression);
  h->biSizeImage = FromLittleEndian32(h->biSizeImage);
  h->biXPelsPerMeter = s32(h->biXPelsPerMeter);
  h->biYPelsPerMeter = s32(h->biYPelsPerMeter);
  h->biClrUsed = FromLittleEndian32(h->biClrUsed);
  h->biClrImportant = FromLittleEndian32(h->biClrImportant);
}

// ---- Work images of transforms ----

bool PixImage::MakeWorkImage(PixImage& work, int64_t width, int64_t height, uint32_t bits, bool copyPlanes) {
  // The work image takes this image's record, so limits and resolution carry over before Create.
  work.CopyInfo(this);
  // Sizes past 32 bits reach Create as sizes it refuses with its own message.
  auto side = [](int64_t v) { return static_cast<uint32_t>(v <= 0 ? 0 : v > UINT32_MAX ? UINT32_MAX : v); };
  if (!work.Create(side(width), side(height), bits, Info.Type)) {
    SetLastError(work.GetLastError());
    return false;
  }
  if (copyPlanes) {
    work.CopySelectionFrom(this);
    work.CopyAlphaFrom(this);
  }
  return true;
}

bool PixImage::TransferResult(PixImage& work, PixImage* destination) {
  // The work image's buffers move to the destination (or to this image) and the work image is left
  // empty; false when the destination is a view.
  return (destination ? destination : this)->Transfer(&work);
}

#ifdef VELLUMOR_VALIDATE
void PixImage::Validate() const {
  if (!Dib) {
    if (Selection || Alpha) std::abort();
    return;
  }
  const auto* stored = reinterpret_cast<const BITMAPINFOHEADER*>(Dib);
  uint32_t depth = Header.biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) std::abort();
  if (Header.biWidth <= 0 || Header.biHeight <= 0) std::abort();
  uint64_t rowBytes = ((static_cast<uint64_t>(Header.biWidth) * depth + 31) / 32) * 4;
  if (rowBytes != Info.EffectiveWidth) std::abort();
  if (rowBytes * static_cast<uint64_t>(Header.biHeight) != Header.biSizeImage) std::abort();
  // Indexed depths always carry the full palette that Create records.
  uint32_t colors = depth == 24 ? 0 : 1u << depth;
  if (Header.biClrUsed != colors) std::abort();
  if (stored->biSize != 40 || stored->biWidth != Header.biWidth || stored->biHeight != Header.biHeight ||
      stored->biBitCount != Header.biBitCount || stored->biClrUsed != Header.biClrUsed)
    std::abort();
  // Pixels start right after the 40-byte header and the palette.
  if (Info.Bits != Dib + 40 + colors * 4) std::abort();
}
#endif
