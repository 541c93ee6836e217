#include "cli/BatchRunner.h"

#include <cstdio>
#include <cstring>

#include "base/FolderChain.h"
#include "base/FreeFileName.h"
#include "cli/Messages.h"
#include "cli/PageList.h"
#include "cli/ReportFile.h"
#include "convert/ConverterFiles.h"
#include "convert/OutputFormatTable.h"
#include "convert/PageWriter.h"
#include "platform/EndSignals.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

namespace {

// True when anything at all is there under the name, even a folder or a dangling link: a page file cannot be
// written over any of them without -f.
bool NameTaken(const std::string& path) { return platform::NameExists(path); }

std::string FormatNumber(const char* format, int32_t n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// The end of a failure message about the file at path: ": " and the reason (the system's, and whether a named pipe
// or a device is in the way), or "." when there is none.
std::string Reason(int32_t error, const std::string& path) {
  const std::string reason = WriteFailureReason(error, path);
  return reason.empty() ? std::string(".") : ": " + reason;
}

// The file name without its last extension.
std::string BaseNameOf(const std::string& path) {
  const std::string file = platform::FileNameOf(path);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

}  // namespace

std::string BatchRunner::FormatExtensionWithDot(int32_t format) { return std::string(".") + FormatExtension(format); }

std::string BatchRunner::FindFreeName(const std::string& path) { return FirstFreeName(path, "_", "", NameTaken); }

std::string BatchRunner::ResolveOutputName(const std::string& path, bool overwrite, platform::UnfinishedFile* claim,
                                           size_t numberBytes) {
  if (overwrite) return path;
  // The name is claimed by creating it, never tested and then opened: runs into one folder at the same time (two
  // users, a scheduled job beside a person) each get names of their own instead of writing over each other.
  const platform::EndSignalsHeld held;
  bool created = false;
  std::string name = ClaimFreeName(path, "_", "", nullptr, &created, numberBytes);
  if (created && claim) claim->List(name, platform::UnfinishedKind::kClaim);
  return name;
}

std::string BatchRunner::ResolveInRun(const std::string& planned, platform::UnfinishedFile* claim, size_t numberBytes,
                                      bool* claimed) {
  *claimed = !settings_.overwrite;
  if (!settings_.overwrite) return ResolveOutputName(planned, false, claim, numberBytes);
  if (!written_.Holds(planned)) return planned;
  const platform::EndSignalsHeld held;
  bool created = false;
  std::string name = written_.ClaimNameBesideThem(planned, "_", "", &created, numberBytes);
  if (created && claim) claim->List(name, platform::UnfinishedKind::kClaim);
  *claimed = created;
  return name;
}

void BatchRunner::Wrote(const std::string& path) {
  if (settings_.overwrite && !path.empty()) written_.Add(path);
}

bool BatchRunner::OutputFolderMade(const std::string& pdfPath, const std::string& folder) {
  const int error = MakeFolderChain(folder);
  if (error == 0) return true;
  messages_.Warning(pdfPath + ": its pages are not converted, since the folder " + folder +
                    " could not be made: " + std::strerror(error));
  return false;
}

std::string BatchRunner::MirroredFolder(const std::string& pdfFolder, const std::string& tag,
                                        const std::string& outputFolder) {
  // Only the leading prefix: the input folder's name may well occur again further down the tree.
  if (!tag.empty() && pdfFolder.compare(0, tag.size(), tag) == 0) return outputFolder + pdfFolder.substr(tag.size());
  return outputFolder;
}

OutputFolderCheck BatchRunner::CheckOutputFolder() {
  if (settings_.outputFolder.empty()) return OutputFolderCheck::kNone;
  std::string folder = platform::AbsolutePath(settings_.outputFolder);
  if (folder.empty()) {
    messages_.Error("Invalid output path. " + settings_.outputFolder + ": the current folder is unknown.");
    return OutputFolderCheck::kInvalid;
  }
  if (folder.back() != '/') folder += '/';
  settings_.outputFolder = folder;
  CreateDirectoryChain(folder);
  if (!platform::IsFolder(folder)) {
    // One more try at the last level, for the reason it fails.
    const int error = platform::MakeFolder(folder);
    if (error != 0 || !platform::IsFolder(folder)) {
      messages_.Error("Invalid output path. " + folder + " is not a folder and cannot be made one (" +
                      std::strerror(error) + ").");
      return OutputFolderCheck::kInvalid;
    }
  }
  if (const int error = platform::CheckWritableFolder(folder)) {
    messages_.Error("Invalid output path. " + folder + " is not writable (" + std::strerror(error) + ").");
    return OutputFolderCheck::kInvalid;
  }
  return OutputFolderCheck::kValid;
}

void BatchRunner::ApplyConversionSettings(ConverterHandle handle) {
  if (settings_.resizeWidth > 0 && settings_.resizeHeight > 0) {
    ConverterSetOption(handle, kOptionResizeWidth, nullptr, settings_.resizeWidth, nullptr);
    ConverterSetOption(handle, kOptionResizeHeight, nullptr, settings_.resizeHeight, nullptr);
  }
  if (settings_.rotation > 0) ConverterSetOption(handle, kOptionRotation, nullptr, settings_.rotation, nullptr);
  if (settings_.zoom != 100) ConverterSetOption(handle, kOptionZoom, nullptr, settings_.zoom, nullptr);
  ConverterSetOption(handle, kOptionDpiX, nullptr, settings_.dpiX, nullptr);
  ConverterSetOption(handle, kOptionDpiY, nullptr, settings_.dpiY, nullptr);

  int32_t depth = 24;
  switch (settings_.depthChoice) {
    case kDepthBilevel: depth = 1; break;
    case kDepthGray4:
      ConverterSetOption(handle, kOptionGrayscale, nullptr, 1, nullptr);
      depth = 4;
      break;
    case kDepthColor4: depth = 4; break;
    case kDepthGray8:
      ConverterSetOption(handle, kOptionGrayscale, nullptr, 1, nullptr);
      depth = 8;
      break;
    case kDepthColor8: depth = 8; break;
    default: depth = 24; break;
  }
  ConverterSetOption(handle, kOptionColorDepth, nullptr, depth, nullptr);

  if (settings_.compression == kCompressionByDepth) {
    settings_.compression = depth == 1                ? kCompressionGroup4
                            : depth == 4 || depth == 8 ? kCompressionLzw
                                                       : kCompressionJpeg;
  }
  ConverterSetOption(handle, kOptionCompression, nullptr, settings_.compression, nullptr);
  ConverterSetOption(handle, kOptionFormat, nullptr, settings_.format, nullptr);
  // The converter refuses a page its format cannot hold by the same rule.
  OutputSizeSettings size;
  size.format = settings_.format;
  size.depth = depth;
  size.grayscale = settings_.depthChoice == kDepthGray4 || settings_.depthChoice == kDepthGray8;
  size.compression = settings_.compression;
  size.rotation = settings_.rotation;
  size.resized = settings_.resizeWidth > 0 && settings_.resizeHeight > 0;
  pageSizeLimit_ = PageWriter::DescribeLimit(PageWriter::LargestPage(size));
  ConverterSetOption(handle, kOptionQuality, nullptr, settings_.quality, nullptr);
}

ConverterHandle BatchRunner::OpenPdf(const std::string& path, int32_t* failure) {
  ConverterHandle handle = ConverterOpen(path.c_str(), settings_.firstPassword.c_str(),
                                         settings_.secondPassword.c_str());
  // Either password may be the owner's: the other order is tried too (pointless when they are the same).
  if (handle < 1 && settings_.firstPassword != settings_.secondPassword) {
    handle = ConverterOpen(path.c_str(), settings_.secondPassword.c_str(), settings_.firstPassword.c_str());
  }
  *failure = handle < 1 ? handle : 0;
  return handle;
}

bool BatchRunner::ConvertPage(ConverterHandle handle, const std::string& pdfPath, int32_t page, const char* name,
                              const std::string& outputPath, std::string* placedAt) {
  const int32_t result = ConverterConvertPageAs(handle, page, name);
  if (placedAt) placedAt->clear();
  if (placedAt && result == kConverterOk) *placedAt = outputPath;
  const std::string where = pdfPath + ": page " + std::to_string(page);
  // A bound that left part of the page undrawn is told, whatever became of the page.
  char notice[256];
  const int32_t notices = ConverterPageNotice(handle, 0, notice, sizeof notice);
  for (int32_t k = 0; k < notices; ++k) {
    if (k > 0) ConverterPageNotice(handle, k, notice, sizeof notice);
    messages_.Warning(where + ": " + notice);
  }
  if (result == kConverterOk) return true;
  switch (result) {
    case kConverterPageFailed: messages_.Warning(where + " could not be rendered."); break;
    case kConverterWriteFailed:
      messages_.Warning(where + " could not be written to " + outputPath +
                        Reason(ConverterLastWriteError(handle), outputPath));
      break;
    case kConverterKeptElsewhere: {
      // Written whole, but it could not take its name: the service kept it under the next free name.
      char kept[4096] = "";
      ConverterKeptPath(handle, kept, sizeof kept);
      messages_.Warning(where + " is kept as " + kept + ", since " + outputPath + " cannot be replaced" +
                        Reason(ConverterLastWriteError(handle), outputPath));
      report_.AppendLine("Output=" + std::string(kept));
      if (placedAt) *placedAt = kept;
      break;
    }
    case kConverterPageTooLarge:
      messages_.Warning(where + " is too large to convert at this resolution and zoom (" + pageSizeLimit_ +
                        "); it was not rendered.");
      break;
    default: messages_.Warning(where + " failed (" + std::to_string(result) + ")."); break;
  }
  return false;
}

bool BatchRunner::ConvertPdf(int32_t index, const PdfEntry& pdf, bool haveOutputFolder,
                             std::string* lastOutputFolder) {
  int32_t failure = 0;
  const ConverterHandle handle = OpenPdf(pdf.path, &failure);
  report_.AppendLine(FormatNumber("[%04d]", index));
  report_.AppendLine("Input=" + pdf.path);
  if (handle < 1) {
    report_.AppendLine("Status=False, damaged or restricted.");
    switch (failure) {
      case kConverterFileMissing: messages_.Warning(pdf.path + " cannot be read."); break;
      case kConverterPasswordRefused:
        messages_.Warning(pdf.path + " is encrypted and neither password opens it, or its security method is "
                                     "not supported.");
        break;
      case kConverterNotOpened: messages_.Warning(pdf.path + " is damaged or not a PDF."); break;
      default: messages_.Warning(pdf.path + " could not be opened."); break;
    }
    return false;
  }

  const int32_t pageCount = ConverterPageCount(handle);
  if (pageCount < 1) {
    ConverterClose(handle);
    messages_.Warning(pdf.path + " has no pages.");
    return false;
  }
  ApplyConversionSettings(handle);
  // A page that cannot take its name (a folder there, a file this user may not replace) is kept beside it.
  ConverterKeepUnplacedPages(handle, "_", "");

  PageList pages;
  pages.Build(settings_.pageSelection, pageCount);
  if (pages.Count() < 1) {
    ConverterClose(handle);
    report_.AppendLine("Status=Completed.");
    return true;
  }

  const std::string base = BaseNameOf(pdf.path);
  std::string folder = platform::FolderOf(pdf.path);
  bool folderMade = true;
  if (haveOutputFolder) {
    *lastOutputFolder = settings_.outputFolder;
    if (settings_.subfolders && settings_.mirrorFolders && !pdf.tag.empty()) {
      folder = MirroredFolder(folder, pdf.tag, settings_.outputFolder);
      folderMade = OutputFolderMade(pdf.path, folder);
    } else {
      folder = settings_.outputFolder;
    }
  } else {
    *lastOutputFolder = folder;
  }
  // The converter's own default is the PDF's folder; setting it always keeps its names and ours in step.
  ConverterSetOption(handle, kOptionOutputFolder, folder.c_str(), 0, nullptr);

  bool allPages = true;
  if (settings_.multipage && FindOutputFormat(settings_.format).multipage) {
    const std::string planned = folder + FittedFileName(folder, base, "", FormatExtensionWithDot(settings_.format));
    if (!folderMade) {
      // No page could be written there: none is drawn, and the folder's warning has said why.
      ConverterClose(handle);
      report_.AppendLine("Output=" + planned);
      report_.AppendLine("Status=One or more pages false.");
      return false;
    }
    platform::UnfinishedFile claim;
    bool claimed = false;
    const std::string output = ResolveInRun(planned, &claim, kNumberFromName, &claimed);
    ConverterSetOption(handle, kOptionMultipage, nullptr, 1, nullptr);
    ConverterSetOption(handle, kOptionBaseName, BaseNameOf(output).c_str(), 0, nullptr);
    bool anyPage = false;
    for (int32_t page = pages.Next(); page != 0; page = pages.Next()) {
      if (Ending()) {
        allPages = false;
        cutShort_ = true;
        break;
      }
      const bool converted = ConvertPage(handle, pdf.path, page, nullptr, output);
      anyPage = anyPage || converted;
      allPages = converted && allPages;
    }
    // The file replaces what is at its name only when it holds every page; otherwise, or when the rename fails,
    // its pages are kept under a free name, which the report gives in place of the name planned.
    char kept[4096] = "";
    const bool placed = ConverterFinishFile(handle, allPages ? 1 : 0, "_", "", kept, sizeof kept) == kConverterOk;
    if (!placed) {
      if (allPages) {
        messages_.Warning(pdf.path + ": the pages written do not replace " + output + "; they are kept as " + kept +
                          ", since it cannot be replaced" + Reason(ConverterLastWriteError(handle), output));
      } else {
        messages_.Warning(pdf.path + ": the pages written do not replace " + output +
                          " (not every page was written); they are kept as " + kept + ".");
      }
      allPages = false;
    } else if (settings_.overwrite && output != planned) {
      // Under a free name though -f was given: the name planned holds a file of this run.
      messages_.Warning(pdf.path + ": the pages are kept as " + output + ", since this run has written " + planned +
                        " already.");
      allPages = false;
    }
    ConverterClose(handle);
    Wrote(*kept ? std::string(kept) : placed && anyPage ? output : std::string());
    // A name claimed for the file and not filled goes.
    if (claimed) ReleaseUnwrittenName(output);
    report_.AppendLine("Output=" + (*kept ? std::string(kept) : output));
  } else {
    const std::string extension = FormatExtensionWithDot(settings_.format);
    // A name that would pass the system's limit loses the end of the PDF's name, never the page's number; the
    // report names the files as they are written.
    const std::string first = FittedFileName(folder, base, "0001", extension);
    if (pages.Count() == 1) {
      report_.AppendLine("Output=" + folder + first);
    } else {
      report_.AppendLine("Output=" + folder + first.substr(0, first.size() - extension.size()) + " - " +
                         FittedFileName(folder, base, FormatNumber("%04d", pages.Count()), extension));
    }
    // Page files are numbered by their place in the list, not by their page number. In a folder that could not be
    // made none is drawn: the folder's warning has said why.
    int32_t position = 0;
    for (int32_t page = folderMade ? pages.Next() : 0; page != 0; page = pages.Next()) {
      if (Ending()) {
        allPages = false;
        cutShort_ = true;
        break;
      }
      platform::UnfinishedFile claim;
      bool claimed = false;
      const std::string number = FormatNumber("%04d", ++position);
      const std::string planned = folder + FittedFileName(folder, base, number, extension);
      const std::string output = ResolveInRun(planned, &claim, number.size(), &claimed);
      // The name goes with its extension, so the converter takes it exactly as resolved here.
      const std::string name = platform::FileNameOf(output);
      std::string placedAt;
      bool written = ConvertPage(handle, pdf.path, page, name.c_str(), output, &placedAt);
      if (!written && claimed) ReleaseUnwrittenName(output);
      Wrote(placedAt);
      if (written && output != planned && settings_.overwrite) {
        // Under a free name though -f was given: the name planned holds a page of this run.
        messages_.Warning(pdf.path + ": page " + std::to_string(page) + " is kept as " + output +
                          ", since this run has written " + planned + " already.");
        report_.AppendLine("Output=" + output);
        written = false;
      }
      allPages = written && allPages;
    }
    if (!folderMade) allPages = false;
    ConverterClose(handle);
  }
  report_.AppendLine(allPages ? "Status=Completed." : "Status=One or more pages false.");
  return allPages;
}

BatchOutcome BatchRunner::RunBatch(const std::vector<PdfEntry>& pdfs, int32_t failedInputs,
                                   const std::string& programFolder) {
  BatchOutcome outcome;
  outcome.pdfCount = static_cast<int32_t>(pdfs.size());
  if (pdfs.empty()) return outcome;
  const OutputFolderCheck check = CheckOutputFolder();
  if (check == OutputFolderCheck::kInvalid) return outcome;
  outcome.ran = true;

  report_.AppendLine("[vellumor]");
  report_.AppendLine("Count=" + std::to_string(pdfs.size()));
  for (size_t j = 0; j < pdfs.size(); ++j) {
    // Asked to end: the PDFs not begun count as failed, and the report and the message still go out.
    if (Ending()) {
      outcome.failedPdfs += static_cast<int32_t>(pdfs.size() - j);
      cutShort_ = true;
      break;
    }
    if (!ConvertPdf(static_cast<int32_t>(j), pdfs[j], check == OutputFolderCheck::kValid, &outcome.lastOutputFolder)) {
      ++outcome.failedPdfs;
    }
    if (pdfFinished_) pdfFinished_(static_cast<int32_t>(j));
  }
  // A signal seen once every page was written (the multipage file under its name) ends nothing: the run is
  // complete, and its message, report and exit status say so.
  if (cutShort_) {
    outcome.endSignal = ending_->load();
    messages_.Warning("Ended by signal " + std::to_string(outcome.endSignal) +
                      " before every page was converted; the pages written are kept.");
  }

  if (settings_.finalMessage) {
    const int32_t files = outcome.pdfCount + failedInputs;
    const int32_t failed = outcome.failedPdfs + failedInputs;
    if (failed == files) {
      messages_.Warning("False.");
    } else if (failed > 0) {
      messages_.Warning("One or more files false.");
    } else {
      messages_.Info("Completed.");
    }
  }
  if (settings_.reportOn) report_.Write(settings_.reportPath, programFolder, messages_);
  return outcome;
}
