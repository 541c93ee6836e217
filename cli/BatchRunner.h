// The batch of one vellumorcmd run: every PDF of the input list is opened through the converter handle interface,
// its selected pages are converted with the command line's settings under names that do not overwrite existing
// files (unless asked to), one report section is written per PDF, and one final message sums the run up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/FreeFileName.h"
#include "base/WrittenFiles.h"
#include "cli/CommandLineSettings.h"
#include "cli/InputExpander.h"
#include "convert/ConverterHandle.h"
#include "platform/UnfinishedFiles.h"

class Messages;
class ReportFile;

struct BatchOutcome {
  bool ran = false;        // false: nothing was converted (no PDFs, or an invalid output folder)
  int32_t pdfCount = 0;
  int32_t failedPdfs = 0;  // not opened, no pages, or a page that failed
  int endSignal = 0;       // the signal that ended the run before every page was converted, or 0
  std::string lastOutputFolder;
};

// Result of CheckOutputFolder.
enum class OutputFolderCheck { kNone = 1, kValid = 2, kInvalid = 0 };

class BatchRunner {
 public:
  // ending, when given, holds the number of a signal that asks the run to end (0 until then): it is looked at
  // before each PDF and each page, so the run ends after the page being drawn. A run that has no page left to
  // convert when it is seen is complete.
  BatchRunner(CommandLineSettings& settings, Messages& messages, ReportFile& report,
              const std::atomic<int>* ending = nullptr)
      : settings_(settings), messages_(messages), report_(report), ending_(ending) {}

  // Converts every PDF, shows the final message (unless -a; failedInputs are items that named nothing to
  // convert and count as failed files in it) and writes the report: to the -l path, or to the dated file in
  // programFolder.
  BatchOutcome RunBatch(const std::vector<PdfEntry>& pdfs, int32_t failedInputs, const std::string& programFolder);

  // Called with the PDF's index once its files are finished (the multipage file under its name, the names not
  // filled given back) and its report section is written, before the next PDF is begun; for tests that deliver
  // an end signal at that moment.
  void SetPdfFinishedHook(std::function<void(int32_t index)> hook) { pdfFinished_ = std::move(hook); }

  // Checks -o: none given; or a folder that is, or can be made, a writable directory (a relative path is taken
  // from the current folder), stored back absolute and ending with "/"; or invalid (told as an error).
  OutputFolderCheck CheckOutputFolder();

  // The path itself when overwrite is set. Otherwise the path, or when anything is there the first free name as
  // FindFreeName numbers them, claimed by creating it as a new empty file that the page's writer then fills.
  // claim, when given, lists the new empty file for a second end signal to remove while it is still empty.
  // numberBytes: the length of the page's number that ends the name part, kept whole in a free name that must be
  // shortened (kNumberFromName: the digits that end it).
  static std::string ResolveOutputName(const std::string& path, bool overwrite,
                                       platform::UnfinishedFile* claim = nullptr, size_t numberBytes = kNumberFromName);
  // The first "<folder><name>_NNN<extension>" (from 001; past 999 the number grows) under which nothing exists.
  static std::string FindFreeName(const std::string& path);
  // "." and the extension of the format, as the converter names its files.
  static std::string FormatExtensionWithDot(int32_t format);
  // The PDF's folder with its leading input-folder prefix (tag) replaced by the output folder.
  static std::string MirroredFolder(const std::string& pdfFolder, const std::string& tag,
                                    const std::string& outputFolder);

 private:
  // Converts one PDF and writes its report section; false when it failed.
  bool ConvertPdf(int32_t index, const PdfEntry& pdf, bool haveOutputFolder, std::string* lastOutputFolder);
  ConverterHandle OpenPdf(const std::string& path, int32_t* failure);
  void ApplyConversionSettings(ConverterHandle handle);
  // Converts one page; tells the user, with the system's reason, and returns false when it failed. A page whose
  // file could not take its name (a folder there, a file this user may not replace) is kept by the service under
  // the next free name, which the warning and the report give; the page still counts as failed. *placedAt (when
  // given) gets where the page is: outputPath, the name it was kept under, or empty.
  bool ConvertPage(ConverterHandle handle, const std::string& pdfPath, int32_t page, const char* name,
                   const std::string& outputPath, std::string* placedAt = nullptr);
  // The name to write planned under: ResolveOutputName's, but with -f a name that holds a file this run has
  // written is never replaced: then the first numbered name FindFreeName's way that holds none of this run's files
  // (nor a folder, a link or the like) is used, replacing an earlier run's file there as -f does, or claimed when
  // it is free. *claimed tells whether a new empty file was made for it (claim lists it).
  std::string ResolveInRun(const std::string& planned, platform::UnfinishedFile* claim, size_t numberBytes,
                           bool* claimed);
  // A file of this run now at path, when -f could otherwise replace it later in the run.
  void Wrote(const std::string& path);
  // Names the folder of a PDF's pages that could not be made, with the system's reason; true when it is there.
  bool OutputFolderMade(const std::string& pdfPath, const std::string& folder);

  bool Ending() const { return ending_ && ending_->load() != 0; }

  CommandLineSettings& settings_;
  Messages& messages_;
  ReportFile& report_;
  const std::atomic<int>* ending_;
  // Set when a PDF or a page was left out because the run was asked to end.
  bool cutShort_ = false;
  std::function<void(int32_t)> pdfFinished_;
  // Why a page is refused for its size with the settings applied last, for the message that says so.
  std::string pageSizeLimit_;
  // The files this run has written, kept with -f only: a page never replaces one of them.
  WrittenFiles written_;
};
