#pragma once
// A list in report view: rows of 8-bit column texts, shown as plain text
// (bytes read as Latin-1), or in the coloured stretches that the owner makes
// of a column's texts. The rows are the list's own, or kept by its owner
// and read where they are (SetRows). What the rows mean is kept by their
// owner.

#include "Wnd.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace fw {

// A stretch of a cell's text in a colour of its own.
struct TextRun {
    QString text;
    QColor colour;  // an invalid colour: the list's own text colour
};

// How a column shows its cells: the stretches a cell's text (as the list
// holds it) is painted in, in order. Joined, they are the text the cell
// shows, is measured by and is read as by screen readers.
using ColumnRuns = std::function<std::vector<TextRun>(const QByteArray& text)>;

// Rows that their owner keeps and a list shows (CListCtrl::SetRows): the
// list reads the texts from here whenever it shows them, and holds none.
class ListRows {
public:
    virtual int RowCount() const = 0;
    // The text of a column of a row, 0 <= index < RowCount(), counted from
    // the top.
    virtual QByteArray ItemText(int index, int column) const = 0;

protected:
    ~ListRows() = default;
};

} // namespace fw

constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
constexpr UINT LVNI_SELECTED = 2;

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    // Every column is left-aligned, the one alignment the program uses.
    int InsertColumn(int column, const QByteArray& heading);
    BOOL SetColumnWidth(int column, int width);

    int GetItemCount() const;
    int InsertItem(int index, const QByteArray& text);  // the new row's index, or -1
    // Deletes the rows at these indices (as they stand before the call) in
    // one pass, whatever their number; indices out of range are ignored.
    // Returns how many went.
    int DeleteItems(const std::vector<int>& indices);
    BOOL SetItemText(int index, int column, const QByteArray& text);
    // The text as it was set, whatever the column shows for it.
    QByteArray GetItemText(int index, int column) const;

    // The list shows the owner's rows (null: its own again, empty), which
    // stay the owner's: InsertItem, SetItemText and DeleteItems then change
    // nothing. After each change of them the owner tells the list what it
    // did, before anything else reads the list: count rows inserted at
    // index; the rows at these indices, ascending and numbered as before
    // the change, deleted; the texts of these rows rewritten. A row's
    // selection, its tool tip and the pointer's place move with it as with
    // the list's own rows.
    BOOL SetRows(const fw::ListRows* rows);
    void RowsInserted(int index, int count = 1);
    void RowsDeleted(const std::vector<int>& indices);
    void RowsChanged(const std::vector<int>& indices);

    // The column shows its texts in the stretches these runs make of them
    // (no runs: the text itself, in the list's text colour). Each colour
    // is painted as it reads on the list's background (fw::ReadableOn);
    // a selected cell is all in the selection's text colour. The texts
    // themselves stay as they were set.
    BOOL SetColumnRuns(int column, fw::ColumnRuns runs);

    // From start (-1: the first row) the next row in the given state; -1 when
    // none.
    int GetNextItem(int start, UINT flags) const;

    // The row under the pointer; -1 when the pointer is over none (a row
    // whose tip a key asked for is not under the pointer by that).
    int GetHotItem() const;
    // When the pointer rests on a row, the list's owner is asked for the
    // row's tool tip (CDialog::OnGetInfoTip), and gives it with ShowItemTip,
    // then or later; the context-menu key or Shift+F10 asks so for the
    // selected row's tip, shown at the row's label. The text is plain text
    // (bytes read as Latin-1, lines broken at line feeds), never markup. It
    // is shown only for the row whose tip is wanted (GetTipItem; FALSE
    // otherwise). The pointer's is shown again without asking while the
    // pointer stays on the row; a key's while it is up, when the key is
    // pressed again. A key's tip goes when another row is selected, and is
    // the key's alone: once it has gone, or when the selection moves, the
    // focus leaves the list or the pointer rests on the list, the row's next
    // tip is asked for anew, whether by the pointer or a key.
    BOOL ShowItemTip(int index, const QByteArray& text);
    // The row whose tip is wanted: the one a key asked for, until its tip
    // is over as above; else the row under the pointer (GetHotItem). -1 when
    // none.
    int GetTipItem() const;

    // Makes the list widget for a dialog's list-view control.
    static QWidget* CreateListWidget(QWidget* parent, unsigned style);
};
