// The main window: a borderless skinned window of 773 x 530 pixels with a rounded outline, four tab buttons on
// its left panel and the four pages (file list, hot folder, options, about) in one page area. While a page runs a
// conversion it says so with the busy event, and the window then refuses tab switches and closing.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "gui/window/AppContext.h"

class AboutPage;
class FileListPage;
class MonitorPage;
class OptionsPage;
class PageBase;

// Sent by a page to its top-level window: GetInt() 1 when a conversion starts, 0 when it has ended.
wxDECLARE_EVENT(EVT_BUSY_STATE, wxCommandEvent);
// Tells the top-level window of `from` the busy state; call on the window thread.
void SendBusyState(wxWindow* from, int busy);
// True once the main window that window lies in was asked to end (MainDialog::EndSession): nothing starts then.
bool ProgramEnding(wxWindow* window);
// Ends the program from a page, for the after-conversion action "Exit Program": the main window that window lies
// in closes as its close button closes it (MainDialog::EndSession), so that the pages write their settings back,
// and the program ends when it has.
void EndProgram(wxWindow* window);
// Ends a dialog that runs modally as its Cancel button would, the toolkit's native message box too.
void CancelModalDialog(wxDialog* dialog);

class MainDialog : public wxDialog {
 public:
  static constexpr int kWidth = 773;
  static constexpr int kHeight = 530;

  // Control ids of the skin (the bitmaps and hot areas of the window).
  enum : int {
    kBanner = 1000,
    kBorderRight = 1001,
    kBorderBottom = 1002,
    kTitle = 1003,
    kDragArea = 1004,
    kMinimizeHover = 1005,
    kMinimize = 1006,
    kCloseHover = 1007,
    kClose = 1008,
    kPageHost = 1009,
    kTabArea1 = 1010,  // to 1014
    kTabMarker1 = 1015,  // to 1019
    kPanelUpper = 1020,
    kTab4 = 1021,
    kTab4Hover = 1022,
    kTab3 = 1052,
    kTab3Hover = 1053,
    kTab1 = 1072,
    kTab1Hover = 1073,
    kTab2 = 1103,
    kTab2Hover = 1104,
    kPanelLower = 1121,
  };

  MainDialog(wxWindow* parent, AppContext& context);
  ~MainDialog() override;

  int CurrentTab() const { return currentTab_; }
  bool Busy() const { return busy_ != 0; }
  PageBase* Page(int tab) const;
  FileListPage* FileList() const { return fileListPage_; }
  MonitorPage* Monitor() const { return monitorPage_; }
  OptionsPage* Options() const { return optionsPage_; }
  AboutPage* About() const { return aboutPage_; }
  // The rectangle of a skin element or hot area, in client coordinates.
  wxRect ElementRect(int id) const;
  bool ElementVisible(int id) const;
  // True once the close button ended the window (when it is not run modally).
  bool Closed() const { return closed_; }
  // Ends the window as the close button does, also while a page converts (the program was asked to end: a signal,
  // the end of the desktop session, "Exit Program" after a run): the runs stop at their next page and end as a
  // stopped run does, with their logs written, and the window closes once they have.
  void EndSession();
  bool Ending() const { return ending_; }

 private:
  class ModalDialogs;
  struct SkinElement {
    int id;
    int bitmap;
    wxRect rect;
    bool visible;
  };

  void FitSkin();
  void MeasureHotAreas();
  void ArrangeTabButtons();
  void HideAllPages();
  void SelectTab(int tab);
  void ShowElement(int id, bool show);
  bool InArea(int id, const wxPoint& p) const;
  void WarnBusy();
  void EndDialog();

  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnBusyState(wxCommandEvent& event);

  AppContext& context_;
  std::vector<SkinElement> elements_;
  std::array<wxRect, 9> hotAreas_;
  wxWindow* pageHost_ = nullptr;
  AboutPage* aboutPage_ = nullptr;
  FileListPage* fileListPage_ = nullptr;
  OptionsPage* optionsPage_ = nullptr;
  MonitorPage* monitorPage_ = nullptr;
  int currentTab_ = 1;
  int busy_ = 0;
  bool closed_ = false;
  bool ending_ = false;
  wxTimer endTimer_;
  std::unique_ptr<ModalDialogs> modalDialogs_;
  bool dragging_ = false;
  wxPoint dragOffset_;
  wxFont titleFont_;
};
