// Metafile output of the page writer: an enhanced (EMF) or Windows (WMF) metafile holding a white background
// rectangle of the page's size and the page bitmap as one stretched DIB record.
#include "convert/ConverterTypes.h"
#include "convert/PageWriter.h"
#include "image/EnhancedMetafile.h"
#include "image/PixImage.h"
#include "image/WindowsMetafile.h"
#include "platform/Screen.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// The white background both metafiles start with, whatever fill colour the converter holds.
void PaintBackground(platform::MetafileRecorder& metafile, int32_t width, int32_t height) {
  const uint32_t pen = metafile.CreatePen(1, kWhite);
  const uint32_t brush = metafile.CreateSolidBrush(kWhite);
  const uint32_t oldPen = metafile.SelectObject(pen);
  const uint32_t oldBrush = metafile.SelectObject(brush);
  metafile.Rectangle(0, 0, width, height);
  metafile.SelectObject(oldPen);
  metafile.SelectObject(oldBrush);
  metafile.DeleteObject(pen);
  metafile.DeleteObject(brush);
}

}  // namespace

bool PageWriter::LoadMetafilePage(PixImage& image) const {
  if (!LoadPage(image)) return false;
  // Every angle, quarter turns too, goes through the free rotation; the result is drawn back into the page's
  // unrotated rectangle.
  return rotation_ == 0 || image.Rotate(static_cast<float>(rotation_));
}

int32_t PageWriter::WriteEmf(FILE* file) {
  fillColor_ = kWhite;
  PixImage image;
  if (!LoadMetafilePage(image)) return kConverterWriteFailed;
  const platform::ScreenMetrics screen = platform::GetScreenMetrics();
  // The frame in hundredths of a millimetre: the page's pixels at the screen's pixel size.
  const int64_t widthMm = static_cast<int64_t>(width_) * screen.widthMm;
  const int64_t heightMm = static_cast<int64_t>(height_) * screen.heightMm;
  const platform::MetafileRect frame = {0, 0, static_cast<int32_t>(widthMm * 100.0 / screen.widthPixels),
                                        static_cast<int32_t>(heightMm * 100.0 / screen.heightPixels)};
  platform::EnhancedMetafile metafile;
  if (!metafile.Create(file, frame, screen, "www")) return kConverterWriteFailed;
  PaintBackground(metafile, width_, height_);
  image.Draw(&metafile, 0, 0, width_, height_, kRopSourceCopy);
  return metafile.Close() ? kConverterOk : kConverterWriteFailed;
}

int32_t PageWriter::WriteWmf(FILE* file) {
  fillColor_ = kWhite;
  PixImage image;
  if (!LoadMetafilePage(image)) return kConverterWriteFailed;
  platform::WindowsMetafile metafile;
  if (!metafile.Create(file)) return kConverterWriteFailed;
  PaintBackground(metafile, width_, height_);
  image.SetXDpi(dpiX_);
  image.SetYDpi(dpiY_);
  image.Draw(&metafile, 0, 0, width_, height_, kRopSourceCopy);
  return metafile.Close() ? kConverterOk : kConverterWriteFailed;
}
