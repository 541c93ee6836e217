// The raster device's images and masks: stencil masks in the fill colour, images with or without a colour
// key, with an explicit one-bit mask or with a soft mask, and stencil masks that become soft masks. Samples
// are read row by row through the image sample reader, turned into the rasteriser's colour bytes through the
// image's sample map, and handed to the rasteriser, which scales and maps them onto the bitmap.
#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/content/PdfBoxBounds.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfImageSampleMap.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"
#include "engine/raster/RasterOutputDevice.h"
#include "engine/raster/RasterPipe.h"
#include "engine/streams/PdfImageSampleReader.h"

namespace {

// A row of more samples than this is not drawn: no real image comes near it, and the row buffers of a
// claimed width the data cannot back would be allocated before the first byte is read.
constexpr int64_t kMaxRowSamples = int64_t{1} << 24;

// The image's unit square in device space, its first row at the top.
void ImageMatrix(const PdfGraphicsState* state, double m[6]) {
  const double* c = state->ctm;
  m[0] = c[0];
  m[1] = c[1];
  m[2] = -c[2];
  m[3] = -c[3];
  m[4] = c[2] + c[4];
  m[5] = c[3] + c[5];
}

// A 16.16 component (already limited to 0..1) as a colour byte.
inline uint8_t ComponentByte(PdfColorComponent c) {
  const int64_t v = c < 0 ? 0 : (c > kPdfColorOne ? kPdfColorOne : c);
  return static_cast<uint8_t>((v * 255 + 0x8000) >> 16);
}

// True when the map's colours are its three components limited one by one (device and calibrated RGB,
// directly or as the alternate of ICC-based spaces): each component then converts through a table of its own.
bool IsComponentwiseRgb(const PdfImageSampleMap& map) {
  if (map.baseSpace || map.componentCount != 3) return false;
  const PdfColorSpace* s = map.colorSpace;
  for (int32_t depth = 0; s && s->Mode() == PdfColorSpaceMode::kIccBased && depth <= kPdfMaxColorSpaceDepth; ++depth) {
    s = static_cast<const PdfIccBasedColorSpace*>(s)->alternate;
  }
  return s && (s->Mode() == PdfColorSpaceMode::kDeviceRgb || s->Mode() == PdfColorSpaceMode::kCalRgb) &&
         s->ComponentCount() == 3;
}

// Turns rows of samples into the rasteriser's colour bytes (R, G, B, or gray). One-component images and
// component-wise RGB images go through tables computed once per sample value; others pixel by pixel
// through the map.
class ImageRowConverter {
 public:
  ImageRowConverter(const PdfImageSampleMap* map, bool rgbOutput)
      : map_(map), comps_(map->componentCount), rgb_(rgbOutput) {
    const int32_t values = map->SampleValueCount();
    if (comps_ == 1) {
      table_ = CheckedAllocArrayOf<uint8_t>(values * (rgb_ ? 3 : 1));
      for (int32_t s = 0; s < values; ++s) {
        const uint8_t sample = static_cast<uint8_t>(s);
        if (rgb_) {
          PdfColorComponent c[3];
          map->PixelToRgb(&sample, c);
          for (int32_t i = 0; i < 3; ++i) table_[3 * s + i] = ComponentByte(c[i]);
        } else {
          PdfColorComponent g;
          map->PixelToGray(&sample, &g);
          table_[s] = ComponentByte(g);
        }
      }
      mode_ = kOneComponent;
    } else if (rgb_ && IsComponentwiseRgb(*map)) {
      table_ = CheckedAllocArrayOf<uint8_t>(3 * 256);
      for (int32_t i = 0; i < 3; ++i) {
        for (int32_t s = 0; s < 256; ++s) table_[256 * i + s] = s < values ? ComponentByte(map->lookup[i][s]) : 0;
      }
      mode_ = kPerComponent;
    }
  }
  ~ImageRowConverter() { CheckedFree(table_); }
  ImageRowConverter(const ImageRowConverter&) = delete;
  ImageRowConverter& operator=(const ImageRowConverter&) = delete;

  void Convert(const uint8_t* samples, uint8_t* out, int32_t width) const {
    switch (mode_) {
      case kOneComponent:
        if (rgb_) {
          for (int32_t x = 0; x < width; ++x, out += 3) {
            const uint8_t* t = table_ + 3 * samples[x];
            out[0] = t[0];
            out[1] = t[1];
            out[2] = t[2];
          }
        } else {
          for (int32_t x = 0; x < width; ++x) out[x] = table_[samples[x]];
        }
        return;
      case kPerComponent:
        for (int32_t x = 0; x < width; ++x, samples += 3, out += 3) {
          out[0] = table_[samples[0]];
          out[1] = table_[256 + samples[1]];
          out[2] = table_[512 + samples[2]];
        }
        return;
      case kPerPixel:
        for (int32_t x = 0; x < width; ++x, samples += comps_) {
          if (rgb_) {
            PdfColorComponent c[3];
            map_->PixelToRgb(samples, c);
            *out++ = ComponentByte(c[0]);
            *out++ = ComponentByte(c[1]);
            *out++ = ComponentByte(c[2]);
          } else {
            PdfColorComponent g;
            map_->PixelToGray(samples, &g);
            *out++ = ComponentByte(g);
          }
        }
        return;
    }
  }

 private:
  enum Mode { kPerPixel, kOneComponent, kPerComponent };
  const PdfImageSampleMap* map_;
  int32_t comps_;
  bool rgb_;
  Mode mode_ = kPerPixel;
  uint8_t* table_ = nullptr;
};

// ---- Row sources ---------------------------------------------------------------------------------------------

struct MaskRows {
  PdfImageSampleReader* reader;
  uint8_t invert;  // 1 when a 0 sample paints
  int32_t width, height;
  int32_t rows = 0;
};

bool ImageMaskRowSource(void* data, uint8_t* row) {
  MaskRows* m = static_cast<MaskRows*>(data);
  if (m->rows >= m->height) return false;
  const uint8_t* samples = m->reader->ReadLine();
  if (!samples) return false;
  for (int32_t x = 0; x < m->width; ++x) row[x] = samples[x] ^ m->invert;
  ++m->rows;
  return true;
}

// An explicit one-bit mask read row by row alongside the image it masks, at most as fine as the image:
// image pixel (x, y) takes mask sample (((x + 1) w - 1) / width, ((y + 1) h - 1) / height), the repeat
// steps of scaling the mask up to the image's size.
class MaskAlongImage {
 public:
  MaskAlongImage(PdfImageSampleReader* reader, bool maskInvert, int32_t maskWidth, int32_t maskHeight, int32_t width,
                 int32_t height)
      : reader_(reader), paint_(maskInvert ? 1 : 0), maskW_(maskWidth), maskH_(maskHeight), height_(height),
        columns_(width) {
    for (int32_t x = 0; x < width; ++x) {
      columns_[x] = static_cast<int32_t>(((int64_t{x} + 1) * maskWidth - 1) / width);
    }
  }

  // Alpha bytes of image row y (rows are asked for in order).
  void AlphaRow(int32_t y, uint8_t* alpha, int32_t width) {
    const int32_t wanted = static_cast<int32_t>(((int64_t{y} + 1) * maskH_ - 1) / height_);
    while (read_ <= wanted && !ended_) {
      row_ = reader_->ReadLine();
      if (!row_) ended_ = true;
      ++read_;
    }
    if (ended_ || !row_) {
      std::fill(alpha, alpha + width, 0);  // mask rows that never came leave the page alone
      return;
    }
    for (int32_t x = 0; x < width; ++x) alpha[x] = row_[columns_[x]] == paint_ ? 255 : 0;
  }

 private:
  PdfImageSampleReader* reader_;
  uint8_t paint_;  // the sample value that lets the image through
  int32_t maskW_, maskH_, height_;
  RasterScratch<int32_t> columns_;
  const uint8_t* row_ = nullptr;
  int32_t read_ = 0;
  bool ended_ = false;
};

struct ImageRows {
  PdfImageSampleReader* reader;
  const ImageRowConverter* converter;
  int32_t width, height, comps;
  const int* colorKey = nullptr;  // low, high per component, in the reader's sample bytes
  MaskAlongImage* mask = nullptr;
  int32_t rows = 0;
};

const uint8_t* NextSamples(ImageRows* r, uint8_t* color) {
  if (r->rows >= r->height) return nullptr;
  const uint8_t* samples = r->reader->ReadLine();
  if (!samples) return nullptr;
  r->converter->Convert(samples, color, r->width);
  return samples;
}

bool ImageRowSource(void* data, uint8_t* color, uint8_t*) {
  ImageRows* r = static_cast<ImageRows*>(data);
  if (!NextSamples(r, color)) return false;
  ++r->rows;
  return true;
}

bool ColorKeyImageRowSource(void* data, uint8_t* color, uint8_t* alpha) {
  ImageRows* r = static_cast<ImageRows*>(data);
  const uint8_t* samples = NextSamples(r, color);
  if (!samples) return false;
  const int* key = r->colorKey;
  for (int32_t x = 0; x < r->width; ++x, samples += r->comps) {
    bool inside = true;
    for (int32_t i = 0; i < r->comps && inside; ++i) inside = samples[i] >= key[2 * i] && samples[i] <= key[2 * i + 1];
    alpha[x] = inside ? 0 : 255;
  }
  ++r->rows;
  return true;
}

bool MaskedImageRowSource(void* data, uint8_t* color, uint8_t* alpha) {
  ImageRows* r = static_cast<ImageRows*>(data);
  if (!NextSamples(r, color)) return false;
  r->mask->AlphaRow(r->rows, alpha, r->width);
  ++r->rows;
  return true;
}

// Reads and drops the rows after the first `rows` (the data of an inline image must be read to its end).
void DropRemainingRows(PdfImageSampleReader* reader, int32_t rows, int32_t height) {
  for (; rows < height; ++rows) {
    if (!reader->ReadLine()) return;
  }
}

bool RowFits(int32_t width, int32_t components) { return int64_t{width} * components <= kMaxRowSamples; }

// Rows of a reduced soft mask, top first.
struct ReducedMaskRows {
  const RasterReducedMask* mask;
  int32_t rows = 0;
};

bool ReducedMaskRowSource(void* data, uint8_t* gray, uint8_t*) {
  ReducedMaskRows* r = static_cast<ReducedMaskRows*>(data);
  if (r->rows >= r->mask->Height()) return false;
  const uint8_t* row = r->mask->Row(r->rows++);
  std::copy(row, row + r->mask->Width(), gray);
  return true;
}

// Soft masks are reduced while decoded when they hold at least this many samples and the device shows them
// at most half as fine in some direction; the reduced mask keeps twice the device resolution and at most
// kMaxReducedMaskPixels pixels. Reduced masks of at most kReducedMaskBytes together are kept for a page.
constexpr int64_t kMinReducedMaskSamples = int64_t{1} << 22;
constexpr int64_t kMaxReducedMaskPixels = int64_t{1} << 24;
constexpr int64_t kReducedMaskBytes = int64_t{1} << 25;

// The pixels a mask drawn with the image matrix m may need to cover in a bitmap of width x height: the
// image's device box widened by two pixels for the rasteriser's rounding, cut to the clip's pixel rectangle
// (widened by one) and the bitmap. Only pixels inside the clip are ever drawn through the mask, and the image
// lies inside its box, so the mask is read nowhere else; a box that is not finite covers the clip.
RasterPixelRect MaskRectFor(const double m[6], const RasterClip* clip, int32_t width, int32_t height) {
  const double unit[4] = {0, 0, 1, 1};
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  TransformedBoxBounds(m, unit, &xMin, &yMin, &xMax, &yMax);
  const auto low = [](double v, int32_t clipLow) {
    return v > clipLow ? static_cast<int32_t>(std::floor(std::min<double>(v, kRasterIntLimit))) - 2 : clipLow;
  };
  const auto high = [](double v, int32_t clipHigh) {
    return v < clipHigh ? static_cast<int32_t>(std::ceil(std::max<double>(v, -kRasterIntLimit))) + 1 : clipHigh;
  };
  RasterPixelRect r{0, 0, width - 1, height - 1};
  if (clip) {
    r.xMin = std::max(r.xMin, clip->GetXMinI() - 1);
    r.yMin = std::max(r.yMin, clip->GetYMinI() - 1);
    r.xMax = std::min(r.xMax, clip->GetXMaxI() + 1);
    r.yMax = std::min(r.yMax, clip->GetYMaxI() + 1);
  }
  r.xMin = std::max(r.xMin, low(xMin, r.xMin));
  r.yMin = std::max(r.yMin, low(yMin, r.yMin));
  r.xMax = std::min(r.xMax, high(xMax, r.xMax));
  r.yMax = std::min(r.yMax, high(yMax, r.yMax));
  return r;
}

// A renderer over a mask plane that can only write inside r (not empty): the plane is 0 everywhere else.
void ConfineTo(RasterRenderer* renderer, const RasterPixelRect& r) {
  renderer->GetClip()->ClipToRect(r.xMin, r.yMin, r.xMax + 1.0, r.yMax + 1.0);
}

// Makes mask, 0 outside written, the rasteriser's soft mask. A soft mask already in force still applies:
// what the new one lets through is scaled by it. Outside written the product is 0 whatever the old mask
// holds, so only written is multiplied.
void InstallSoftMask(RasterRenderer* renderer, std::shared_ptr<RasterBitmap> mask, const RasterPixelRect& written) {
  const RasterBitmap* current = renderer->GetState()->GetSoftMask();
  if (current && current->GetWidth() == mask->GetWidth() && current->GetHeight() == mask->GetHeight() &&
      !written.IsEmpty()) {
    for (int32_t y = written.yMin; y <= written.yMax; ++y) {
      uint8_t* m = mask->GetData() + static_cast<int64_t>(y) * mask->GetRowSize();
      const uint8_t* c = current->GetData() + static_cast<int64_t>(y) * current->GetRowSize();
      for (int32_t x = written.xMin; x <= written.xMax; ++x) m[x] = static_cast<uint8_t>(Div255(m[x] * c[x]));
    }
  }
  renderer->SetSharedSoftMask(std::move(mask));
}

// Saves the rasteriser's state and restores it when it goes out of scope, also when an AllocException
// passes, so that the device's saves and restores stay paired with the interpreter's.
class SavedRasterState {
 public:
  explicit SavedRasterState(RasterRenderer* renderer) : renderer_(renderer) { renderer_->SaveState(); }
  ~SavedRasterState() { renderer_->RestoreState(); }
  SavedRasterState(const SavedRasterState&) = delete;
  SavedRasterState& operator=(const SavedRasterState&) = delete;

 private:
  RasterRenderer* renderer_;
};

}  // namespace

void RasterOutputDevice::DrawImageMask(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                                       bool invert, bool inlineImage) {
  ChargeCellImage(width, height);
  if (state->fillColorSpace && state->fillColorSpace->IsNonMarking()) return;
  if (!RowFits(width, 1)) {
    PdfOutputDevice::DrawImageMask(state, ref, str, width, height, invert, inlineImage);
    return;
  }
  PdfImageSampleReader reader(str, width, 1, 1);
  reader.Reset();
  MaskRows rows{&reader, static_cast<uint8_t>(invert ? 0 : 1), width, height};
  double m[6];
  ImageMatrix(state, m);
  renderer_->FillImageMask(ImageMaskRowSource, &rows, width, height, m, type3GlyphStack_ != nullptr);
  if (inlineImage) DropRemainingRows(&reader, rows.rows, height);
  str->Close();
}

void RasterOutputDevice::SetSoftMaskFromImageMask(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width,
                                                  int height, bool invert, bool inlineImage) {
  ChargeCellImage(width, height);
  if (!RowFits(width, 1)) {
    PdfOutputDevice::DrawImageMask(state, ref, str, width, height, invert, inlineImage);
    return;
  }
  PdfImageSampleReader reader(str, width, 1, 1);
  reader.Reset();
  double m[6];
  ImageMatrix(state, m);
  // The mask is in force for the fill of the image's square that follows, inside the current clip.
  const RasterPixelRect rect = MaskRectFor(m, renderer_->GetClip(), bitmap_->GetWidth(), bitmap_->GetHeight());
  std::shared_ptr<RasterBitmap> mask = maskPlanes_.Acquire(bitmap_->GetWidth(), bitmap_->GetHeight(), rect);
  MaskRows rows{&reader, static_cast<uint8_t>(invert ? 0 : 1), width, height};
  if (!rect.IsEmpty()) {
    RasterRenderer maskRenderer(mask.get(), true, nullptr);
    ConfineTo(&maskRenderer, rect);
    const uint8_t full[3] = {255, 255, 255};
    maskRenderer.SetFillPattern(std::make_unique<RasterSolidColor>(full));
    maskRenderer.FillImageMask(ImageMaskRowSource, &rows, width, height, m, false);
  }
  if (inlineImage) DropRemainingRows(&reader, rows.rows, height);
  str->Close();
  InstallSoftMask(renderer_, std::move(mask), rect);
}

void RasterOutputDevice::DrawImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                                   PdfImageSampleMap* colorMap, const int* maskColors, bool inlineImage) {
  ChargeCellImage(width, height);
  if (pageSizeLimited_ && (width > kMaxPagePoints || height > kMaxPagePoints)) return;
  if (!colorMap || !colorMap->ok || !RowFits(width, colorMap->componentCount)) {
    PdfOutputDevice::DrawImage(state, ref, str, width, height, colorMap, maskColors, inlineImage);
    return;
  }
  PdfImageSampleReader reader(str, width, colorMap->componentCount, colorMap->bits);
  reader.Reset();
  const RasterPixelFormat sourceFormat = pixelFormat_ == kMono1 ? kMono8 : pixelFormat_;
  const ImageRowConverter converter(colorMap, RasterComponentCount(sourceFormat) == 3);
  ImageRows rows{&reader, &converter, width, height, colorMap->componentCount};
  // The key ranges in the sample bytes the reader delivers (the high byte of 16-bit samples).
  int key[2 * kPdfMaxColorComponents];
  if (maskColors) {
    const int shift = colorMap->bits == 16 ? 8 : 0;
    for (int32_t i = 0; i < 2 * colorMap->componentCount; ++i) key[i] = maskColors[i] >> shift;
    rows.colorKey = key;
  }
  double m[6];
  ImageMatrix(state, m);
  renderer_->DrawImage(maskColors ? ColorKeyImageRowSource : ImageRowSource, &rows, sourceFormat, maskColors != nullptr,
                       width, height, m);
  if (inlineImage) DropRemainingRows(&reader, rows.rows, height);
  str->Close();
}

void RasterOutputDevice::DrawMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width,
                                         int height, PdfImageSampleMap* colorMap, PdfStream* maskStr, int maskWidth,
                                         int maskHeight, bool maskInvert) {
  ChargeCellImage(width, height);
  ChargeCellImage(maskWidth, maskHeight);
  if (maskWidth > width || maskHeight > height) {
    // A mask finer than the image is drawn as a soft mask at its own resolution.
    PdfValue decode;
    decode.InitArray(xref_);
    PdfValue v;
    decode.GetArray()->Add(v.InitInt(maskInvert ? 0 : 1));
    decode.GetArray()->Add(v.InitInt(maskInvert ? 1 : 0));
    PdfImageSampleMap maskMap(1, &decode, new PdfDeviceGrayColorSpace());
    DrawSoftMaskedImage(state, ref, str, width, height, colorMap, maskStr, maskWidth, maskHeight, &maskMap);
    return;
  }
  if (!colorMap || !colorMap->ok || !RowFits(width, colorMap->componentCount) || !RowFits(maskWidth, 1) ||
      maskWidth < 1 || maskHeight < 1) {
    return;
  }
  PdfImageSampleReader maskReader(maskStr, maskWidth, 1, 1);
  maskReader.Reset();
  MaskAlongImage mask(&maskReader, maskInvert, maskWidth, maskHeight, width, height);
  {
    PdfImageSampleReader reader(str, width, colorMap->componentCount, colorMap->bits);
    reader.Reset();
    const RasterPixelFormat sourceFormat = pixelFormat_ == kMono1 ? kMono8 : pixelFormat_;
    const ImageRowConverter converter(colorMap, RasterComponentCount(sourceFormat) == 3);
    ImageRows rows{&reader, &converter, width, height, colorMap->componentCount};
    rows.mask = &mask;
    double m[6];
    ImageMatrix(state, m);
    renderer_->DrawImage(MaskedImageRowSource, &rows, sourceFormat, true, width, height, m);
    str->Close();
  }
  maskStr->Close();
}

void RasterOutputDevice::DrawSoftMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width,
                                             int height, PdfImageSampleMap* colorMap, PdfStream* maskStr,
                                             int maskWidth, int maskHeight, PdfImageSampleMap* maskColorMap) {
  ChargeCellImage(width, height);
  ChargeCellImage(maskWidth, maskHeight);
  if (!colorMap || !colorMap->ok || !maskColorMap || !maskColorMap->ok || !RowFits(width, colorMap->componentCount) ||
      !RowFits(maskWidth, maskColorMap->componentCount) || maskWidth < 1 || maskHeight < 1) {
    return;
  }
  double m[6];
  ImageMatrix(state, m);

  // The mask, drawn where the image will be, in a coverage plane of the current bitmap's size that is 0
  // outside the part of the image the clip lets through.
  const RasterPixelRect rect = MaskRectFor(m, renderer_->GetClip(), bitmap_->GetWidth(), bitmap_->GetHeight());
  std::shared_ptr<RasterBitmap> mask = maskPlanes_.Acquire(bitmap_->GetWidth(), bitmap_->GetHeight(), rect);
  if (!rect.IsEmpty()) {
    RasterRenderer maskRenderer(mask.get(), vectorAntialias_, nullptr);
    ConfineTo(&maskRenderer, rect);
    if (const RasterReducedMask* reduced = ReducedSoftMask(ref, maskStr, maskWidth, maskHeight, maskColorMap, m)) {
      ReducedMaskRows rows{reduced};
      maskRenderer.DrawImage(ReducedMaskRowSource, &rows, kMono8, false, reduced->Width(), reduced->Height(), m);
    } else {
      PdfImageSampleReader maskReader(maskStr, maskWidth, maskColorMap->componentCount, maskColorMap->bits);
      maskReader.Reset();
      const ImageRowConverter converter(maskColorMap, false);
      ImageRows rows{&maskReader, &converter, maskWidth, maskHeight, maskColorMap->componentCount};
      maskRenderer.DrawImage(ImageRowSource, &rows, kMono8, false, maskWidth, maskHeight, m);
    }
  }
  maskStr->Close();

  // The image through the mask. The state is saved around it so that the soft mask in force before (if
  // any) is in force again afterwards, and the plane is free for the next mask.
  const SavedRasterState saved(renderer_);
  InstallSoftMask(renderer_, std::move(mask), rect);
  {
    PdfImageSampleReader reader(str, width, colorMap->componentCount, colorMap->bits);
    reader.Reset();
    const RasterPixelFormat sourceFormat = pixelFormat_ == kMono1 ? kMono8 : pixelFormat_;
    const ImageRowConverter converter(colorMap, RasterComponentCount(sourceFormat) == 3);
    ImageRows rows{&reader, &converter, width, height, colorMap->componentCount};
    renderer_->DrawImage(ImageRowSource, &rows, sourceFormat, false, width, height, m);
    str->Close();
  }
}

const RasterReducedMask* RasterOutputDevice::ReducedSoftMask(PdfValue* ref, PdfStream* maskStr, int32_t maskWidth,
                                                             int32_t maskHeight, PdfImageSampleMap* maskColorMap,
                                                             const double m[6]) {
  if (int64_t{maskWidth} * maskHeight < kMinReducedMaskSamples) return nullptr;
  // The device pixels along the mask's two sides, doubled, and never more than the mask has.
  const double across = 2 * std::hypot(m[0], m[1]), down = 2 * std::hypot(m[2], m[3]);
  if (!(across < maskWidth / 2.0 || down < maskHeight / 2.0)) return nullptr;
  const int32_t width = std::max(1, static_cast<int32_t>(std::ceil(std::min<double>(across, maskWidth))));
  const int32_t height = std::max(1, static_cast<int32_t>(std::ceil(std::min<double>(down, maskHeight))));
  if (int64_t{width} * height > kMaxReducedMaskPixels) return nullptr;

  const PdfRef id = ref && ref->IsRef() ? ref->GetRef() : PdfRef{-1, -1};
  for (const auto& kept : reducedMasks_) {
    if (kept->Serves(id.num, id.gen, maskWidth, maskHeight, width, height)) return kept.get();
  }
  auto reduced = std::make_unique<RasterReducedMask>(maskWidth, maskHeight, width, height, id.num, id.gen);
  {
    PdfImageSampleReader maskReader(maskStr, maskWidth, maskColorMap->componentCount, maskColorMap->bits);
    maskReader.Reset();
    const ImageRowConverter converter(maskColorMap, false);
    RasterScratch<uint8_t> gray(maskWidth);
    for (int32_t y = 0; y < maskHeight; ++y) {
      const uint8_t* samples = maskReader.ReadLine();
      if (!samples) break;
      converter.Convert(samples, gray.get(), maskWidth);
      reduced->AddRow(gray.get());
    }
    reduced->Finish();
  }
  // Kept for later draws of the same image while the kept masks stay small; the oldest go first.
  int64_t bytes = reduced->ByteSize();
  for (const auto& kept : reducedMasks_) bytes += kept->ByteSize();
  while (!reducedMasks_.empty() && bytes > kReducedMaskBytes) {
    bytes -= reducedMasks_.front()->ByteSize();
    reducedMasks_.erase(reducedMasks_.begin());
  }
  reducedMasks_.push_back(std::move(reduced));
  return reducedMasks_.back().get();
}
