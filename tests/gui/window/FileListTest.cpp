// The file list page under a virtual X server: PDFs added by folder and by a drop, converted to PNG and to
// multipage TIFFs that Pillow reads, the damaged one "Failed", the run log written, Stop between pages, long names
// in narrow columns and the context menu.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "GuiEnvironment.h"
#include "XDisplay.h"
#include "gui/WorkerFixtures.h"
#include "convert/ConverterFiles.h"
#include "gui/BatchWorker.h"
#include "gui/FileListRows.h"
#include "gui/SettingsFile.h"
#include "gui/window/FileListPage.h"
#include "gui/window/ImageButton.h"
#include "gui/window/MainDialog.h"
#include "gui/window/MonitorPage.h"
#include "gui/window/ProgressListCtrl.h"
#include "platform/Desktop.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

class QuietDesktop : public platform::DesktopServices {
 public:
  bool Open(const std::string& target) override {
    opened.push_back(target);
    return true;
  }
  bool Power(platform::PowerAction) override {
    ADD_FAILURE() << "no power action may run in a test";
    return false;
  }
  std::vector<std::string> opened;
};

std::string Sample(const std::string& relative) {
  return testsupport::SharedDir() + "/corpus/sample-files/" + relative;
}

void CopyTo(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The main window, shown; it goes before the context it points to, also when an assertion ends the test early.
using ShownDialog = std::unique_ptr<MainDialog, void (*)(MainDialog*)>;
ShownDialog ShowMainDialog(AppContext& context) {
  ShownDialog dialog(new MainDialog(nullptr, context), [](MainDialog* d) {
    d->Destroy();
    Settle();
  });
  dialog->Show();
  Settle();
  return dialog;
}

// Every file of folder with the extension, as Pillow sees it: "NAME FORMAT FRAMES" lines, or "NAME unreadable".
std::string PillowReport(const std::string& folder, const std::string& extension) {
  std::string out;
  testsupport::RunCommand(
      "/usr/bin/python3 -c \"import sys, glob, os\nfrom PIL import Image\n"
      "for p in sorted(glob.glob(os.path.join(sys.argv[1], '**', '*' + sys.argv[2]), recursive=True)):\n"
      "  try:\n    im = Image.open(p); im.load(); print(os.path.basename(p), im.format, getattr(im, 'n_frames', 1))\n"
      "  except Exception:\n    print(os.path.basename(p), 'unreadable')\n\" '" +
          folder + "' '" + extension + "'",
      &out);
  return out;
}

// The settings of the runs here: PNG at 72 dpi, the run log in logs, and the images in destination when one is
// given.
void WriteRunSettings(const SettingsFile& file, const std::string& logs, const std::string& destination = "") {
  file.SetInt(setting::kType, 3);
  file.SetInt(setting::kXdpi, 72);
  file.SetInt(setting::kYdpi, 72);
  file.SetInt(setting::kLog, 1);
  file.SetText(setting::kLogPath, logs);
  if (destination.empty()) return;
  file.SetInt(setting::kOutMode, 1);
  file.SetText(setting::kOutput, destination);
}

// A context whose message boxes answer OK and keep their texts in messages, whose desktop opens nothing, and
// whose settings are in settingsPath.
void QuietContext(AppContext* context, QuietDesktop* desktop, std::vector<std::string>* messages,
                  const std::string& settingsPath) {
  RecordMessageBoxes(context, messages);
  context->settingsPath = settingsPath;
  context->desktop = desktop;
}

// The text of every log file in folder.
std::string LogsText(const std::string& folder) {
  std::string log;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(entry.path().string());
    log.append(bytes.begin(), bytes.end());
  }
  return log;
}

TEST(FileListTest, ConvertsAddedAndDroppedPdfsAndStopsBetweenPages) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  CopyTo(Sample("001-trivial/minimal-document.pdf"), in + "a-minimal.pdf");
  CopyTo(Sample("004-pdflatex-4-pages/pdflatex-4-pages.pdf"), in + "b-four.pdf");
  CopyTo(Sample("007-imagemagick-images/imagemagick-images.pdf"), in + "sub/c-six.pdf");
  CopyTo(Sample("001-trivial/minimal-document.pdf"), in + "sub/d-damaged.pdf");
  CopyTo(Sample("LICENSE"), in + "not-a-pdf.pdf");
  CopyTo(Sample("019-grayscale-image/grayscale-image.pdf"), dir.File("drop/e-dropped.pdf"));
  CopyTo(Sample("README.md"), dir.File("drop/notes.txt"));

  AppContext context;
  QuietDesktop desktop;
  std::vector<std::string> messages;
  context.settingsPath = dir.File("Settings.ini");
  context.desktop = &desktop;
  context.messageBox = [&](const std::string& text, int) {
    messages.push_back(text);
    return static_cast<int>(kMessageOk);
  };
  const SettingsFile file(context.settingsPath);
  WriteRunSettings(file, dir.File("logs"), out);

  const ShownDialog closer = ShowMainDialog(context);
  MainDialog* dialog = closer.get();
  FileListPage* page = dialog->FileList();
  ProgressListCtrl* list = page->List();

  page->AddFolder(in, true);
  page->DropFiles({dir.File("drop/e-dropped.pdf"), dir.File("drop"), dir.File("drop/notes.txt")});
  ASSERT_EQ(list->RowCount(), 5);
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnPath), FileCellText(in + "a-minimal.pdf"));
  EXPECT_EQ(list->Cell(2, FileListPage::kColumnPath), FileCellText(in + "sub/c-six.pdf"))
      << "a folder's PDFs before its subfolders'";
  EXPECT_EQ(list->Cell(4, FileListPage::kColumnPath), FileCellText(dir.File("drop/e-dropped.pdf")));
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnPages), "4");
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnRange), "All Pages");
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnImages), "b-four0001~b-four0004.png");
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnStatus), "-");
  EXPECT_EQ(list->GetColumn(0)->GetTitle(), "PDF Files (5)");

  // The file breaks after it was added.
  testsupport::WriteFileBytes(in + "sub/d-damaged.pdf", "%PDF-1.4\n%%EOF\n", 15);

  page->OnConvert();
  EXPECT_TRUE(dialog->Busy());
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  EXPECT_FALSE(dialog->Busy());
  const std::vector<std::string> expected = {"Completed", "Completed", "Completed", "Failed", "Completed"};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(list->Cell(row, FileListPage::kColumnStatus), expected[row]) << row;
  EXPECT_EQ(PillowReport(out, ".png"),
            "a-minimal0001.png PNG 1\nb-four0001.png PNG 1\nb-four0002.png PNG 1\nb-four0003.png PNG 1\n"
            "b-four0004.png PNG 1\nc-six0001.png PNG 1\nc-six0002.png PNG 1\nc-six0003.png PNG 1\nc-six0004.png PNG 1\n"
            "c-six0005.png PNG 1\nc-six0006.png PNG 1\ne-dropped0001.png PNG 1\n");
  bool logged = false;
  for (const auto& entry : fs::directory_iterator(dir.File("logs"))) {
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(entry.path().string());
    const std::string text(bytes.begin(), bytes.end());
    logged = text.find("[Input]: " + in + "sub/d-damaged.pdf\r\n[State]: Failed\r\n") != std::string::npos &&
             text.find("[Output]: " + out + "b-four0001 - b-four0004.png\r\n") != std::string::npos;
  }
  EXPECT_TRUE(logged) << "the run log lacks its lines";

  // New defaults (multipage TIFF) reach every row when the page is shown again.
  file.SetInt(setting::kType, 5);
  file.SetInt(setting::kMultpage, 1);
  file.SetInt(setting::kIsSet, 1);
  page->ShowPage(false);
  page->ShowPage(true);
  EXPECT_EQ(list->Cell(2, FileListPage::kColumnImages), "c-six.tif");
  page->OnConvert();
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  EXPECT_EQ(PillowReport(out, ".tif"), "a-minimal.tif TIFF 1\nb-four.tif TIFF 4\nc-six.tif TIFF 6\ne-dropped.tif TIFF 1\n");
  EXPECT_EQ(list->Cell(3, FileListPage::kColumnStatus), "Failed");

  // A long document, stopped part way: the screenshot shows its bar, Stop leaves "Aborted".
  page->ClearAll();
  EXPECT_EQ(list->GetColumn(0)->GetTitle(), "PDF Files (0)");
  file.SetInt(setting::kIsSet, 1);
  file.SetInt(setting::kMultpage, 0);
  file.SetInt(setting::kType, 3);
  page->ShowPage(false);
  page->ShowPage(true);
  page->AddFile(Sample("009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"));
  page->AddFile(Sample("001-trivial/minimal-document.pdf"));
  ASSERT_EQ(list->RowCount(), 2);
  page->OnConvert();
  ASSERT_TRUE(WaitUntil([&] {
    const int p = ProgressCellRenderer::PercentOf(list->Cell(0, FileListPage::kColumnStatus));
    return p >= 30 || !page->Running();
  }));
  Screenshot(dialog, "file-list-running");
  page->OnConvert();  // the button reads "Stop" now
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnStatus), "Aborted");
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnStatus), "-") << "the rows after a stop are not touched";
  EXPECT_TRUE(desktop.opened.empty()) << "no after-conversion action after a stop";
  EXPECT_TRUE(messages.size() >= 1u);  // the question before clearing the list
}

}  // namespace

namespace {

TEST(FileListTest, PagesThatCannotBeWrittenShowFailedRows) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  CopyTo(Sample("001-trivial/minimal-document.pdf"), in + "ok/a.pdf");
  CopyTo(Sample("004-pdflatex-4-pages/pdflatex-4-pages.pdf"), in + "blocked/b.pdf");
  // The second page's file cannot take its name: "Overwrite" cannot replace a folder, so the page is kept beside
  // it ("Create new file" passes it over).
  fs::create_directories(in + "blocked/b0002.png");

  AppContext context;
  QuietDesktop desktop;
  std::vector<std::string> messages;
  QuietContext(&context, &desktop, &messages, dir.File("Settings.ini"));
  const SettingsFile file(context.settingsPath);
  WriteRunSettings(file, dir.File("logs"));
  file.SetInt(setting::kOutMode, 0);
  file.SetInt(setting::kExists, kExistsOverwrite);

  const ShownDialog closer = ShowMainDialog(context);
  MainDialog* dialog = closer.get();
  FileListPage* page = dialog->FileList();
  ProgressListCtrl* list = page->List();
  page->AddFile(in + "ok/a.pdf");
  page->AddFile(in + "blocked/b.pdf");
  ASSERT_EQ(list->RowCount(), 2);
  auto convert = [&] {
    page->OnConvert();
    ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
    Settle();
  };
  auto logText = [&] { return LogsText(dir.File("logs")); };

  convert();
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnStatus), "Completed");
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnStatus), "Failed");
  Screenshot(dialog, "file-list-failed");
  for (const char* written : {"b0001.png", "b0002(NEW001).png", "b0003.png", "b0004.png"}) {
    EXPECT_TRUE(fs::exists(in + "blocked/" + written)) << written << ": the pages around the failed one are written";
  }
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnImages), "a0001~a0001.png") << "the preview, written as planned";
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnImages), "b0001~b0004.png") << "the files written";
  EXPECT_NE(logText().find("[Output]: " + in + "blocked/b0001 - b0004.png\r\n[Error]: page 2 is kept as " + in +
                           "blocked/b0002(NEW001).png, since " + in +
                           "blocked/b0002.png cannot be replaced: Is a directory\r\n"),
            std::string::npos)
      << logText();
  EXPECT_NE(logText().find("\r\n[State]: Failed\r\n"), std::string::npos) << logText();

  // Again under "Create new file": the first row's file exists, so its page is written under a new name, which
  // the row shows; the folder in the second row's way is passed over like any taken name.
  file.SetInt(setting::kExists, kExistsNewName);
  convert();
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnStatus), "Completed");
  EXPECT_TRUE(fs::exists(in + "ok/a0001(NEW001).png"));
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnImages), "a0001(NEW001).png");
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnStatus), "Completed");
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnImages), "b0001(NEW001)~b0004(NEW001).png") << "the names written";
  EXPECT_TRUE(fs::exists(in + "blocked/b0002(NEW002).png")) << "the page kept before has the first new name";
  EXPECT_NE(logText().find("[Output]: " + in + "ok/a0001(NEW001).png\r\n[State]: Completed\r\n"),
            std::string::npos);

  // A type that the outside library makes, which is not there: every row fails and no file is made.
  file.SetInt(setting::kType, 20);
  file.SetInt(setting::kIsSet, 1);
  page->ShowPage(false);
  page->ShowPage(true);
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnImages), "a0001~a0001.psd") << "the preview again";
  convert();
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnStatus), "Failed");
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnStatus), "Failed");
  Screenshot(dialog, "file-list-failed-type");
  EXPECT_FALSE(fs::exists(in + "ok/a0001.psd"));
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnImages), "");
  EXPECT_NE(logText().find("[Output]: " + in + "ok/\r\n[Error]: page 1 could not be written to " + in + "ok/a0001.psd"),
            std::string::npos)
      << logText();
}

// A destination folder of blanks only is an empty field, as a command line of blanks is an empty line: the images
// go beside the PDF, and no folder named by blanks is made in the working folder.
TEST(FileListTest, ADestinationOfBlanksIsAnEmptyField) {
  testsupport::ScratchDir dir;
  CopyTo(Sample("001-trivial/minimal-document.pdf"), dir.File("in/a.pdf"));
  fs::create_directories(dir.File("work"));
  AppContext context;
  QuietDesktop desktop;
  std::vector<std::string> messages;
  QuietContext(&context, &desktop, &messages, dir.File("Settings.ini"));
  const SettingsFile file(context.settingsPath);
  WriteRunSettings(file, dir.File("logs"), dir.File("never/"));

  const ShownDialog closer = ShowMainDialog(context);
  FileListPage* page = closer->FileList();
  auto* field = dynamic_cast<wxTextCtrl*>(page->FindWindow(FileListPage::kOutputFolder));
  ASSERT_NE(field, nullptr);
  field->SetValue("   ");
  page->AddFile(dir.File("in/a.pdf"));
  ASSERT_EQ(page->List()->RowCount(), 1);
  {
    const workerfixtures::ScopedWorkingFolder working(dir.File("work"));
    page->OnConvert();
    ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  }
  EXPECT_EQ(page->List()->Cell(0, FileListPage::kColumnStatus), "Completed");
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.File("work")), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(dir.File("work/   ")));
  EXPECT_FALSE(fs::exists(dir.File("never")));
  EXPECT_TRUE(fs::exists(dir.File("in/a0001.png")));
  const std::string log = LogsText(dir.File("logs"));
  EXPECT_NE(log.find("[Output]: " + dir.File("in/a0001.png") + "\r\n[State]: Completed\r\n"), std::string::npos)
      << log;
}

TEST(FileListTest, RowsMoveAndGoAsAsked) {
  testsupport::ScratchDir dir;
  AppContext context;
  QuietDesktop desktop;
  int answer = kMessageCancel;
  std::vector<std::string> messages;
  context.settingsPath = dir.File("Settings.ini");
  context.desktop = &desktop;
  context.messageBox = [&](const std::string& text, int) {
    messages.push_back(text);
    return answer;
  };
  const ShownDialog closer = ShowMainDialog(context);
  MainDialog* dialog = closer.get();
  FileListPage* page = dialog->FileList();
  ProgressListCtrl* list = page->List();
  const std::string a = platform::AbsolutePath(Sample("001-trivial/minimal-document.pdf"));
  const std::string b = platform::AbsolutePath(Sample("004-pdflatex-4-pages/pdflatex-4-pages.pdf"));
  const std::string locked = Sample("005-libreoffice-writer-password/libreoffice-writer-password.pdf");
  page->AddFile(a);
  page->AddFile(b);
  page->AddFile(a);  // twice is two rows
  page->AddFile(locked);
  ASSERT_EQ(list->RowCount(), 4);
  EXPECT_EQ(list->Cell(3, FileListPage::kColumnPages), "Restricted");
  EXPECT_EQ(list->Cell(3, FileListPage::kColumnImages), "");

  // Row 0 among the selected: Up moves nothing; Down moves rows 0 and 1 one place down.
  list->UnselectAll();
  list->SelectRow(0);
  list->SelectRow(1);
  page->MoveSelected(-1);
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnPath), FileCellText(a));
  page->MoveSelected(1);
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnPath), FileCellText(a));
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnPath), FileCellText(a));
  EXPECT_EQ(list->Cell(2, FileListPage::kColumnPath), FileCellText(b));
  EXPECT_EQ(page->Items()[2].path, b);
  EXPECT_EQ(list->SelectedRows(), (std::vector<int>{1, 2}));

  // Two selected rows ask first; Cancel removes nothing, OK removes both.
  page->RemoveSelected();
  EXPECT_EQ(list->RowCount(), 4);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Are you sure to delete selected item(s)?");
  answer = kMessageOk;
  page->RemoveSelected();
  EXPECT_EQ(list->RowCount(), 2);
  EXPECT_EQ(page->Items().size(), 2u);
  EXPECT_EQ(list->GetColumn(0)->GetTitle(), "PDF Files (2)");
  // One selected row goes without a question.
  list->UnselectAll();
  list->SelectRow(0);
  page->RemoveSelected();
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(list->RowCount(), 1);
}

// Keeps the toolkit's failed assertions instead of showing them as dialogs.
std::vector<std::string> g_assertions;
void RecordAssertion(const wxString& file, int line, const wxString&, const wxString& condition,
                     const wxString& message) {
  g_assertions.push_back(file.utf8_string() + ":" + std::to_string(line) + " " + condition.utf8_string() + " " +
                         message.utf8_string());
}

// Clicks the right button at p and, once a menu window has shown, takes its screenshot (unless name is empty)
// and presses keys; the menu's window, or nothing when none came. Waits a bounded time for it to go again.
std::optional<TopLevelWindow> UseMenuAt(const wxPoint& p, const std::vector<const char*>& keys,
                                        const std::string& name) {
  std::set<unsigned long> before;
  for (const TopLevelWindow& w : TopLevelWindows()) {
    if (w.viewable) before.insert(w.id);
  }
  std::optional<TopLevelWindow> menu;
  int ticks = 0;
  int shownTicks = 0;
  bool pressed = false;
  bool closed = false;
  Ticker ticker([&] {
    ++ticks;
    if (pressed) {
      bool shown = false;
      for (const TopLevelWindow& w : TopLevelWindows()) shown = shown || (w.id == menu->id && w.viewable);
      closed = !shown || ticks > 200;
      return;
    }
    for (const TopLevelWindow& w : TopLevelWindows()) {
      // The menu is the new window of some size (the toolkit maps small helper windows too).
      if (!menu.has_value() && w.viewable && before.count(w.id) == 0 && w.width > 60 && w.height > 100) menu = w;
    }
    if (menu.has_value() && ++shownTicks > 4) {
      if (!name.empty()) {
        GrabScreen(menu->x, menu->y, menu->width, menu->height)
            .SaveFile(ScreenshotFolder() + name + ".png", wxBITMAP_TYPE_PNG);
      }
      for (const char* key : keys) PressKey(key);
      pressed = true;
    } else if (ticks > 100) {
      PressKey("Escape");  // give up: whatever is open goes
      closed = true;
    }
  });
  ticker.Start(50);
  RightClickAt(p.x, p.y);
  WaitUntil([&] { return closed; });
  ticker.Stop();
  Settle();
  return menu;
}

TEST(FileListTest, LongNamesShowTheNameFirstAndTheMenuOpensAtThePointer) {
  testsupport::ScratchDir dir;
  const std::string folder = dir.File("a folder with a rather long name/and below it another folder of that kind/");
  const std::string longName = "quarterly-report-of-the-northern-region-with-all-appendices-2026.pdf";
  CopyTo(Sample("001-trivial/minimal-document.pdf"), folder + longName);
  CopyTo(Sample("004-pdflatex-4-pages/pdflatex-4-pages.pdf"), folder + "b.pdf");
  CopyTo(Sample("005-libreoffice-writer-password/libreoffice-writer-password.pdf"), folder + "locked.pdf");
  AppContext context;
  QuietDesktop desktop;
  std::vector<std::string> messages;
  context.settingsPath = dir.File("Settings.ini");
  context.desktop = &desktop;
  RecordMessageBoxes(&context, &messages);
  const ShownDialog closer = ShowMainDialog(context);
  MainDialog* dialog = closer.get();
  FileListPage* page = dialog->FileList();
  ProgressListCtrl* list = page->List();
  for (const char* name : {longName.c_str(), "b.pdf", "locked.pdf"}) page->AddFile(folder + name);
  ASSERT_EQ(list->RowCount(), 3);
  // The texts the workers write, in the cells they go to.
  list->SetCell(0, FileListPage::kColumnStatus, "Path too long");
  list->SetCell(1, FileListPage::kColumnStatus, "Completed");
  EXPECT_EQ(list->Cell(2, FileListPage::kColumnPages), "Restricted");

  // The name comes first, the folder after it; each short column is wide enough for its longest text.
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnPath).rfind(longName, 0), 0u) << list->Cell(0, 0);
  EXPECT_NE(list->Cell(0, FileListPage::kColumnPath).find(folder.substr(0, folder.size() - 1)), std::string::npos);
  const std::pair<int, const char*> fits[] = {{FileListPage::kColumnPages, "Restricted"},
                                              {FileListPage::kColumnPages, "Pages"},
                                              {FileListPage::kColumnRange, "Even Pages"},
                                              {FileListPage::kColumnStatus, "Path too long"},
                                              {FileListPage::kColumnStatus, "Completed"}};
  for (const auto& [column, text] : fits) {
    EXPECT_GE(list->GetColumn(column)->GetWidth(), list->GetTextExtent(text).x + 16) << text;
  }
  int total = 0;
  for (unsigned c = 0; c < list->GetColumnCount(); ++c) total += list->GetColumn(c)->GetWidth();
  EXPECT_LE(total, list->GetClientSize().x) << "the columns run past the list";
  Screenshot(dialog, "file-list-long-names");

  // A click of the right button over the rows opens the menu where the pointer is, with no assertion dialog;
  // Escape closes it. Its commands reach the page: the seventh item is "Select All".
  g_assertions.clear();
  wxAssertHandler_t previous = wxSetAssertHandler(RecordAssertion);
  const wxRect rows = list->GetScreenRect();
  const wxPoint pointer(rows.x + 120, rows.y + 40);
  const std::optional<TopLevelWindow> menu = UseMenuAt(pointer, {"Escape"}, "file-list-context-menu");
  EXPECT_EQ(g_assertions, std::vector<std::string>{});
  ASSERT_TRUE(menu.has_value()) << "no menu opened";
  EXPECT_LE(std::abs(menu->x - pointer.x), 30);
  EXPECT_LE(std::abs(menu->y - pointer.y), 30);
  list->SelectOnly(1);
  EXPECT_TRUE(UseMenuAt(pointer, {"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}, "").has_value());
  EXPECT_EQ(list->SelectedRows(), (std::vector<int>{0, 1, 2}));
  wxSetAssertHandler(previous);
  EXPECT_EQ(g_assertions, std::vector<std::string>{});
  EXPECT_TRUE(messages.empty());
}

}  // namespace

namespace {

// An end of the program (a signal, the end of the desktop session) while "Some files has been processed..." is
// open ends the question and then the window: it starts no run, which the window would have to wait for; no
// Convert or Start after it does either.
TEST(FileListTest, AnEndOfTheProgramDuringTheContinueQuestionStartsNothing) {
  testsupport::ScratchDir dir;
  const std::string out = dir.File("out/");
  AppContext context;
  QuietDesktop desktop;
  context.settingsPath = dir.File("Settings.ini");
  context.desktop = &desktop;
  context.messageBox = WxMessageBox();  // the toolkit's own box, which the end cancels
  const SettingsFile file(context.settingsPath);
  WriteRunSettings(file, dir.File("logs"), out);
  file.SetText(setting::kInput, dir.File("in/"));
  file.SetText(setting::kOutputFolder, out);

  const ShownDialog closer = ShowMainDialog(context);
  MainDialog* dialog = closer.get();
  FileListPage* page = dialog->FileList();
  page->AddFile(Sample("001-trivial/minimal-document.pdf"));
  page->OnConvert();
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  page->AddFile(Sample("004-pdflatex-4-pages/pdflatex-4-pages.pdf"));
  ASSERT_EQ(page->List()->RowCount(), 2);

  std::vector<std::string> asked;
  ModalAnswerer answerer([&](wxDialog* shown) {
    if (!shown->IsKindOf(wxCLASSINFO(wxMessageDialog)) || !asked.empty()) return false;
    asked.push_back(static_cast<wxMessageDialog*>(shown)->GetMessage().utf8_string());
    dialog->EndSession();  // as the program does on SIGTERM
    return true;
  });
  page->OnConvert();
  EXPECT_EQ(asked, (std::vector<std::string>{"Some files has been processed,\r\nYes = Continue convert, No = New convert"}));
  EXPECT_FALSE(page->Running()) << "the end of the program started a run";
  EXPECT_TRUE(WaitUntil([&] { return dialog->Closed(); }));
  EXPECT_FALSE(page->Running());
  // Nor does a click that comes after the end: the hot folder's Start neither.
  page->OnConvert();
  EXPECT_FALSE(page->Running());
  dialog->Monitor()->ShowPage(true);
  dialog->Monitor()->OnStartStop();
  EXPECT_FALSE(dialog->Monitor()->Running());
  EXPECT_EQ(testsupport::RelativeFilesUnder(out), (std::vector<std::string>{"minimal-document0001.png"}));
  EXPECT_EQ(page->List()->Cell(0, FileListPage::kColumnStatus), "Completed") << "the rows as they were";
  EXPECT_EQ(page->List()->Cell(1, FileListPage::kColumnStatus), "-");
}

}  // namespace

namespace {

// Clicks Add Files and picks path in the toolkit's open dialog, once it has shown itself, with a screenshot of the
// dialog when shot is not empty; true when the dialog came and took the pick.
bool PickWithAddFiles(FileListPage* page, const std::string& path, const std::string& shot = "") {
  int ticks = 0;
  int shownTicks = 0;
  bool picked = false;
  ModalAnswerer answerer([&](wxDialog* shown) {
    auto* open = wxDynamicCast(shown, wxFileDialog);
    if (open == nullptr || ++ticks < 10) return false;  // let it show itself first
    if (ticks == 10) open->SetPath(wxString::FromUTF8(path));
    wxArrayString paths;
    open->GetPaths(paths);
    if (paths.size() != 1 && ticks < 200) return false;  // until the dialog has selected it
    if (paths.size() == 1 && ++shownTicks < 10) return false;  // and painted the selection
    picked = paths.size() == 1 && paths[0].utf8_string() == path;
    for (const TopLevelWindow& w : ViewableWindowsNamed("Vellumor Converter")) {
      if (shot.empty() || w.width == wxGetTopLevelParent(page)->GetSize().x) continue;
      const wxRect onScreen = wxRect(w.x, w.y, w.width, w.height).Intersect(wxRect(0, 0, 1024, 768));
      GrabScreen(onScreen.x, onScreen.y, onScreen.width, onScreen.height)
          .SaveFile(ScreenshotFolder() + shot + ".png", wxBITMAP_TYPE_PNG);
    }
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    open->GetEventHandler()->ProcessEvent(ok);
    return true;
  });
  wxCommandEvent click(wxEVT_BUTTON, FileListPage::kAdd);
  page->FindWindow(FileListPage::kAdd)->GetEventHandler()->ProcessEvent(click);
  Settle();
  return picked;
}

// A named pipe, picked with Add Files, dropped, met by Add Folder or put in place of a listed PDF, is passed over
// as a file that cannot be read is, without a word, and never opened: the window would wait for a writer.
TEST(FileListTest, NamedPipesAreNeverOpened) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  CopyTo(Sample("001-trivial/minimal-document.pdf"), in + "a.pdf");
  CopyTo(Sample("004-pdflatex-4-pages/pdflatex-4-pages.pdf"), in + "sub/b.pdf");
  const std::string pipe = in + "pipe.pdf";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  ASSERT_EQ(mkfifo((in + "sub/pipe.pdf").c_str(), 0666), 0);
  PipeWatch watch(pipe);
  PipeWatch watchSub(in + "sub/pipe.pdf");

  AppContext context;
  std::vector<std::string> messages;
  context.settingsPath = dir.File("Settings.ini");
  RecordMessageBoxes(&context, &messages);
  const SettingsFile file(context.settingsPath);
  file.SetText(setting::kOpenFile, in);
  const ShownDialog closer = ShowMainDialog(context);
  FileListPage* page = closer->FileList();
  ProgressListCtrl* list = page->List();

  EXPECT_TRUE(PickWithAddFiles(page, pipe, "file-list-add-files-pipe"));
  EXPECT_EQ(list->RowCount(), 0);
  EXPECT_TRUE(PickWithAddFiles(page, in + "a.pdf"));
  EXPECT_EQ(list->RowCount(), 1) << "a PDF picked after it is added";
  page->DropFiles({pipe});
  page->AddFolder(in, true);
  ASSERT_EQ(list->RowCount(), 3);
  EXPECT_EQ(list->Cell(2, FileListPage::kColumnPath), FileCellText(in + "sub/b.pdf"));
  EXPECT_EQ(watch.Readers() + watchSub.Readers(), 0) << "a pipe was opened";

  // A listed PDF that a pipe has replaced is not opened again when new defaults are applied to the rows.
  ASSERT_EQ(std::remove((in + "a.pdf").c_str()), 0);
  ASSERT_EQ(mkfifo((in + "a.pdf").c_str(), 0666), 0);
  PipeWatch watchListed(in + "a.pdf");
  file.SetInt(setting::kIsSet, 1);
  page->ShowPage(false);
  page->ShowPage(true);
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnPages), std::to_string(kConverterFileMissing));
  EXPECT_EQ(list->Cell(2, FileListPage::kColumnPages), "4");
  EXPECT_EQ(watchListed.Readers(), 0) << "the replaced PDF was opened";
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace

namespace {

// A click on "Stop" that lands as the run ends (pressed while the button read "Stop", released once the run was
// over and it read "Convert" again) starts no run: the button acts as it read when the user pressed it. A click
// after that converts as before. (The clicks land a little apart, so that none is taken for a double click.)
TEST(FileListTest, AClickOnStopThatLandsAsTheRunEndsStartsNoRun) {
  testsupport::ScratchDir dir;
  AppContext context;
  QuietDesktop desktop;
  std::vector<std::string> messages;
  context.settingsPath = dir.File("Settings.ini");
  context.desktop = &desktop;
  RecordMessageBoxes(&context, &messages);
  WriteRunSettings(SettingsFile(context.settingsPath), dir.File("logs"), dir.File("out/"));
  const ShownDialog closer = ShowMainDialog(context);
  FileListPage* page = closer->FileList();
  ProgressListCtrl* list = page->List();
  page->AddFile(Sample("009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"));
  page->AddFile(Sample("001-trivial/minimal-document.pdf"));
  auto* convert = dynamic_cast<ImageButton*>(page->FindWindow(FileListPage::kConvert));
  ASSERT_NE(convert, nullptr);
  const wxPoint at = ScreenCentre(convert);

  ClickAt(at.x, at.y - 12);
  ASSERT_TRUE(WaitUntil([&] { return page->Running(); })) << "Convert started no run";
  Settle();  // "Stop" is on the screen
  {
    HeldButton held(at.x, at.y + 12);
    ASSERT_TRUE(WaitUntil([&] { return convert->Pressed(); }));
    ASSERT_TRUE(page->Running()) << "the run ended before the press";
    page->OnConvert();  // the run ends: stopped, as a click before this one asked
    ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
    Settle();
    EXPECT_EQ(convert->GetLabel(), "Convert");
  }
  ASSERT_TRUE(WaitUntil([&] { return !convert->Pressed(); }));
  Settle(100);
  EXPECT_FALSE(page->Running()) << "the click meant for Stop started a run";
  EXPECT_EQ(list->Cell(0, FileListPage::kColumnStatus), "Aborted");
  EXPECT_EQ(list->Cell(1, FileListPage::kColumnStatus), "-");

  ClickAt(at.x, at.y - 12);
  ASSERT_TRUE(WaitUntil([&] { return page->Running(); })) << "a click on Convert started no run";
  page->OnConvert();
  ASSERT_TRUE(WaitUntil([&] { return !page->Running(); }));
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
