#include "ListCtrl.h"

#include "res/DialogTemplate.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace fw {

// The rows of a list control. Rows are kept bottom first (the top row is the
// last element), so that inserting at the top, the only insertion the program
// makes, is an append. A hash from column-0 text to the top-most row holding
// it answers FindItem in constant time; any change that moves rows or
// column-0 texts marks it stale, and the next search rebuilds it in one pass.
class ListModel : public QAbstractTableModel {
public:
    struct Row {
        std::vector<QByteArray> texts;
        UINT_PTR data = 0;
    };

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_headings.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::fromLatin1(text(index.row(), index.column()));
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(m_headings.size()))
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromLatin1(m_headings[section]);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

    // Only the row's label (column 0) can be selected, as in a list view
    // without full-row selection.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return index.column() == 0 ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
    }

    int insertColumn(int column, const QByteArray& heading)
    {
        column = std::clamp(column, 0, int(m_headings.size()));
        beginInsertColumns({}, column, column);
        m_headings.insert(m_headings.begin() + column, heading);
        for (auto& row : m_rows)
            if (int(row->texts.size()) > column)
                row->texts.insert(row->texts.begin() + column, QByteArray());
        endInsertColumns();
        return column;
    }

    int insertRow(int index, const QByteArray& label)
    {
        const int count = int(m_rows.size());
        if (index < 0)
            return -1;
        index = std::min(index, count);
        auto row = std::make_unique<Row>();
        row->texts.push_back(label);
        beginInsertRows({}, index, index);
        const int slot = count - index;
        m_rows.insert(m_rows.begin() + slot, std::move(row));
        if (slot == count && !m_indexStale)
            m_index.insert(label, slot);  // new top-most row with this label
        else
            m_indexStale = true;
        endInsertRows();
        return index;
    }

    bool removeRow(int index)
    {
        if (!valid(index))
            return false;
        beginRemoveRows({}, index, index);
        m_rows.erase(m_rows.begin() + slot(index));
        m_indexStale = true;
        endRemoveRows();
        return true;
    }

    // One pass from the top down; keep decides per row (and may change its
    // data). Removed rows go in contiguous runs.
    int sweep(const std::function<bool(UINT_PTR& data)>& keep)
    {
        int removed = 0;
        int index = 0;
        while (index < int(m_rows.size())) {
            if (keep(m_rows[slot(index)]->data)) {
                ++index;
                continue;
            }
            // Extend the run; the row that ends it has been visited and stays.
            int last = index;
            bool endedByKeptRow = false;
            while (last + 1 < int(m_rows.size())) {
                if (keep(m_rows[slot(last + 1)]->data)) {
                    endedByKeptRow = true;
                    break;
                }
                ++last;
            }
            beginRemoveRows({}, index, last);
            m_rows.erase(m_rows.begin() + slot(last), m_rows.begin() + slot(index) + 1);
            endRemoveRows();
            removed += last - index + 1;
            if (endedByKeptRow)
                ++index;
        }
        if (removed)
            m_indexStale = true;
        return removed;
    }

    bool setText(int index, int column, const QByteArray& value)
    {
        if (!valid(index) || column < 0 || column >= int(m_headings.size()))
            return false;
        auto& texts = m_rows[slot(index)]->texts;
        if (int(texts.size()) <= column)
            texts.resize(column + 1);
        if (texts[column] == value)
            return true;
        texts[column] = value;
        if (column == 0)
            m_indexStale = true;
        const QModelIndex cell = createIndex(index, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
        return true;
    }

    QByteArray text(int index, int column) const
    {
        if (!valid(index) || column < 0)
            return {};
        const auto& texts = m_rows[slot(index)]->texts;
        return column < int(texts.size()) ? texts[column] : QByteArray();
    }

    bool setData(int index, UINT_PTR value)
    {
        if (!valid(index))
            return false;
        m_rows[slot(index)]->data = value;
        return true;
    }

    UINT_PTR rowData(int index) const { return valid(index) ? m_rows[slot(index)]->data : 0; }

    int find(const QByteArray& label) const
    {
        if (m_indexStale)
            rebuildIndex();
        const auto it = m_index.constFind(label);
        return it == m_index.constEnd() ? -1 : int(m_rows.size()) - 1 - it.value();
    }

private:
    bool valid(int index) const { return index >= 0 && index < int(m_rows.size()); }
    int slot(int index) const { return int(m_rows.size()) - 1 - index; }

    void rebuildIndex() const
    {
        m_index.clear();
        m_index.reserve(qsizetype(m_rows.size()));
        // Bottom up, so the top-most of equal labels is the one kept.
        for (int s = 0; s < int(m_rows.size()); ++s)
            m_index.insert(m_rows[s]->texts.front(), s);
        m_indexStale = false;
    }

    std::vector<QByteArray> m_headings;
    std::vector<std::unique_ptr<Row>> m_rows;  // bottom row first
    mutable QHash<QByteArray, int> m_index;    // label -> slot of its top-most row
    mutable bool m_indexStale = false;
};

// The list control's widget: a flat tree view in report style.
class ListView : public QTreeView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent) : QTreeView(parent)
    {
        setModel(&m_model);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setSortingEnabled(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(false);
        setSelectionBehavior(QAbstractItemView::SelectItems);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTextElideMode(Qt::ElideRight);
        header()->setSectionsMovable(false);
        header()->setStretchLastSection(true);
        header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    ListModel& listModel() { return m_model; }

signals:
    // Every double-click in the list, on a row or below the last one.
    void listDoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QTreeView::mouseDoubleClickEvent(event);
        emit listDoubleClicked();
    }

private:
    ListModel m_model;
};

} // namespace fw

struct CListCtrl::Impl {};

namespace {

fw::ListView* viewOf(const CListCtrl* list)
{
    return qobject_cast<fw::ListView*>(list->GetSafeHwnd());
}

} // namespace

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;

QWidget* CListCtrl::CreateListWidget(QWidget* parent, unsigned style)
{
    auto* view = new fw::ListView(parent);
    view->setSelectionMode((style & ds::SINGLESEL) ? QAbstractItemView::SingleSelection
                                                   : QAbstractItemView::ExtendedSelection);
    view->setHeaderHidden(!(style & ds::REPORT));
    if (style & ds::BORDER)
        view->setFrameShape(QFrame::StyledPanel);
    return view;
}

int CListCtrl::InsertColumn(int column, const QByteArray& heading, int /*format*/)
{
    auto* view = viewOf(this);
    if (!view || column < 0)
        return -1;
    return view->listModel().insertColumn(column, heading);
}

BOOL CListCtrl::SetColumnWidth(int column, int width)
{
    auto* view = viewOf(this);
    if (!view || column < 0 || column >= view->listModel().columnCount())
        return FALSE;
    QHeaderView* header = view->header();
    if (width == LVSCW_AUTOSIZE_USEHEADER) {
        // Just the heading's width; the last column also takes what is left
        // of the list's width (the header stretches its last section).
        const int fit = header->sectionSizeHint(column);
        header->resizeSection(column, std::max(fit, header->minimumSectionSize()));
        return TRUE;
    }
    if (width < 0)
        return FALSE;
    header->resizeSection(column, width);
    return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const
{
    auto* view = viewOf(this);
    if (!view || column < 0 || column >= view->listModel().columnCount())
        return 0;
    return view->header()->sectionSize(column);
}

int CListCtrl::GetItemCount() const
{
    auto* view = viewOf(this);
    return view ? view->listModel().rowCount() : 0;
}

int CListCtrl::InsertItem(int index, const QByteArray& text)
{
    auto* view = viewOf(this);
    return view ? view->listModel().insertRow(index, text) : -1;
}

BOOL CListCtrl::DeleteItem(int index)
{
    auto* view = viewOf(this);
    return view && view->listModel().removeRow(index);
}

int CListCtrl::DeleteItemsWhere(const std::function<bool(UINT_PTR& data)>& keep)
{
    auto* view = viewOf(this);
    return view ? view->listModel().sweep(keep) : 0;
}

BOOL CListCtrl::SetItemText(int index, int column, const QByteArray& text)
{
    auto* view = viewOf(this);
    return view && view->listModel().setText(index, column, text);
}

QByteArray CListCtrl::GetItemText(int index, int column) const
{
    auto* view = viewOf(this);
    return view ? view->listModel().text(index, column) : QByteArray();
}

BOOL CListCtrl::SetItemData(int index, UINT_PTR data)
{
    auto* view = viewOf(this);
    return view && view->listModel().setData(index, data);
}

UINT_PTR CListCtrl::GetItemData(int index) const
{
    auto* view = viewOf(this);
    return view ? view->listModel().rowData(index) : 0;
}

int CListCtrl::FindItem(const QByteArray& text) const
{
    auto* view = viewOf(this);
    return view ? view->listModel().find(text) : -1;
}

int CListCtrl::GetNextItem(int start, UINT flags) const
{
    auto* view = viewOf(this);
    if (!view || flags != LVNI_SELECTED)
        return -1;
    int next = -1;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        if (index.row() > start && (next < 0 || index.row() < next))
            next = index.row();
    return next;
}

BOOL CListCtrl::SetItemSelected(int index, bool selected)
{
    auto* view = viewOf(this);
    if (!view || index < 0 || index >= view->listModel().rowCount())
        return FALSE;
    const QModelIndex cell = view->listModel().index(index, 0);
    if (!selected)
        view->selectionModel()->select(cell, QItemSelectionModel::Deselect);
    else if (view->selectionMode() == QAbstractItemView::SingleSelection)
        view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    else
        view->selectionModel()->select(cell, QItemSelectionModel::Select);
    return TRUE;
}

#include "ListCtrl.moc"
