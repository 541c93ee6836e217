/*
 * Backs the file list: a multi-select table of UTF-8 text cells, where one column, chosen by
 * index, uses a custom renderer. The renderer keeps the cell's text and, when it reads as 1 to
 * 100, paints a framed bar filled in proportion with the percentage over it. Any other text is
 * drawn centred. Row accessors turn bad row indices into no-ops or empty results.
 */
#include "gui/window/ProgressListCtrl.h"

#include <algorithm>
#include <cstdlib>

#include <wx/dc.h>
#include <wx/settings.h>

ProgressCellRenderer::ProgressCellRenderer() : wxDataViewCustomRenderer("string", wxDATAVIEW_CELL_INERT) {}

bool ProgressCellRenderer::SetValue(const wxVariant& value) {
  text_ = value.GetString();
  return true;
}

bool ProgressCellRenderer::GetValue(wxVariant& value) const {
  value = text_;
  return true;
}

wxSize ProgressCellRenderer::GetSize() const { return wxSize(60, 20); }

int ProgressCellRenderer::PercentOf(const wxString& text) {
  // atoi reads leading digits and stops at the first other character, so "45" and "45%" both give
  // 45; text without a leading number, "0" and "101" all give 0 and are drawn as text.
  const int p = std::atoi(text.utf8_str());
  return p >= 1 && p <= 100 ? p : 0;
}

bool ProgressCellRenderer::Render(wxRect cell, wxDC* dc, int) {
  wxString text = text_;
  const int p = PercentOf(text_);
  if (p > 0) {
    const wxRect bar = cell.Deflate(1, 2);
    dc->SetPen(wxPen(wxColour(120, 120, 120)));
    dc->SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc->DrawRectangle(bar);
    dc->SetPen(*wxTRANSPARENT_PEN);
    dc->SetBrush(wxBrush(wxColour(51, 153, 255)));
    // The fill is proportional inside the 1-pixel frame: for a bar 60 wide and p = 50, (60 - 2) *
    // 50 / 100 = 29 pixels.
    dc->DrawRectangle(bar.x + 1, bar.y + 1, (bar.width - 2) * p / 100, bar.height - 2);
    text = wxString::Format("%d%%", p);
  }
  if (!text.empty()) {
    dc->SetTextForeground(*wxBLACK);
    dc->DrawLabel(text, cell, wxALIGN_CENTER);
  }
  return true;
}

ProgressListCtrl::ProgressListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxDataViewListCtrl(parent, id, pos, size, wxDV_MULTIPLE | wxDV_ROW_LINES | wxDV_HORIZ_RULES) {}

void ProgressListCtrl::AddColumn(const wxString& title, int width, wxAlignment align) {
  const int column = static_cast<int>(GetColumnCount());
  // The new column's index is the current column count, so only the column appended at
  // progressColumn_'s index gets the renderer.
  if (column == progressColumn_) {
    AppendColumn(new wxDataViewColumn(title, new ProgressCellRenderer(), column, width, align, 0));
  } else {
    AppendTextColumn(title, wxDATAVIEW_CELL_INERT, width, align, 0);
  }
}

void ProgressListCtrl::SetColumnTitle(int column, const wxString& title) {
  if (wxDataViewColumn* c = GetColumn(column)) c->SetTitle(title);
}

void ProgressListCtrl::AppendRow(const std::vector<std::string>& cells) {
  wxVector<wxVariant> values;
  for (const std::string& cell : cells) values.push_back(wxVariant(wxString::FromUTF8(cell)));
  AppendItem(values);
}

void ProgressListCtrl::SetCell(int row, int column, const std::string& text) {
  if (row < 0 || row >= GetItemCount()) return;
  SetTextValue(wxString::FromUTF8(text), row, column);
}

std::string ProgressListCtrl::Cell(int row, int column) const {
  if (row < 0 || row >= GetItemCount()) return "";
  return GetTextValue(row, column).utf8_string();
}

std::vector<int> ProgressListCtrl::SelectedRows() const {
  wxDataViewItemArray items;
  GetSelections(items);
  std::vector<int> rows;
  // Sorted so callers get ascending rows whatever order the control reports the selection in.
  for (const wxDataViewItem& item : items) rows.push_back(ItemToRow(item));
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ProgressListCtrl::SelectOnly(int row) {
  // The selection is cleared even when row is out of range, so an invalid row leaves nothing
  // selected.
  UnselectAll();
  if (row < 0 || row >= GetItemCount()) return;
  SelectRow(row);
  EnsureVisible(RowToItem(row));
}
