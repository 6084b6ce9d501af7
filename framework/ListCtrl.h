#pragma once
// A list in report view: rows of 8-bit column texts plus one integer of item
// data per row. Texts are shown as plain text (bytes read as Latin-1).

#include "Wnd.h"

#include <QByteArray>

#include <functional>

class QWidget;

constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
constexpr UINT LVNI_SELECTED = 2;

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    // Every column is left-aligned, the one alignment the program uses.
    int InsertColumn(int column, const QByteArray& heading);
    BOOL SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;

    int GetItemCount() const;
    int InsertItem(int index, const QByteArray& text);  // the new row's index, or -1
    BOOL DeleteItem(int index);
    // Visits every row once from the top down; keep may change the row's
    // item data and says whether the row stays. The rows it refuses are
    // deleted in the same pass. Returns how many went.
    int KeepItemsWhere(const std::function<bool(UINT_PTR& data)>& keep);
    BOOL SetItemText(int index, int column, const QByteArray& text);
    QByteArray GetItemText(int index, int column) const;
    BOOL SetItemData(int index, UINT_PTR data);
    UINT_PTR GetItemData(int index) const;

    // The first row, from the top, whose column-0 text equals text exactly;
    // -1 when none. Takes constant time whatever the number of rows.
    int FindItem(const QByteArray& text) const;

    // From start (-1: the first row) the next row in the given state; -1 when
    // none.
    int GetNextItem(int start, UINT flags) const;
    BOOL SetItemSelected(int index, bool selected);

    // Makes the list widget for a dialog's list-view control.
    static QWidget* CreateListWidget(QWidget* parent, unsigned style);
};
