/*
 * Makes each page a hidden white panel of the reference size, turns ShowPage calls into the page's
 * hooks, and moves or sizes controls by ratios.
 */
#include "gui/window/PageBase.h"

PageBase::PageBase(wxWindow* parent, int id, AppContext& context)
    : wxPanel(parent, id, wxPoint(0, 0), wxSize(kReferenceWidth, kReferenceHeight), wxTAB_TRAVERSAL | wxBORDER_NONE),
      context_(context) {
  SetBackgroundColour(*wxWHITE);
  Hide();
}

void PageBase::ShowPage(bool show) {
  if (show) {
    const bool first = !shownOnce_;
    shownOnce_ = true;
    Show(true);
    OnPageShown(first);
  } else {
    const bool wasShown = IsShown();
    Show(false);
    // Hiding a page that is already hidden, or that was never shown, runs no hook, so a repeated
    // hide does not call OnPageHidden again.
    if (wasShown && shownOnce_) OnPageHidden();
  }
}

wxRect ScaledRect(const wxRect& rect, float rx, float ry, bool resize) {
  wxRect r = rect;
  // Adding 0.5 before truncating rounds non-negative values to nearest: 101 * 1.5 = 151.5 becomes
  // 152.
  r.x = static_cast<int>(rect.x * rx + 0.5f);
  r.y = static_cast<int>(rect.y * ry + 0.5f);
  if (resize) {
    r.width = static_cast<int>(rect.width * rx + 0.5f);
    r.height = static_cast<int>(rect.height * ry + 0.5f);
  }
  return r;
}

void ScaleControl(wxWindow* control, float rx, float ry, bool resize) {
  if (control == nullptr) return;
  control->SetSize(ScaledRect(control->GetRect(), rx, ry, resize));
  control->Refresh();
}
