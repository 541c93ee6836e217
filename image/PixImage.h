// The image container: one raster picture held as a packed DIB (40-byte header, palette, bottom-up rows padded
// to 4 bytes) with its information record, an optional alpha plane and selection mask, and owned layer and
// frame images. Every codec class derives from it; transforms, colour reduction and codec dispatch are methods.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/PixImageFormat.h"
#include "image/WinBitmap.h"

class ImageStream;
class ImageDrawTarget;
class ImageBitmapSource;

// Bounding box of the selection: x from left to right - 1, y from bottom to top - 1 (top is the larger y).
struct PixSelectionBox {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The information record that travels with a picture (and into work images through CopyInfo).
struct PixImageInfo {
  uint32_t EffectiveWidth;   // bytes per pixel row
  uint8_t* Bits;             // first pixel row inside Dib
  uint32_t Type;             // PixImageFormat of the picture
  char LastError[256];
  int32_t Progress;          // percentage set by long operations
  int32_t Escape;            // 0 run; -1 decoders stop after the size; anything else stops long operations
  int32_t TransparentIndex;  // -1 none
  RGBQUAD TransparentColor;
  float Quality;
  uint8_t JpegScale;
  int32_t Frame;
  int32_t FrameCount;        // frames or pages found by the last decode
  uint32_t FrameDelay;
  int32_t XDpi;
  int32_t YDpi;
  PixSelectionBox SelectionBox;
  uint8_t AlphaMax;
  bool AlphaPaletteEnabled;
  bool Enabled;
  int32_t XOffset;
  int32_t YOffset;
  uint32_t CodecOptions[kPixCodecOptionCount];
  RGBQUAD NearestColor;      // one-entry cache of GetNearestIndex
  uint8_t NearestIndex;
  bool NearestValid;
  uint8_t DisposalMethod;
  bool AllFrames;
  bool LittleEndianHost;
  // Pixel bits Create accepts for this picture (width x height x depth, in whole bytes); a decoded file gets
  // PixImage::kDecodeMaxPictureBits, a rendered page more (SetMaxPictureBits).
  uint64_t MaxPictureBits;
};

class PixImage {
 public:
  explicit PixImage(uint32_t type = kPixUnknown);
  PixImage(uint32_t width, uint32_t height, uint32_t bits, uint32_t type);
  PixImage(PixImage* source, bool copyPixels = true, bool copySelection = true, bool copyAlpha = true);
  virtual ~PixImage();
  PixImage(const PixImage&) = delete;
  PixImage& operator=(const PixImage&) = delete;

  // ---- Lifetime, creation, copying and moving ----
  bool Destroy();
  bool DestroyFrames();
  // A picture's packed bitmap (header, palette and padded rows) never takes more than this many bytes: every
  // size and offset inside it fits a signed 32-bit count. Every page the raster device draws (a bitmap below
  // 2 GB) fits.
  static constexpr uint64_t kMaxDibBytes = 0x7FFFFFFF;
  // What an image accepts unless told otherwise: 2^31 bits of pixels (256 MB), so that a few bytes of a
  // hostile file cannot make a decoder fill gigabytes.
  static constexpr uint64_t kDecodeMaxPictureBits = 0x80000000ull;
  // Raises or lowers the pixel bits this image (and the work images and decoders it hands its settings to)
  // may create; 0 puts the default back. kMaxDibBytes still holds.
  void SetMaxPictureBits(uint64_t bits) { Info.MaxPictureBits = bits ? bits : kDecodeMaxPictureBits; }
  // True when Create can make a picture of this size and depth (raised to 1, 4, 8 or 24 as Create does).
  bool SizeFits(uint32_t width, uint32_t height, uint32_t bits) const;
  // A new picture of at least the given depth (1, 4, 8 or 24) with palette and rows zeroed.
  uint8_t* Create(uint32_t width, uint32_t height, uint32_t bits, uint32_t type);
  bool Copy(PixImage* source, bool copyPixels = true, bool copySelection = true, bool copyAlpha = true);
  // Takes the source's settings (escape flag, frame, codec options, quality, resolution...) while empty.
  void CopyInfo(const PixImage* source);
  // Makes this image a view that shares the source's buffers and frees none of them.
  void ShareFrom(PixImage* source);
  // Moves the source's picture, planes and layers (and with takeFrames its frames) into this image.
  bool Transfer(PixImage* source, bool takeFrames = true);
  void Clear(uint8_t value = 0);

  // ---- Geometry and raw access ----
  uint8_t* GetBits(uint32_t row = 0) const;
  int64_t GetSize() const;
  bool IsInside(int64_t x, int64_t y) const;
  uint8_t* GetPixelAddress(int64_t x, int64_t y) const;
  int32_t GetWidth() const { return Header.biWidth; }
  int32_t GetHeight() const { return Header.biHeight; }
  uint16_t GetBpp() const { return Header.biBitCount; }
  uint32_t GetEffectiveWidth() const { return Info.EffectiveWidth; }
  bool IsValid() const { return Dib != nullptr; }
  uint8_t* GetDib() const { return Dib; }
  bool IsView() const { return ViewOf != nullptr; }

  // ---- Information record ----
  uint32_t GetType() const { return Info.Type; }
  bool SetType(uint32_t type);
  // True (refuse) with a message when there is no stream or no picture; every encoder starts with it.
  bool PrecheckEncode(ImageStream* stream);
  void SetXDpi(int32_t dpi);
  void SetYDpi(int32_t dpi);
  int32_t GetXDpi() const { return Info.XDpi; }
  int32_t GetYDpi() const { return Info.YDpi; }
  const char* GetLastError() const { return Info.LastError; }
  void SetEscape(int32_t escape) { Info.Escape = escape; }
  int32_t GetEscape() const { return Info.Escape; }
  int32_t GetProgress() const { return Info.Progress; }
  int32_t GetFrameCount() const { return Info.FrameCount; }
  void SetOffset(int32_t x, int32_t y) {
    Info.XOffset = x;
    Info.YOffset = y;
  }
  int32_t GetQualityRounded() const { return static_cast<int32_t>(Info.Quality + 0.5f); }
  void SetQuality(uint8_t quality) { Info.Quality = static_cast<float>(quality); }
  uint8_t GetJpegScale() const { return Info.JpegScale; }
  void SetDisposalMethod(uint8_t method) { Info.DisposalMethod = method; }
  uint8_t GetDisposalMethod() const { return Info.DisposalMethod; }
  void SetAllFrames(bool all) { Info.AllFrames = all; }

  // File integers pass through these; identities on a little-endian host.
  uint16_t FromLittleEndian16(uint16_t v) const;
  uint32_t FromLittleEndian32(uint32_t v) const;
  void HeaderFromLittleEndian(BITMAPINFOHEADER* header) const;

  // ---- Pixels ----
  uint8_t GetPixelIndex(int64_t x, int64_t y) const;
  uint8_t GetPixelIndexUnchecked(int64_t x, int64_t y) const;
  void SetPixelIndex(int64_t x, int64_t y, uint8_t index);
  void SetPixelIndexUnchecked(int64_t x, int64_t y, uint8_t index);
  RGBQUAD GetPixelColor(int64_t x, int64_t y, bool withAlpha = true) const;
  RGBQUAD GetPixelColorUnchecked(int64_t x, int64_t y, bool withAlpha = true) const;
  void SetPixelColor(int64_t x, int64_t y, RGBQUAD color, bool setAlpha = false);
  void SetPixelColorUnchecked(int64_t x, int64_t y, RGBQUAD color, bool setAlpha = false);
  void SetPixelRgb(int64_t x, int64_t y, COLORREF color);

  // ---- Palette ----
  RGBQUAD* GetPalette() const;
  uint32_t GetPaletteSize() const { return Header.biClrUsed * 4; }
  uint32_t GetColorCount() const { return Header.biClrUsed; }
  bool HasPalette() const { return Header.biClrUsed != 0; }
  RGBQUAD GetPaletteColor(uint8_t index) const;
  bool GetPaletteRgb(uint8_t index, uint8_t* red, uint8_t* green, uint8_t* blue) const;
  void SetPaletteColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 0);
  void SetPaletteColor(uint8_t index, RGBQUAD color);
  void SetPalette(const RGBQUAD* palette, uint32_t count);
  void SetPalette(uint32_t count, const uint8_t* red, const uint8_t* green = nullptr, const uint8_t* blue = nullptr);
  void SetPalette(const uint8_t* rgbTriples, uint32_t count);
  void SetGrayPalette();
  bool HasGrayPalette() const;
  uint8_t GetNearestIndex(RGBQUAD color);
  void SwapIndex(uint8_t a, uint8_t b);
  void SwapRedBlue();
  void RgbToBgr(uint8_t* buffer, int64_t length) const;
  static RGBQUAD RgbToQuad(COLORREF color);
  uint32_t GetImportantColors() const { return Header.biClrImportant; }
  void SetImportantColors(uint32_t count);
  bool HasAlphaPalette() const;
  void SetStandardPalette();

  // ---- Transparency ----
  int32_t GetTransparentIndex() const { return Info.TransparentIndex; }
  void SetTransparentIndex(int32_t index);
  bool IsTransparent() const { return Info.TransparentIndex >= 0; }
  void SetTransparentColor(RGBQUAD color);
  RGBQUAD GetTransparentColor() const;

  // Converts packed 16- or 32-bit bit-field pixels into this 24-bit picture, last row and pixel first, so that
  // the source may be this picture's own buffer holding the packed data at its start.
  void ExpandBitfields(const uint8_t* source, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                       uint32_t bits);
  // Luminance of the blue-green-red bytes at a minus that at b.
  static int CompareLuminance(const void* a, const void* b);

  // ---- Alpha plane ----
  bool HasAlpha() const { return Alpha != nullptr; }
  bool CreateAlpha();
  void DeleteAlpha();
  void ClearAlpha();
  void InvertAlpha();
  bool CopyAlphaFrom(const PixImage* source);
  bool SetAlphaFromGray(const PixImage* source);
  void SetAlpha(int64_t x, int64_t y, uint8_t value);
  uint8_t GetAlpha(int64_t x, int64_t y) const;
  uint8_t* GetAlphaPointer(int64_t x, int64_t y) const;
  uint8_t GetAlphaUnchecked(int64_t x, int64_t y) const;
  bool FlipAlpha();
  bool MirrorAlpha();

  // ---- Selection mask ----
  bool HasSelection() const { return Selection != nullptr; }
  bool CreateSelection();
  bool DeleteSelection();
  bool IsSelected(int64_t x, int64_t y) const;
  bool CopySelectionFrom(const PixImage* source);
  void SetSelected(int64_t x, int64_t y, uint8_t value);
  uint8_t GetSelectedUnchecked(int64_t x, int64_t y) const;
  bool FlipSelection();
  bool MirrorSelection();

  // ---- Encode and decode dispatch ----
  bool Encode(ImageStream* stream, uint32_t type);
  bool Decode(ImageStream* stream, uint32_t type);
  bool EncodeFile(FILE* file, uint32_t type);
  bool DecodeFile(FILE* file, uint32_t type);
  bool Save(const char* fileName, uint32_t type);
  bool Load(const char* fileName, uint32_t type = kPixUnknown);
  // Encodes into a new C-heap block (*buffer must be null on entry); the caller frees it with free.
  bool EncodeMemory(uint8_t** buffer, int64_t* size, uint32_t type);
  uint32_t GetCodecOption(uint32_t type = kPixUnknown) const;
  bool SetCodecOption(uint32_t value, uint32_t type = kPixUnknown);
  // Builds the picture from a packed DIB (info header, palette, rows) of size bytes; nothing past the size
  // is read.
  bool CreateFromDib(const void* dib, int64_t size);
  // Builds the picture from all rows of a device bitmap at its own size and depth.
  bool CreateFromBitmap(ImageBitmapSource* bitmap);
  // Paints the picture stretched into (x, y, width, height) of the target; 0 without picture or target.
  int32_t Draw(ImageDrawTarget* target, int32_t x, int32_t y, int32_t width, int32_t height,
               uint32_t rop = 0x00CC0020);

  // ---- Transforms ----
  bool GrayScale();
  bool Flip(bool flipSelection = true, bool flipAlpha = true);
  bool Mirror(bool mirrorSelection = true, bool mirrorAlpha = true);
  bool RotateLeft(PixImage* destination = nullptr);
  bool RotateRight(PixImage* destination = nullptr);
  bool Rotate(float angle, PixImage* destination = nullptr);
  // Modes: 1 nearest pixel, 2 bicubic, others bilinear (area averaging when a 24-bit picture shrinks).
  bool Resample(int64_t newWidth, int64_t newHeight, int mode = 1, PixImage* destination = nullptr);
  bool Negative();
  bool ShiftRgb(int32_t red, int32_t green, int32_t blue);
  bool IncreaseBpp(uint32_t bits);
  bool Threshold(uint8_t level);

  // ---- Colour reduction ----
  bool DecreaseBpp(uint32_t bits, bool errorDiffusion, const RGBQUAD* palette = nullptr, uint32_t count = 0);

#ifdef VELLUMOR_VALIDATE
  // Checks that the header, the row geometry and the planes agree; aborts on a broken invariant.
  void Validate() const;
#else
  void Validate() const {}
#endif

 protected:
  void Init(uint32_t type);
  // Copies a message into LastError (at most 255 characters); an empty or null message is ignored.
  void SetLastError(const char* message);
  // The work image of a transform: type 0, this image's settings, the given size and depth, and with copyPlanes
  // copies of the selection and alpha planes. On failure its message becomes this image's.
  bool MakeWorkImage(PixImage& work, int64_t width, int64_t height, uint32_t bits, bool copyPlanes = false);
  // A quarter turn (clockwise: RotateRight) into the destination, or into this image when there is none.
  template <bool Clockwise>
  bool RotateQuarter(PixImage* destination);
  // Puts a finished work image into the destination, or into this image when there is none.
  bool TransferResult(PixImage& work, PixImage* destination);
  // Number of palette entries the nearest-colour search covers.
  uint32_t NearestSearchCount() const;
  uint8_t SearchNearestIndex(RGBQUAD color) const;
  bool EscapeRequested() const { return Info.Escape != 0; }
  // Clears the pixel rows from row upwards: rows an escape left unwritten are black rather than undefined.
  void ClearRowsFrom(int64_t row);

  // Frames of an animation or multipage file, owned by this image: the decoder that fills them hands the
  // array (made with ImageAlloc) and its length over here.
  void AdoptFrames(PixImage** frames, int32_t count);

  uint8_t* Dib;
  BITMAPINFOHEADER Header;
  PixImageInfo Info;
  uint8_t* Selection;
  uint8_t* Alpha;
  PixImage** Layers;
  PixImage** Frames;
  // Entries of Layers and Frames. Kept apart from Info.FrameCount, which a decoder sets to the number of pages
  // it found whether or not it built frame images.
  int32_t LayerCount;
  int32_t FrameSlots;
  // The image whose buffers this view shares, or null.
  PixImage* ViewOf;

 private:
  // Takes the source's header, record, pixels, planes and layers as they are (shared, not copied).
  void TakeBuffersOf(const PixImage* source);
  void MoveFrom(PixImage* source, bool takeFrames);
};

// Pixels per metre for a resolution in dots per inch, and back (0 pixels per metre reads as 72 dpi).
int32_t PixDpiToPelsPerMeter(int32_t dpi);
int32_t PixPelsPerMeterToDpi(int32_t pelsPerMeter);
