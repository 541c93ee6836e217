/*
 * Runs the program's frameless, skinned main window. A list of skin elements, each with an id, a
 * bitmap, a rectangle and a visibility flag, is painted in order. The mouse handlers test fixed
 * hot areas taken from that list to drag the window, minimize it, close it and switch among four
 * pages held in one panel. Pages report a busy state through EVT_BUSY_STATE, and while that state
 * is nonzero, tab switches and closing are refused with a warning. Ending the program cancels the
 * modal dialogs open above the window, stops both pages' runs, and closes the window once the runs
 * have finished.
 */
#include "gui/window/MainDialog.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "gui/window/AboutPage.h"
#include "gui/window/FileListPage.h"
#include "gui/window/MonitorPage.h"
#include "gui/window/OptionsPage.h"
#include "gui/window/SkinResources.h"
#include "platform/SharedLibrary.h"

wxDEFINE_EVENT(EVT_BUSY_STATE, wxCommandEvent);

// The event goes synchronously to the top-level window, so busy_ is set before SendBusyState
// returns. A window with no top-level parent sends nothing.
void SendBusyState(wxWindow* from, int busy) {
  wxWindow* top = wxGetTopLevelParent(from);
  if (top == nullptr) return;
  wxCommandEvent event(EVT_BUSY_STATE);
  event.SetInt(busy);
  top->GetEventHandler()->ProcessEvent(event);
}

// This helper and EndProgram do nothing unless the top-level parent is a MainDialog.
bool ProgramEnding(wxWindow* window) {
  const auto* main = dynamic_cast<const MainDialog*>(wxGetTopLevelParent(window));
  return main != nullptr && main->Ending();
}

void EndProgram(wxWindow* window) {
  if (auto* main = dynamic_cast<MainDialog*>(wxGetTopLevelParent(window))) main->EndSession();
}

namespace {

// These are indexes into hotAreas_, in the order of the ids in MeasureHotAreas. The tab areas
// start at index 4, so tab k + 1 uses index kHotTab1 + k.
constexpr int kHotDrag = 0;
constexpr int kHotMinimize = 1;
constexpr int kHotClose = 2;
constexpr int kHotTitle = 3;
constexpr int kHotTab1 = 4;

// The tab buttons: normal and hover bitmap controls per tab.
struct TabButton {
  int normal;
  int hover;
};
// These are the normal and hover control ids of each tab. Index k serves tab k + 1.
constexpr TabButton kTabButtons[4] = {{MainDialog::kTab1, MainDialog::kTab1Hover},
                                      {MainDialog::kTab2, MainDialog::kTab2Hover},
                                      {MainDialog::kTab3, MainDialog::kTab3Hover},
                                      {MainDialog::kTab4, MainDialog::kTab4Hover}};

// Where the hidden hot areas of the tab buttons sit on the left panel.
wxRect TabAreaRect(int k) { return wxRect(10, 78 + 62 * k, 150, 54); }

}  // namespace

MainDialog::MainDialog(wxWindow* parent, AppContext& context)
    : wxDialog(parent, wxID_ANY, kProgramCaption, wxPoint(0, 0), wxSize(kWidth, kHeight), wxBORDER_NONE | wxFRAME_SHAPED),
      context_(context) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetIcon(AppIcon());

  // The skin as laid out: bitmaps in painting order, then the hidden areas.
  elements_ = {
      {kBanner, skin::kBanner, wxRect(0, 0, 773, 59), true},
      {kPanelUpper, skin::kPanelUpper, wxRect(0, 57, 170, 288), true},
      {kPanelLower, skin::kPanelLower, wxRect(0, 310, 170, 220), true},
      {kBorderRight, skin::kBorderRight, wxRect(764, 49, 9, 467), true},
      {kBorderBottom, skin::kBorderBottom, wxRect(170, 515, 603, 15), true},
      {kMinimize, skin::kMinimize, wxRect(698, 0, 30, 22), false},
      {kMinimizeHover, skin::kMinimizeHover, wxRect(698, 0, 30, 22), false},
      {kClose, skin::kClose, wxRect(728, 0, 30, 22), false},
      {kCloseHover, skin::kCloseHover, wxRect(728, 0, 30, 22), false},
      {kTitle, 0, wxRect(62, 17, 400, 24), true},
      {kDragArea, 0, wxRect(0, 0, 698, 57), false},
      {kPageHost, 0, wxRect(170, 59, 594, 456), false},
  };
  // Each tab area gets a marker at the left panel's right edge, 16 pixels below the top of the
  // area, and only the first marker starts visible. Example: k = 2 gives the area (10, 202, 150,
  // 54) and the marker (158, 218, 12, 22).
  for (int k = 0; k < 5; ++k) {
    elements_.push_back({kTabArea1 + k, 0, TabAreaRect(k), false});
    elements_.push_back({kTabMarker1 + k, skin::kTabMarker, wxRect(158, TabAreaRect(k).y + 16, 12, 22), k == 0});
  }
  // The tab buttons are added last so they paint over the panels. Their rectangles stay empty
  // until ArrangeTabButtons, and each one starts with the first tab's bitmaps, which the pass
  // below replaces.
  for (const TabButton& t : kTabButtons) {
    elements_.push_back({t.normal, skin::kTab1, wxRect(), false});
    elements_.push_back({t.hover, skin::kTab1Hover, wxRect(), false});
  }
  // Bitmaps of the tab buttons, by control.
  const std::pair<int, int> tabBitmaps[] = {{kTab1, skin::kTab1}, {kTab1Hover, skin::kTab1Hover},
                                            {kTab2, skin::kTab2}, {kTab2Hover, skin::kTab2Hover},
                                            {kTab3, skin::kTab3}, {kTab3Hover, skin::kTab3Hover},
                                            {kTab4, skin::kTab4}, {kTab4Hover, skin::kTab4Hover}};
  for (SkinElement& e : elements_) {
    for (const auto& [control, bitmap] : tabBitmaps) {
      if (e.id == control) e.bitmap = bitmap;
    }
  }
  // Minimize and close are listed as hidden and are shown here; ShowElement repaints only when the
  // state changes.
  ShowElement(kMinimize, true);
  ShowElement(kClose, true);

  FitSkin();

  // The rounded outline.
  {
    // wxRegion(mask, white) treats the white pixels as transparent, so the window's shape is the
    // black rounded rectangle, and the corners outside it are cut away.
    wxBitmap mask(kWidth, kHeight, 24);
    wxMemoryDC dc(mask);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRoundedRectangle(0, 0, kWidth, kHeight, 7.5);
    dc.SelectObject(wxNullBitmap);
    SetShape(wxRegion(mask, *wxWHITE));
  }

  SetTitle(kProgramCaption);
  // This must run before the page host is created, because it computes the kPageHost rectangle
  // where the panel is placed.
  MeasureHotAreas();
  titleFont_ = wxFont(wxFontInfo(wxSize(0, 16)).Family(wxFONTFAMILY_SWISS).Bold().FaceName("Arial"));

  pageHost_ = new wxPanel(this, kPageHost, ElementRect(kPageHost).GetPosition(), ElementRect(kPageHost).GetSize(),
                          wxBORDER_NONE);
  pageHost_->SetBackgroundColour(*wxWHITE);
  wxFont pageFont = wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS));
  pageHost_->SetFont(pageFont);
  aboutPage_ = new AboutPage(pageHost_, context_);
  fileListPage_ = new FileListPage(pageHost_, context_);
  optionsPage_ = new OptionsPage(pageHost_, context_);
  monitorPage_ = new MonitorPage(pageHost_, context_);
  // Each page is sized to the host's client area once, here.
  for (int tab = 1; tab <= 4; ++tab) Page(tab)->SetSize(pageHost_->GetClientSize());

  // The page host keeps its place: the default of a window with one child would stretch it over the window.
  Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
  Bind(wxEVT_PAINT, &MainDialog::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &MainDialog::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &MainDialog::OnLeftUp, this);
  Bind(wxEVT_MOTION, &MainDialog::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &MainDialog::OnLeaveWindow, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &MainDialog::OnCaptureLost, this);
  Bind(wxEVT_CHAR_HOOK, &MainDialog::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &MainDialog::OnClose, this);
  Bind(EVT_BUSY_STATE, &MainDialog::OnBusyState, this);
  // The hook is registered here, so modal dialogs opened from now on are tracked for EndSession.
  modalDialogs_ = std::make_unique<ModalDialogs>(this);

  // Arranging needs the hot areas measured and fileListPage_ created, because it shows that page.
  ArrangeTabButtons();

  // With autorun set, the monitor page (tab 2) replaces the file list that ArrangeTabButtons
  // showed. busy_ is set to 1 at once, which blocks tab switches and closing until an
  // EVT_BUSY_STATE clears it.
  if (context_.Settings().Int(setting::kAutorun) == 1) {
    busy_ = 1;
    currentTab_ = 2;
    HideAllPages();
    ShowElement(kTabMarker1 + 1, true);
    monitorPage_->ShowPage(true);
  }

}

MainDialog::~MainDialog() {
  // The pages write their settings while they still have their controls.
  if (pageHost_ != nullptr) pageHost_->DestroyChildren();
}

// Tabs run from 1 to 4; any other number returns nullptr, and the callers here pass only 1 to 4.
PageBase* MainDialog::Page(int tab) const {
  switch (tab) {
    case 1:
      return fileListPage_;
    case 2:
      return monitorPage_;
    case 3:
      return optionsPage_;
    case 4:
      return aboutPage_;
    default:
      return nullptr;
  }
}

// The first element with a matching id wins; an id missing from elements_ gives an empty
// rectangle.
wxRect MainDialog::ElementRect(int id) const {
  for (const SkinElement& e : elements_) {
    if (e.id == id) return e.rect;
  }
  return wxRect();
}

bool MainDialog::ElementVisible(int id) const {
  for (const SkinElement& e : elements_) {
    if (e.id == id) return e.visible;
  }
  return false;
}

// Only elements whose state changes are repainted, so OnMotion can call this on every move without
// constant repainting.
void MainDialog::ShowElement(int id, bool show) {
  for (SkinElement& e : elements_) {
    if (e.id == id && e.visible != show) {
      e.visible = show;
      RefreshRect(e.rect, false);
    }
  }
}

void MainDialog::FitSkin() {
  // The skin is laid out for exactly this size; a window of another size is brought back to it.
  if (GetSize().GetWidth() == kWidth) return;
  SetSize(0, 0, kWidth, kHeight);
}

void MainDialog::MeasureHotAreas() {
  const int ids[9] = {kDragArea, kMinimize, kClose, kTitle, kTabArea1, kTabArea1 + 1, kTabArea1 + 2, kTabArea1 + 3,
                      kTabArea1 + 4};
  for (int i = 0; i < 9; ++i) hotAreas_[i] = ElementRect(ids[i]);
  // The page host fills the room between the left panel, the banner, the right and the bottom border.
  const int left = ElementRect(kPanelUpper).GetRight() + 1;
  const int top = ElementRect(kBanner).GetBottom() + 1;
  for (SkinElement& e : elements_) {
    if (e.id == kPageHost) {
      e.rect = wxRect(left, top, ElementRect(kBorderRight).x - left, ElementRect(kBorderBottom).y - top);
    }
  }
}

void MainDialog::ArrangeTabButtons() {
  context_.outputTypeMode = 99;
  // Every tab button takes the size of the fourth tab's bitmap and is placed at the top-left
  // corner of its hot area.
  const wxSize size = SkinBitmap(skin::kTab4).GetSize();
  for (int k = 0; k < 4; ++k) {
    const wxRect area(hotAreas_[kHotTab1 + k].GetPosition(), size);
    for (SkinElement& e : elements_) {
      if (e.id == kTabButtons[k].normal || e.id == kTabButtons[k].hover) e.rect = area;
    }
  }
  fileListPage_->ShowPage(true);
  for (const TabButton& t : kTabButtons) ShowElement(t.normal, true);
}

void MainDialog::HideAllPages() {
  for (int k = 0; k < 5; ++k) ShowElement(kTabMarker1 + k, false);
  for (int tab = 1; tab <= 4; ++tab) Page(tab)->ShowPage(false);
}

void MainDialog::SelectTab(int tab) {
  if (busy_ != 0) {
    WarnBusy();
    return;
  }
  // Clicking the current tab does nothing, so its page is not hidden and shown again.
  if (tab == currentTab_) return;
  currentTab_ = tab;
  HideAllPages();
  // Markers are numbered from 0 and tabs from 1.
  ShowElement(kTabMarker1 + tab - 1, true);
  Page(tab)->ShowPage(true);
}

bool MainDialog::InArea(int index, const wxPoint& p) const { return hotAreas_[index].Contains(p); }

void MainDialog::WarnBusy() { context_.Message("Converting, don't allow this operation.", kMessageWarning); }

void MainDialog::EndDialog() {
  closed_ = true;
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    Hide();
  }
}

// The dialogs that run modally above the window, innermost last, so that an end of the program can close them:
// no one may be there to answer them, and the window's own loop ends only once theirs have.
class MainDialog::ModalDialogs : public wxModalDialogHook {
 public:
  explicit ModalDialogs(wxDialog* main) : main_(main) { Register(); }
  ~ModalDialogs() override { Unregister(); }
  // Enter adds a dialog and Exit removes it, so the back of open_ is the most recently opened
  // dialog that is still open.
  wxDialog* Innermost() const { return open_.empty() ? nullptr : open_.back(); }

 protected:
  int Enter(wxDialog* dialog) override {
    // The main window is never recorded, so Innermost never returns it. Returning wxID_NONE lets
    // every dialog show as usual.
    if (dialog != main_) open_.push_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override { open_.erase(std::remove(open_.begin(), open_.end(), dialog), open_.end()); }

 private:
  wxDialog* main_;
  std::vector<wxDialog*> open_;
};

// The toolkit's native message box runs a loop of its own that only a response of the native dialog ends.
void CancelModalDialog(wxDialog* dialog) {
  // For a message dialog, the GTK response function is looked up once among the loaded libraries.
  // If it is absent, or the dialog has no native handle, nothing happens on this tick and the
  // timer tries again.
  if (dialog->IsKindOf(wxCLASSINFO(wxMessageDialog))) {
    using Respond = void (*)(void* nativeDialog, int response);
    static const auto respond = reinterpret_cast<Respond>(platform::FindLoadedExport("gtk_dialog_response"));
    constexpr int kNativeResponseDeleteEvent = -4;  // as the window's close button answers
    if (respond != nullptr && dialog->GetHandle() != nullptr) respond(dialog->GetHandle(), kNativeResponseDeleteEvent);
    return;
  }
  // Any other dialog ends its own modal loop with wxID_CANCEL.
  dialog->EndModal(wxID_CANCEL);
}

void MainDialog::EndSession() {
  // A second call returns at once, so the timer is bound and started only once.
  if (ending_) return;
  ending_ = true;
  // Each page's own start-stop handler asks its run to stop; this call does not wait for the run
  // to end.
  if (fileListPage_->Running()) fileListPage_->OnConvert();
  if (monitorPage_->Running()) monitorPage_->OnStartStop();
  // The dialogs above the window are cancelled one by one, innermost first; the pages finish their runs on this
  // thread once their workers have ended; then the window closes as its close button closes it.
  endTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // One dialog is cancelled per 50 ms tick, so a stack of nested dialogs closes over several
    // ticks, innermost first.
    if (wxDialog* dialog = modalDialogs_->Innermost()) {
      CancelModalDialog(dialog);
      return;
    }
    if (fileListPage_->Running() || monitorPage_->Running()) return;
    endTimer_.Stop();
    // EndDialog is called directly, so the busy check in OnClose cannot stop the end.
    EndDialog();
  });
  endTimer_.Start(50);
}

void MainDialog::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  // The window is cleared to the dark colour, the page host area is filled white, then each
  // visible element is drawn in list order, so later elements cover earlier ones.
  dc.SetBackground(wxBrush(wxColour(19, 38, 62)));
  dc.Clear();
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(ElementRect(kPageHost));
  for (const SkinElement& e : elements_) {
    if (!e.visible) continue;
    if (e.bitmap != 0) {
      dc.DrawBitmap(SkinBitmap(e.bitmap), e.rect.GetPosition(), true);
    } else if (e.id == kTitle) {
      dc.SetFont(titleFont_);
      dc.SetTextForeground(wxColour(205, 230, 155));
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      const wxSize extent = dc.GetTextExtent(GetTitle());
      dc.DrawText(GetTitle(), e.rect.x, e.rect.y + (e.rect.height - extent.y) / 2);
    }
  }
}

void MainDialog::OnLeftDown(wxMouseEvent& event) {
  if (InArea(kHotDrag, event.GetPosition())) {
    // The window has no frame: dragging the banner moves it.
    dragging_ = true;
    // The press point is kept in client coordinates so that OnMotion can keep it under the
    // pointer.
    dragOffset_ = event.GetPosition();
    if (!HasCapture()) CaptureMouse();
  }
  event.Skip();
}

void MainDialog::OnLeftUp(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  if (dragging_) {
    dragging_ = false;
    if (HasCapture()) ReleaseMouse();
    return;
  }
  if (InArea(kHotMinimize, p)) {
    // The hover image is hidden first so it does not show when the window is restored.
    ShowElement(kMinimizeHover, false);
    Iconize(true);
  } else if (InArea(kHotClose, p)) {
    if (busy_ != 0) {
      WarnBusy();
      return;
    }
    EndDialog();
  } else {
    // Only the release position counts, so a press elsewhere that is released over a tab still
    // selects that tab.
    for (int k = 0; k < 4; ++k) {
      if (InArea(kHotTab1 + k, p)) {
        SelectTab(k + 1);
        break;
      }
    }
  }
  event.Skip();
}

void MainDialog::OnMotion(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  if (dragging_) {
    // Example: grabbed at (100, 20), with the pointer now at screen (600, 320), the window moves
    // to (500, 300).
    Move(ClientToScreen(p) - dragOffset_);
    return;
  }
  ShowElement(kMinimizeHover, InArea(kHotMinimize, p));
  ShowElement(kCloseHover, InArea(kHotClose, p));
  for (int k = 0; k < 4; ++k) ShowElement(kTabButtons[k].hover, InArea(kHotTab1 + k, p));
  event.Skip();
}

void MainDialog::OnLeaveWindow(wxMouseEvent& event) {
  // During a drag the hover images are left as they are.
  if (!dragging_) {
    ShowElement(kMinimizeHover, false);
    ShowElement(kCloseHover, false);
    for (const TabButton& t : kTabButtons) ShowElement(t.hover, false);
  }
  event.Skip();
}

void MainDialog::OnCaptureLost(wxMouseCaptureLostEvent&) { dragging_ = false; }

void MainDialog::OnCharHook(wxKeyEvent& event) {
  // Enter and Escape close neither a page nor the window.
  const int key = event.GetKeyCode();
  // Returning without Skip drops these keys before any child sees them.
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE) return;
  event.Skip();
}

void MainDialog::OnClose(wxCloseEvent& event) {
  // A close that cannot be vetoed ends the window even while it is busy.
  if (busy_ != 0 && event.CanVeto()) {
    WarnBusy();
    event.Veto();
    return;
  }
  EndDialog();
}

// Any nonzero value counts as busy.
void MainDialog::OnBusyState(wxCommandEvent& event) { busy_ = event.GetInt(); }
