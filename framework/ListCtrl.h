#pragma once
// A list in report view: rows of 8-bit column texts, shown as plain text
// (bytes read as Latin-1). What the rows mean is kept by their owner.

#include "Wnd.h"

#include <QByteArray>

#include <vector>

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
    // Deletes the rows at these indices (as they stand before the call) in
    // one pass, whatever their number; indices out of range are ignored.
    // Returns how many went.
    int DeleteItems(const std::vector<int>& indices);
    BOOL SetItemText(int index, int column, const QByteArray& text);
    QByteArray GetItemText(int index, int column) const;

    // From start (-1: the first row) the next row in the given state; -1 when
    // none.
    int GetNextItem(int start, UINT flags) const;
    BOOL SetItemSelected(int index, bool selected);

    // Makes the list widget for a dialog's list-view control.
    static QWidget* CreateListWidget(QWidget* parent, unsigned style);
};
