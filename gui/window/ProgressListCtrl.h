// The file list's table: report rows whose progress column draws a number from 1 to 100 as a blue bar with
// "N%" over it, and any other text centred as it is.
#pragma once

#include <string>
#include <vector>

#include <wx/dataview.h>

class ProgressListCtrl : public wxDataViewListCtrl {
 public:
  ProgressListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

  // The column drawn as a bar; set before the columns are added.
  void SetProgressColumn(int column) { progressColumn_ = column; }
  void AddColumn(const wxString& title, int width, wxAlignment align);
  void SetColumnTitle(int column, const wxString& title);

  int RowCount() const { return GetItemCount(); }
  void AppendRow(const std::vector<std::string>& cells);
  void SetCell(int row, int column, const std::string& text);
  std::string Cell(int row, int column) const;
  // Selected rows in ascending order.
  std::vector<int> SelectedRows() const;
  // Selects row alone and scrolls it into view.
  void SelectOnly(int row);

 private:
  int progressColumn_ = 0;
};

// Draws one progress cell.
class ProgressCellRenderer : public wxDataViewCustomRenderer {
 public:
  ProgressCellRenderer();
  bool SetValue(const wxVariant& value) override;
  bool GetValue(wxVariant& value) const override;
  wxSize GetSize() const override;
  bool Render(wxRect cell, wxDC* dc, int state) override;

  // The percentage a cell text stands for (1 to 100), or 0 when it is drawn as text.
  static int PercentOf(const wxString& text);

 private:
  wxString text_;
};
