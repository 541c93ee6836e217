#include "convert/PageRenderer.h"

#include <new>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/content/PdfScopeExit.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfPage.h"
#include "engine/document/PdfPageAttributes.h"
#include "engine/raster/RasterOutputDevice.h"

// The settings object's user count is kept under its own lock, so renderers may come and go on any thread.
PageRenderer::PageRenderer() { PdfGlobalSettings::AddUser(); }

PageRenderer::~PageRenderer() {
  Close();
  PdfGlobalSettings::ReleaseUser();
}

int32_t PageRenderer::Open(const char* path, const char* ownerPassword, const char* userPassword) {
  Close();
  try {
    std::unique_ptr<ByteString> owner(ownerPassword ? new ByteString(ownerPassword) : nullptr);
    std::unique_ptr<ByteString> user(userPassword ? new ByteString(userPassword) : nullptr);
    auto document = std::make_unique<PdfDocument>(new ByteString(path ? path : ""), owner.get(), user.get(), nullptr,
                                                  0, nullptr);
    if (!document->IsOk()) return document->GetErrorCode() == kPdfOpenEncryptionError ? -2 : -1;
    const uint8_t white[3] = {255, 255, 255};
    auto device = std::make_unique<RasterOutputDevice>(kBgr8, 1, false, white, true, true);
    // The finished page is the BMP file in place, with no row moved.
    device->SetPageRowsInFileOrder(true);
    device->SetMaxPageSize(maxPageWidth_, maxPageHeight_);
    // The device's notices go to whoever drives the conversion (GetPageNotices), printed there in its own words.
    device->SetPrintNotices(false);
    device->StartDocument(document->GetXref());
    document_ = std::move(document);
    device_ = std::move(device);
    return 1;
  } catch (const AllocException&) {
  } catch (const std::bad_alloc&) {
  }
  // A document that exhausts memory while opening is one that did not open.
  Close();
  return -1;
}

void PageRenderer::UpdateScale() {
  scaleX_ = zoom_ * 0.01 * dpiX_ / 72.0;
  scaleY_ = zoom_ * 0.01 * dpiY_ / 72.0;
}

int32_t PageRenderer::SetOption(int32_t id, int32_t number1, int32_t number2) {
  if (!IsReady()) return 0;
  switch (id) {
    case kRendererZoom:
      if (number1 <= 0) return 0;
      zoom_ = number1;
      UpdateScale();
      return 1;
    case kRendererResolution:
      if (number1 <= 0 || number2 <= 0) return 0;
      dpiX_ = number1;
      dpiY_ = number2;
      UpdateScale();
      return 1;
    case kRendererReserved:
      return number1 >= 1 && number1 <= 3 ? 1 : 0;
    case kRendererText:
      device_->SetTextEnabled(number1);
      return 1;
    default:
      return 0;
  }
}

void PageRenderer::SetMaxPageSize(int32_t width, int32_t height) {
  maxPageWidth_ = width;
  maxPageHeight_ = height;
  if (device_) device_->SetMaxPageSize(width, height);
}

int32_t PageRenderer::PageCount() const { return document_ ? document_->GetPageCount() : 0; }

double PageRenderer::GetRenderDpiX() const { return zoom_ == 100 ? dpiX_ : scaleX_ * 72.0; }
double PageRenderer::GetRenderDpiY() const { return zoom_ == 100 ? dpiY_ : scaleY_ * 72.0; }

int32_t PageRenderer::RenderPage(int32_t page) {
  lastPageTooLarge_ = false;
  pageNotices_.clear();
  // Whatever way the page ends, what the device said about it is kept.
  const PdfScopeExit keepNotices([&] {
    if (device_) pageNotices_ = device_->GetPageNotices();
  });
  // Page numbers below 1 are refused too: the catalog has no page 0.
  if (!IsReady() || page < 1 || page > PageCount()) return 0;
  try {
    PdfPage* p = document_->GetCatalog()->GetPage(page);
    if (!p) return 0;
    const PdfRect* crop = p->GetAttributes()->GetCropBox();
    if (crop->x2 - crop->x1 == 0 || crop->y2 - crop->y1 == 0) return 0;
    document_->DisplayPage(device_.get(), page, GetRenderDpiX(), GetRenderDpiY(), 0, false, true, true, nullptr,
                           nullptr);
    if (device_->PageFailed()) {
      lastPageTooLarge_ = device_->PageTooLarge();
      return 0;
    }
  } catch (const AllocException&) {
    device_->AbandonPage();
    return 0;
  } catch (const std::bad_alloc&) {
    device_->AbandonPage();
    return 0;
  }
  renderedWidth_ = device_->GetPageBitmap()->GetWidth();
  renderedHeight_ = device_->GetPageBitmap()->GetHeight();
  return 1;
}

uint8_t* PageRenderer::GetImage(int32_t* size) {
  if (!IsReady()) return nullptr;
  RasterBitmap* bitmap = device_->GetPageBitmap();
  try {
    uint8_t* file = bitmap->ToBmpFile();
    *size = bitmap->BmpFileSize();
    return file;
  } catch (const AllocException&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

int32_t PageRenderer::Close() {
  // The device draws with the document's objects, so it goes first.
  device_.reset();
  document_.reset();
  return 1;
}
