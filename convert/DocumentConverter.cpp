/*
 * Carries one open PDF from option settings to written page files. Setters clamp or normalise
 * values into fields, and Open fills in the output folder and base name from the input path when
 * they are unset. ConvertPageAs renders a page and hands its pixels to a page writer. With
 * multipage on and a multipage-capable format, every page goes through the one persistent writer
 * and accumulates in a single file until FinishFile; otherwise each page gets a fresh writer. The
 * write error, kept path and renderer notices are reset at the start of each conversion and read
 * afterwards.
 */
#include "convert/DocumentConverter.h"

#include <new>

#include "base/CheckedAlloc.h"
#include "convert/ConverterFiles.h"
#include "convert/ConverterTypes.h"
#include "convert/OutputFormatTable.h"
#include "convert/PageRenderer.h"
#include "convert/PageWriter.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

namespace {

// The value is taken as int64_t so inputs beyond the int32_t range are clamped before narrowing:
// Clamp(5, 10, 200) gives 10, Clamp(5000000000, 1, INT32_MAX) gives 2147483647.
int32_t Clamp(int64_t v, int32_t low, int32_t high) {
  return v < low ? low : v > high ? high : static_cast<int32_t>(v);
}

}  // namespace

DocumentConverter::DocumentConverter()
    : renderer_(std::make_unique<PageRenderer>()), persistentWriter_(std::make_unique<PageWriter>()) {}

DocumentConverter::~DocumentConverter() {
  // The multipage file is finished before the document goes.
  persistentWriter_.reset();
  renderer_.reset();
}

// A path that cannot be made absolute leaves the previous folder in place. The trailing slash lets
// OutputPath join folder and file name by plain concatenation.
void DocumentConverter::SetOutputFolder(const char* folder) {
  if (!folder || !*folder) return;
  std::string absolute = platform::AbsolutePath(folder);
  if (absolute.empty()) return;
  if (absolute.back() != '/') absolute += '/';
  outputFolder_ = absolute;
}

void DocumentConverter::SetBaseName(const char* name) {
  if (name && *name) baseName_ = name;
}

void DocumentConverter::SetZoom(int64_t percent) { zoom_ = Clamp(percent, 10, 200); }

void DocumentConverter::SetFormat(int64_t format) {
  format_ = NormalizedOutputFormat(format);
}

void DocumentConverter::SetDpiX(int64_t dpi) { dpiX_ = Clamp(dpi, 72, 1200); }
void DocumentConverter::SetDpiY(int64_t dpi) { dpiY_ = Clamp(dpi, 72, 1200); }

// Zero or negative values leave the earlier width; RenderAndWrite resizes only when both width and
// height are above 0.
void DocumentConverter::SetResizeWidth(int64_t width) {
  if (width > 0) resizeWidth_ = Clamp(width, 1, INT32_MAX);
}

void DocumentConverter::SetResizeHeight(int64_t height) {
  if (height > 0) resizeHeight_ = Clamp(height, 1, INT32_MAX);
}

void DocumentConverter::SetUserData(int64_t number, const char* text) {
  if (number == 0) return;
  userDataNumber_ = number;
  userDataText_ = reinterpret_cast<intptr_t>(text);
}

void DocumentConverter::SetCancelQuery(ConverterCancelQuery query) {
  if (query) cancelQuery_ = query;
}

void DocumentConverter::SetCancelNotify(ConverterCancelNotify notify) {
  if (notify) cancelNotify_ = notify;
}

void DocumentConverter::SetPlateShift(int32_t r, int32_t g, int32_t b) {
  plateShift_[0] = r;
  plateShift_[1] = g;
  plateShift_[2] = b;
}

// The folder and base name are taken from the input only when still empty, and only the last
// extension is cut: "/docs/report.v2.pdf" gives base "report.v2". Null passwords reach the
// renderer as empty strings. Its 1 maps to success and -2 to a refused password; any other code
// means not opened.
int32_t DocumentConverter::Open(const char* path, const char* ownerPassword, const char* userPassword) {
  if (!path || !*path) return kConverterFileMissing;
  const std::string absolute = platform::AbsolutePath(path);
  if (!FileExists(absolute)) return kConverterFileMissing;
  if (outputFolder_.empty()) outputFolder_ = platform::FolderOf(absolute);
  if (baseName_.empty()) {
    const std::string file = platform::FileNameOf(absolute);
    const size_t dot = file.rfind('.');
    baseName_ = dot == std::string::npos ? file : file.substr(0, dot);
  }
  switch (renderer_->Open(absolute.c_str(), ownerPassword ? ownerPassword : "", userPassword ? userPassword : "")) {
    case 1: return kConverterOk;
    case -2: return kConverterPasswordRefused;
    default: return kConverterNotOpened;
  }
}

int32_t DocumentConverter::Close() {
  renderer_->Close();
  return kConverterOk;
}

int32_t DocumentConverter::PageCount() const { return renderer_ ? renderer_->PageCount() : 0; }

// A multipage file has one name for all pages, so the page number is ignored. Otherwise, with
// folder "/out/", base "report", page 7 and format 6, the result is "/out/report00007.tif"; pages
// above 99999 simply take more digits.
std::string DocumentConverter::OutputPath(int32_t page, const char* name) const {
  const std::string extension = FormatExtension(format_);
  if (multipage_ && FindOutputFormat(format_).multipage) return outputFolder_ + baseName_ + "." + extension;
  if (name) return outputFolder_ + OutputFileName(name, format_);
  char number[16];
  std::snprintf(number, sizeof number, "%05d", page);
  return outputFolder_ + baseName_ + number + "." + extension;
}

// Once called, this stays on and is handed to every writer that RenderAndWrite sets up.
void DocumentConverter::KeepUnplacedPages(const std::string& before, const std::string& after) {
  keepUnplaced_ = true;
  keepBefore_ = before;
  keepAfter_ = after;
}

// The per-page results are cleared first so that an early return never reports the previous page's
// error, kept name or notices. Allocation failures during rendering or writing become -5. The
// cancel query is asked only after a successful write and only when both callbacks are set; a
// reply of 2 sends notify(0) and gives -6, with the page file already on disk.
int32_t DocumentConverter::ConvertPageAs(int32_t page, const char* name) {
  lastWriteError_ = 0;
  keptPath_.clear();
  pageNotices_.clear();
  if (page < 1 || page > PageCount()) return kConverterPageFailed;
  int32_t result;
  try {
    result = RenderAndWrite(page, name);
  } catch (const AllocException&) {
    result = kConverterPageFailed;
  } catch (const std::bad_alloc&) {
    result = kConverterPageFailed;
  }
  // A page meant for the multipage file that is not in it leaves the file incomplete.
  if (result != kConverterOk && multipage_ && FindOutputFormat(format_).multipage) {
    persistentWriter_->MarkMultipageIncomplete();
  }
  if (result != kConverterOk) return result;
  if (cancelQuery_ && cancelNotify_ && cancelQuery_() == 2) {
    cancelNotify_(0);
    return kConverterCancelled;
  }
  return kConverterOk;
}

// lastWriteError_ is overwritten with the outcome's error, replacing any error left by the last
// page.
int32_t DocumentConverter::FinishFile(bool whole, const std::string& before, const std::string& after,
                                      std::string* keptAt) {
  const PageWriter::MultipageOutcome outcome = persistentWriter_->FinishMultipageFile(whole, before, after);
  if (keptAt) *keptAt = outcome.keptAt;
  lastWriteError_ = outcome.error;
  return outcome.placed ? kConverterOk : kConverterWriteFailed;
}

// Renderer options are set again for each page so that settings changed between pages take effect.
// The size limit is handed to the renderer before RenderPage so that an oversize page fails with
// LastPageTooLarge and gives -8, not -5. Notices are copied even when rendering fails.
int32_t DocumentConverter::RenderAndWrite(int32_t page, const char* name) {
  renderer_->SetOption(kRendererZoom, zoom_, 0);
  renderer_->SetOption(kRendererResolution, dpiX_, dpiY_);
  renderer_->SetOption(kRendererText, rendererFlag_, 0);
  // A page larger than its output format holds is refused before it is drawn.
  OutputSizeSettings settings;
  settings.format = format_;
  settings.depth = depth_;
  settings.grayscale = grayscale_;
  settings.compression = compression_;
  settings.separation = separation_;
  settings.rotation = rotation_;
  settings.resized = resizeWidth_ > 0 && resizeHeight_ > 0;
  const OutputSizeLimit most = PageWriter::LargestPage(settings);
  renderer_->SetMaxPageSize(most.width, most.height);
  const int32_t rendered = renderer_->RenderPage(page);
  pageNotices_ = renderer_->GetPageNotices();
  if (!rendered) return renderer_->LastPageTooLarge() ? kConverterPageTooLarge : kConverterPageFailed;
  int32_t size = 0;
  uint8_t* bmp = renderer_->GetImage(&size);
  if (!bmp) return kConverterPageFailed;

  // The folder is created when missing, before any writer opens the path.
  if (!DirectoryExists(outputFolder_)) CreateDirectoryChain(outputFolder_);
  const std::string path = OutputPath(page, name);
  const bool appending = multipage_ && FindOutputFormat(format_).multipage;
  std::unique_ptr<PageWriter> pageWriter;
  PageWriter* writer = persistentWriter_.get();
  // Single-page output uses a writer that lives only for this call; appending reuses the
  // persistent one so that the multipage file stays open across pages.
  if (!appending) {
    pageWriter = std::make_unique<PageWriter>();
    writer = pageWriter.get();
  }
  if (keepUnplaced_) writer->KeepUnplacedPages(keepBefore_, keepAfter_);
  // Setup takes the rendered size, pixels and path first; the setters that follow adjust the
  // writer before Write.
  writer->Setup(renderer_->GetRenderedWidth(), renderer_->GetRenderedHeight(), depth_, grayscale_, reservedFlag_,
                fillColor_, format_, path.c_str(), bmp, size, multipage_, separation_);
  writer->SetCompression(compression_);
  writer->SetQuality(quality_);
  writer->SetDpiX(dpiX_);
  writer->SetDpiY(dpiY_);
  writer->SetPlateShift(plateShift_[0], plateShift_[1], plateShift_[2]);
  writer->SetRotation(rotation_);
  if (resizeWidth_ > 0 && resizeHeight_ > 0) writer->SetResize(resizeWidth_, resizeHeight_);
  const int32_t written = writer->Write(path);
  // The writer's error is copied only for -7 and -9, so every other result leaves the 0 set at the
  // start of ConvertPageAs.
  if (written == kConverterWriteFailed || written == kConverterKeptElsewhere) lastWriteError_ = writer->LastError();
  if (written == kConverterKeptElsewhere) keptPath_ = writer->KeptPath();
  // The page's image belongs to the renderer and changes with the next page: no writer keeps it.
  writer->ReleaseTempFiles();
  return written;
}
