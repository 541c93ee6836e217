// The converter behind one handle: the output settings of one open PDF document, the page renderer that draws its
// pages and the persistent page writer that keeps a multipage TIFF open across pages. Converting page n renders
// it, names its file and has a page writer write it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PageRenderer;
class PageWriter;

// The caller's cancel query (asked after each written page; 2 means stop) and the notification it then gets.
using ConverterCancelQuery = int32_t (*)();
using ConverterCancelNotify = void (*)(int32_t);

class DocumentConverter {
 public:
  DocumentConverter();
  ~DocumentConverter();
  DocumentConverter(const DocumentConverter&) = delete;
  DocumentConverter& operator=(const DocumentConverter&) = delete;

  // Opens the PDF at path. 1; -2 no path or no readable file; -3 not opened; -4 passwords refused or security
  // method not supported. The output folder and base name come from the path unless they were set before.
  int32_t Open(const char* path, const char* ownerPassword, const char* userPassword);
  // Closes the document (the renderer stays). 1.
  int32_t Close();
  int32_t PageCount() const;
  // 1 written; -5 page outside 1..count, not rendered or out of memory; -6 written, then cancelled; -7 rendered
  // but not written; -8 refused before rendering for its size; -9 written whole, but kept under a free name
  // (KeptPath) since it could not take its own (only once KeepUnplacedPages was called).
  int32_t ConvertPage(int32_t page) { return ConvertPageAs(page, nullptr); }
  // As ConvertPage under name (in the output folder); null gives the automatic name.
  int32_t ConvertPageAs(int32_t page, const char* name);

  // From now on a single page (not one of a multipage TIFF, which FinishFile places) whose finished file cannot
  // take its name is kept under the first free name "<folder><name><before>NNN<after><extension>", and its
  // conversion gives -9; before, such a page is not written (-7).
  void KeepUnplacedPages(const std::string& before, const std::string& after);
  // The name the last ConvertPageAs kept its page under (it gave -9); empty otherwise.
  const std::string& KeptPath() const { return keptPath_; }

  // The errno of the last ConvertPageAs that gave -7 (0 when it did not, or when the cause was not the system's)
  // or -9 (why its name could not be replaced); after FinishFile, that of a file that could not replace what is
  // at its name (0 when it was placed, or was not allowed to replace it).
  int32_t LastWriteError() const { return lastWriteError_; }
  // What the renderer told about the page of the last ConvertPageAs (a bound that left part of it undrawn), one
  // line each; empty when nothing.
  const std::vector<std::string>& LastPageNotices() const { return pageNotices_; }

  // Finishes the multipage TIFF in progress; whole: every page the caller meant for it was converted (the
  // converter also knows of pages that failed). 1 when it went under its own name, replacing what was there, or
  // there was none; -7 when it was not allowed to replace what is there (an older file, kept whole while pages
  // are missing) or the rename failed: its pages are then kept under the first free name
  // "<folder><base><before>NNN<after>.tif" (failing that under the temporary name), given in *keptAt.
  // Destroying the converter finishes the file too, as a whole one with "_".
  int32_t FinishFile(bool whole, const std::string& before, const std::string& after, std::string* keptAt);

  // Option setters; values are clamped or normalised as each option's rule says.
  void SetOutputFolder(const char* folder);  // ignored when null or empty; made absolute, ends with "/"
  void SetBaseName(const char* name);        // ignored when null or empty
  void SetZoom(int64_t percent);             // 10..200
  void SetFormat(int64_t format);            // outside 1..52: 1
  void SetColorDepth(int32_t depth) { depth_ = depth; }
  void SetDpiX(int64_t dpi);                 // 72..1200
  void SetDpiY(int64_t dpi);                 // 72..1200
  void SetQuality(int32_t quality) { quality_ = quality; }
  void SetCompression(int32_t code) { compression_ = code; }
  void SetMultipage(bool on) { multipage_ = on; }
  void SetGrayscale(bool on) { grayscale_ = on; }
  void SetResizeWidth(int64_t width);        // stored only when above 0
  void SetResizeHeight(int64_t height);      // stored only when above 0
  void SetRotation(int32_t degrees) { rotation_ = degrees; }
  void SetSeparationMode(bool on) { separation_ = on; }
  void SetReservedFlag(bool on) { reservedFlag_ = on; }
  void SetFillColor(int32_t color) { fillColor_ = color; }
  void SetUserData(int64_t number, const char* text);  // only when number != 0; nothing reads them
  void SetCancelQuery(ConverterCancelQuery query);     // only when not null
  void SetCancelNotify(ConverterCancelNotify notify);  // only when not null
  void SetRendererFlag(int32_t flag) { rendererFlag_ = flag; }
  void SetPlateShift(int32_t r, int32_t g, int32_t b);

  const std::string& GetOutputFolder() const { return outputFolder_; }
  const std::string& GetBaseName() const { return baseName_; }
  int32_t GetZoom() const { return zoom_; }
  int32_t GetFormat() const { return format_; }
  int32_t GetDpiX() const { return dpiX_; }
  int32_t GetDpiY() const { return dpiY_; }
  bool GetMultipage() const { return multipage_; }
  bool GetGrayscale() const { return grayscale_; }
  int32_t GetResizeWidth() const { return resizeWidth_; }
  int32_t GetResizeHeight() const { return resizeHeight_; }

  // The file path page n gets under name (null: the automatic name) with the current settings.
  std::string OutputPath(int32_t page, const char* name) const;

 private:
  int32_t RenderAndWrite(int32_t page, const char* name);

  std::string baseName_;
  std::string outputFolder_;
  int32_t zoom_ = 100;
  int32_t format_ = 6;
  int32_t fillColor_ = 0xFFFFFF;
  int32_t quality_ = 75;
  int32_t dpiX_ = 120;
  int32_t dpiY_ = 120;
  int32_t depth_ = 24;
  bool grayscale_ = false;
  bool reservedFlag_ = false;
  int32_t compression_ = 19999;
  bool multipage_ = false;
  intptr_t userDataText_ = -1;  // the address of the user's text
  bool separation_ = false;
  int32_t rotation_ = 0;
  int32_t resizeWidth_ = 0;
  int32_t resizeHeight_ = 0;
  std::unique_ptr<PageRenderer> renderer_;
  std::unique_ptr<PageWriter> persistentWriter_;
  int64_t userDataNumber_ = 0;
  ConverterCancelQuery cancelQuery_ = nullptr;
  ConverterCancelNotify cancelNotify_ = nullptr;
  int32_t rendererFlag_ = 1;
  int32_t plateShift_[3] = {0, 0, 0};
  int32_t lastWriteError_ = 0;
  bool keepUnplaced_ = false;
  std::string keepBefore_;
  std::string keepAfter_;
  std::string keptPath_;
  std::vector<std::string> pageNotices_;
};
