/*
 * Runs one conversion in a fixed order: load the outside library for the whole run, parse the
 * options and tell their problems, check that there is input and that the chosen format can be
 * made, expand the inputs into PDFs, then run the batch under an end-signal watcher and map its
 * outcome to an exit status. Each early stop returns kExitNothingRan before any conversion starts.
 */
#include "cli/Program.h"

#include <atomic>

#include "cli/BatchRunner.h"
#include "cli/CommandLineParser.h"
#include "cli/CommandLineSettings.h"
#include "cli/InputExpander.h"
#include "cli/Messages.h"
#include "cli/ReportFile.h"
#include "convert/ConverterFiles.h"
#include "convert/OutputFormatTable.h"
#include "convert/OutsideConverter.h"
#include "platform/EndSignals.h"

namespace {

// The outside library stays loaded for the whole run, whichever way it ends.
class OutsideConverterScope {
 public:
  explicit OutsideConverterScope(const std::string& folder) { LoadOutsideConverterFrom(folder); }
  ~OutsideConverterScope() { UnloadOutsideConverter(); }
  OutsideConverterScope(const OutsideConverterScope&) = delete;
  OutsideConverterScope& operator=(const OutsideConverterScope&) = delete;
};

void ShowHelp(const std::string& programFolder, Messages& messages) {
  messages.Usage();
  const std::string page = programFolder + "help.html";
  if (HaveDesktop() && FileExists(page)) OpenOnDesktop(page);
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, const std::string& programFolder, Messages& messages) {
  // Made first so that the library is there for the format check below and is unloaded on every
  // return path.
  OutsideConverterScope outside(programFolder);

  CommandLineSettings settings;
  CommandLineParser parser(settings);
  if (!parser.ParseArguments(args)) {
    ShowHelp(programFolder, messages);
    return kExitNothingRan;
  }
  // Help alongside other options still goes on to convert the inputs given; help with no input
  // ends below with status 0.
  if (settings.helpAsked) ShowHelp(programFolder, messages);
  for (const CommandLineProblem& problem : parser.Problems()) {
    if (problem.error) {
      messages.Error(problem.text);
    } else {
      messages.Warning(problem.text);
    }
  }
  if (parser.HasErrors()) {
    messages.Error("Nothing was converted; vellumorcmd -? lists the options.");
    return kExitNothingRan;
  }
  if (settings.inputItems.empty()) {
    if (settings.helpAsked) return kExitConverted;
    messages.Error("No input: name PDF files or folders with -i.");
    return kExitNothingRan;
  }
  if (IsOutsideFormat(settings.format) && !HaveOutsideConverter()) {
    messages.Error(std::string("The format ") + FormatExtension(settings.format) +
                   " is made by the outside conversion library " + kOutsideLibraryName +
                   ", which is not in the program folder " + programFolder + "; nothing was converted.");
    return kExitNothingRan;
  }

  InputExpander expander(settings.subfolders, messages);
  for (const std::string& item : settings.inputItems) expander.ExpandInputs(item);
  if (expander.Pdfs().empty()) {
    messages.Error("No PDF file to convert.");
    return kExitNothingRan;
  }

  // A request to end (kill, Ctrl-C, a closed terminal) ends the run after the page being drawn: the files it has
  // begun are finished or removed on the normal path, and the report still goes out.
  std::atomic<int> ending{0};
  platform::EndSignalWatcher signals;
  // The handler only stores the signal number in the atomic, which BatchRunner reads through the
  // pointer it is given.
  signals.Start([&ending](int signal) { ending.store(signal); });
  ReportFile report;
  BatchRunner batch(settings, messages, report, &ending);
  const BatchOutcome outcome = batch.RunBatch(expander.Pdfs(), expander.FailedItems(), programFolder);
  signals.Stop();
  // A signal outranks every other result: signal 15, for example, gives 128 + 15 = 143.
  if (outcome.endSignal != 0) return kExitEndSignal + outcome.endSignal;
  if (!outcome.ran) return kExitNothingRan;
  // When the folder cannot be opened on the desktop, its path is printed instead.
  if (settings.openOutputFolder && !outcome.lastOutputFolder.empty() && !OpenOnDesktop(outcome.lastOutputFolder)) {
    messages.Info("Output folder: " + outcome.lastOutputFolder);
  }
  // Failed input items count as failures even when every PDF that was found converted.
  return outcome.failedPdfs > 0 || expander.FailedItems() > 0 ? kExitSomethingFailed : kExitConverted;
}
