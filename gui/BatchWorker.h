// The file list's batch run: converts every PDF of the list with its own settings through the converter handle
// interface, names the output files, keeps existing files as the if-exists policy says, writes the run log and
// reports each row's progress and end state to an observer. It runs on a worker thread; the only thing another
// thread may change during a run is the stop flag, polled before each PDF and each page.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/WrittenFiles.h"
#include "gui/ItemSettings.h"
#include "gui/RunLog.h"
#include "platform/UnfinishedFiles.h"

// A row's status: 0 to 99 percent, then one of the end states.
enum ItemStatus : int32_t {
  kStatusCompleted = 100,
  kStatusFailed = -2,
  kStatusAborted = -3,
  kStatusPathTooLong = -5,
};

// Output paths longer than this are refused with "Path too long".
inline constexpr size_t kMaxOutputPath = 250;

// What a run does to the window, called on the worker's thread (an implementation hands it to the window's thread).
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  virtual void SelectRow(int row) = 0;
  virtual void SetStatusText(int row, const std::string& text) = 0;
  // Asks for a new name for an output file that exists (policy "Ask always"); empty when the user cancelled.
  virtual std::string AskSaveName(const std::string& existing, int32_t type) = 0;
  // Asks whether an existing file may be replaced that the name picked in the save dialog only leads to: the
  // service gives every file the output type's extension, so a name picked with another extension, or none, writes
  // a file that was not picked. False sends the user back to the save dialog; by default nothing unpicked is
  // replaced.
  virtual bool ConfirmReplace(const std::string& /*path*/) { return false; }
  // The names a row's pages were written under, "FIRST~LAST.EXT" ("" for none; a file that lies in another
  // folder than the row's output by its whole path), when they are not the names planned: the if-exists policy
  // chose new ones, or not every page was written.
  virtual void SetImagesText(int /*row*/, const std::string& /*text*/) {}
};

// The if-exists policy.
enum ExistsPolicy : int32_t { kExistsAsk = 0, kExistsOverwrite = 1, kExistsNewName = 2 };

// What stands before and after the number of a free name, "NAME(NEW001).EXT".
inline constexpr const char* kNewNameBefore = "(NEW";
inline constexpr const char* kNewNameAfter = ")";

// The first free name "FOLDER/NAME(NEW001).EXT", "(NEW002)" and so on: the first that is not a readable file.
std::string NewFileName(const std::string& path);
// True for the policies whose names are claimed: "Create new file" and any value other than 0 and 1.
bool ClaimsOutputNames(int32_t policy);
// The path to write for candidate (a name as the converter writes it, with the output type's extension) under
// policy (any policy other than 0 and 1 acts as 2); under policy 0 it may lie in another folder than the
// candidate. Under policy 2 the name given (candidate, or NewFileName's numbering) is claimed: created
// exclusively as an empty file, which the converter then writes, so that no other run can pick it meanwhile.
// Anything already at a name (a file, a folder, a link) passes it over. *claimed tells whether this call created
// the file; a name given back unclaimed (a folder where nothing can be created) may hold what is not this run's.
// listing, when given, lists a name created as a claim in the same step, so that a second end signal removes it
// while it is still empty; it is to live until the file is written or given back.
std::string ResolveExistingOutput(const std::string& candidate, int32_t policy, int32_t type, BatchObserver& observer,
                                  bool* claimed = nullptr, platform::UnfinishedFile* listing = nullptr);
// As ResolveExistingOutput, but under "Overwrite" a file the run has written itself (one written holds) is never
// replaced, so that two PDFs whose pages get one name keep both: the name is then the first "(NEW001)" one that
// holds none of written's files, nor a folder, a link or the like. An older file there, of an earlier run, is
// replaced as "Overwrite" replaces any; a free one is claimed (*claimed, listing). *diverted tells that the name
// is not candidate for that reason.
std::string ResolveOutputInRun(const std::string& candidate, int32_t policy, int32_t type, BatchObserver& observer,
                               const WrittenFiles& written, bool* claimed, platform::UnfinishedFile* listing,
                               bool* diverted);
// Adds the file a page of the run was written to (path; nothing when empty) to written under "Overwrite", the one
// policy that could replace it later in the run.
void RecordWrittenFile(WrittenFiles& written, int32_t policy, const std::string& path);
// The log's "[Error]" line on a page written at path, or with page 0 a multipage file, since the run has written the
// file at planned already: "page N is kept as PATH, since this run has written PLANNED already".
std::string OwnFileFailure(int32_t page, const std::string& path, const std::string& planned);
// The log's "[Error]" line on a folder that could not be made, with the system's reason for error.
std::string FolderFailure(const std::string& folder, int error);
// Gives back a name ResolveExistingOutput gave whose page was not written: its empty file goes when the call
// claimed it (claimed), and nothing is touched otherwise; listing, when given, is ended in the same step.
void ReleaseUnwrittenOutput(const std::string& path, bool claimed, platform::UnfinishedFile* listing = nullptr);
// Points the converter of handle at the folder of the output path resolved for its next file and gives the file
// name, with its extension, that makes the converter write exactly that path: the path picked in the save dialog
// may lie in another folder than the candidate.
std::string UseOutputPath(int32_t handle, const std::string& path);
// The save dialog's filter for an output type, "BMP File(*.bmp)|*.bmp||" and the like.
std::string SaveFilterOf(int32_t type);

struct BatchSettings {
  int32_t outputMode = 0;        // 0 beside each PDF, 1 in the destination folder
  std::string destination;       // relative: under the working folder; empty or blanks only: beside each PDF
  int32_t folderPerPdf = 0;      // 1: a folder named after each PDF
  int32_t existsPolicy = kExistsNewName;
  bool continueRun = false;      // true: only the items not yet processed
};

class BatchWorker {
 public:
  BatchWorker(std::vector<ConversionItem>& items, const BatchSettings& settings, RunLog& log,
              BatchObserver& observer, const std::atomic<int>& stop);

  // Converts the list (the whole run but the after-conversion action and the log's flush).
  void Run();
  // The folder the after-conversion action opens: the destination, or the first PDF's folder.
  std::string AfterActionFolder() const;

  // Writes a row's status: percentages as numbers when they change, end states as their text with a log line.
  void SetItemStatus(int row, int32_t value);
  static std::string StatusText(int32_t value);

 private:
  // True when the pages go into the destination folder: output mode 1 with a folder given. Without one (a field
  // left empty or of blanks only) they go, as in mode 0, beside each PDF.
  bool UsesDestination() const;
  void ConvertItem(int row);
  // Converts the pages of an open document, also those after a page that is not written, up to a stop or a name
  // too long; logs the files written and the pages that could not be, and gives the item's end state.
  int32_t ConvertPages(int row, int32_t handle, const std::string& folder, const std::string& name,
                       const std::vector<int32_t>& pages);

  std::vector<ConversionItem>& items_;
  BatchSettings settings_;
  RunLog& log_;
  BatchObserver& observer_;
  const std::atomic<int>& stop_;
  int32_t lastShown_ = 0;
  // The files this run has written, kept under "Overwrite" only: a page never replaces one of them.
  WrittenFiles written_;
};

// Asks the converter of handle to keep a page whose file cannot take its name under the first free name
// "NAME(NEW001).EXT" (ConverterKeepUnplacedPages): such a page is not lost.
void KeepUnplacedPagesAsNewFiles(int32_t handle);

// Adds what the renderer told about the page the converter of handle converted last (a font whose text it left
// undrawn, pattern fills beyond its work bound) to lines, each as the log's "[Notice]" value "page N: NOTICE".
void AddPageNotices(int32_t handle, int32_t page, std::vector<std::string>* lines);

// What became of a page the converter of handle was asked to write at path, right after its conversion gave
// result: where it is (path; the free name it was kept under, since it could not take path's place; empty when
// it was not written), and the log's "[Error]" line when it is not at path: "page N is kept as KEPT, since PATH
// cannot be replaced: REASON", or "page N could not be written to PATH: REASON" (without the reason when the
// service gave none: no codec, no outside library); none for a page not rendered.
struct PageOutcome {
  std::string path;
  std::string failure;
};
PageOutcome PageResult(int32_t handle, int32_t page, int32_t result, const std::string& path);
// The log's line for a multipage file at path that could not replace what is at its name, right after
// ConverterFinishFile: "the pages are kept as KEPT, since PATH cannot be replaced: REASON" (kept empty: "PATH
// could not be written: REASON"). Empty when the service gave no reason: the file was not allowed to replace what
// is there, as it does not hold every page, which the item's state says already.
std::string MultipageKeptFailure(int32_t handle, const std::string& path, const std::string& kept);

// Opens path with the passwords as the windowed program tries them: none, then password as the owner's, then as
// the user's. A handle, or the last negative result.
int32_t OpenWithPassword(const std::string& path, const std::string& password);
