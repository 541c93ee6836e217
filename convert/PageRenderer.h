// Binds one open PDF document to one raster output device and renders single pages at a resolution and zoom
// into the device's page bitmap, handed out in place as a 24-bit BMP file. Every renderer counts as a user
// of the engine's process-wide settings object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PdfDocument;
class RasterOutputDevice;

// First argument of PageRenderer::SetOption.
enum RendererOptionId : int32_t {
  kRendererZoom = 1,        // number 1: percent
  kRendererResolution = 2,  // numbers 1 and 2: horizontal and vertical dpi
  kRendererReserved = 3,    // accepted for 1..3, without effect
  kRendererText = 4,        // number 1: 1 draws text, 0 suppresses the glyphs of every font but Type 3
};

class PageRenderer {
 public:
  // Counts a user of the settings object (the first creates it).
  PageRenderer();
  // Closes, and releases the settings object (the last user deletes it).
  ~PageRenderer();
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;

  // Opens path with the passwords (either may be null). 1 when open; -2 when the document is encrypted and
  // neither password is accepted or its security method is not supported; -1 for any other failure.
  int32_t Open(const char* path, const char* ownerPassword, const char* userPassword);
  // 1 when the option was applied, 0 when not (also without a document).
  int32_t SetOption(int32_t id, int32_t number1, int32_t number2);
  // The document's page count, 0 without a document.
  int32_t PageCount() const;
  // Renders page (1-based). 1 when drawn; 0 when the page does not exist, has an empty crop box, or could not
  // be drawn for lack of memory or for its size (the device is then ready for the next page).
  int32_t RenderPage(int32_t page);
  // True when the last RenderPage gave 0 because the page's bitmap would have been too large: it was refused
  // before anything of it was drawn.
  bool LastPageTooLarge() const { return lastPageTooLarge_; }
  // What the device told about the last page rendered (a bound that left part of it undrawn), one line each;
  // empty when it had nothing to say. The device prints none of them itself.
  const std::vector<std::string>& GetPageNotices() const { return pageNotices_; }
  // The largest page in pixels that the next pages may have (what their output format holds); larger pages are
  // refused as too large. INT32_MAX (the default) leaves only the bitmap's own 2 GB bound.
  void SetMaxPageSize(int32_t width, int32_t height);
  // The BMP file of the last rendered page and its size in bytes: owned by the device, valid until the next
  // page is rendered or the renderer is closed. Null (size untouched) without a document or device.
  uint8_t* GetImage(int32_t* size);
  bool IsReady() const { return document_ && device_; }
  // Drops the document and the device; 1.
  int32_t Close();

  int32_t GetZoom() const { return zoom_; }
  int32_t GetDpiX() const { return dpiX_; }
  int32_t GetDpiY() const { return dpiY_; }
  // The resolutions the next page is drawn at.
  double GetRenderDpiX() const;
  double GetRenderDpiY() const;
  // Size in pixels of the bitmap of the last rendered page (0 before the first).
  int32_t GetRenderedWidth() const { return renderedWidth_; }
  int32_t GetRenderedHeight() const { return renderedHeight_; }
  RasterOutputDevice* GetDevice() const { return device_.get(); }

 private:
  void UpdateScale();

  std::unique_ptr<PdfDocument> document_;
  std::unique_ptr<RasterOutputDevice> device_;
  int32_t zoom_ = 100;
  int32_t dpiX_ = 72, dpiY_ = 72;
  double scaleX_ = 1.0, scaleY_ = 1.0;
  int32_t renderedWidth_ = 0, renderedHeight_ = 0;
  bool lastPageTooLarge_ = false;
  std::vector<std::string> pageNotices_;
  int32_t maxPageWidth_ = INT32_MAX, maxPageHeight_ = INT32_MAX;
};
