#include "ListCtrl.h"

#include "TextContrast.h"
#include "framework/core/DialogTemplate.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <iterator>
#include <vector>

namespace fw {

// The rows a list keeps itself (InsertItem, SetItemText, DeleteItems), bottom
// row first (the top row is the last element), so that inserting at the
// top, the only insertion the program makes, is an append whatever the
// number of rows.
class OwnRows : public ListRows {
public:
    using Row = std::vector<QByteArray>;  // the column texts

    int RowCount() const override { return int(m_rows.size()); }
    QByteArray ItemText(int index, int column) const override
    {
        const Row& texts = m_rows[slot(index)];
        return column < int(texts.size()) ? texts[size_t(column)] : QByteArray();
    }

    void insertColumn(int column)
    {
        for (Row& row : m_rows)
            if (int(row.size()) > column)
                row.insert(row.begin() + column, QByteArray());
    }
    void insertRow(int index, const QByteArray& label, size_t columns)
    {
        // Room for every column at once: a row's texts come right after it.
        Row row;
        row.reserve(columns);
        row.push_back(label);
        m_rows.insert(m_rows.end() - index, std::move(row));
    }
    // Whether the text changed.
    bool setText(int index, int column, const QByteArray& value)
    {
        Row& texts = m_rows[slot(index)];
        if (int(texts.size()) <= column)
            texts.resize(size_t(column) + 1);
        if (texts[size_t(column)] == value)
            return false;
        texts[size_t(column)] = value;
        return true;
    }
    // Removes the rows at these indices (ascending, each once, in range),
    // each kept row moved once.
    void removeRows(const std::vector<int>& indices)
    {
        const int rows = RowCount();
        auto next = indices.rbegin();  // the lowest slot first
        size_t kept = 0;
        for (int at = 0; at < rows; ++at) {
            if (next != indices.rend() && *next == rows - 1 - at) {
                ++next;
                continue;
            }
            if (kept != size_t(at))
                m_rows[kept] = std::move(m_rows[size_t(at)]);
            ++kept;
        }
        m_rows.resize(kept);
        if (m_rows.capacity() > 2 * m_rows.size() + 64)
            m_rows.shrink_to_fit();  // memory follows the rows shown
    }

private:
    size_t slot(int index) const { return m_rows.size() - 1 - size_t(index); }

    std::vector<Row> m_rows;  // bottom row first
};

// The model the list's view shows: the rows the list keeps itself, or those
// its owner keeps (CListCtrl::SetRows), which then tells of each change
// after making it. The model keeps the number of rows the views know, so
// that while a change is told, step by step, they find the numbering they
// expect.
class ListModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_shown;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_headings.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const QByteArray held = text(index.row(), index.column());
        const ColumnRuns& columnRuns = m_runs[size_t(index.column())];
        if (!columnRuns)
            return QString::fromLatin1(held);
        QString shown;
        for (const TextRun& run : columnRuns(held))
            shown += run.text;
        return shown;
    }

    // The stretches a cell is painted in; one in the list's text colour
    // for a column without runs.
    std::vector<TextRun> runs(const QModelIndex& index) const
    {
        const QByteArray held = text(index.row(), index.column());
        const ColumnRuns& columnRuns = m_runs[size_t(index.column())];
        if (!columnRuns)
            return {TextRun{QString::fromLatin1(held), QColor()}};
        return columnRuns(held);
    }

    bool hasRuns(int column) const
    {
        return column >= 0 && column < int(m_runs.size()) && bool(m_runs[size_t(column)]);
    }

    bool setRuns(int column, ColumnRuns runs)
    {
        if (column < 0 || column >= int(m_headings.size()))
            return false;
        m_runs[size_t(column)] = std::move(runs);
        if (m_shown > 0)
            emit dataChanged(index(0, column), index(m_shown - 1, column), {Qt::DisplayRole});
        return true;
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
        m_runs.insert(m_runs.begin() + column, ColumnRuns());
        m_own.insertColumn(column);
        endInsertColumns();
        return column;
    }

    // The list's own rows.
    int insertRow(int index, const QByteArray& label)
    {
        if (index < 0 || m_rows != &m_own)
            return -1;
        index = std::min(index, m_shown);
        m_own.insertRow(index, label, m_headings.size());
        rowsInserted(index, 1);
        return index;
    }
    int deleteRows(const std::vector<int>& indices)
    {
        if (m_rows != &m_own)
            return 0;
        std::vector<int> going;
        for (const int index : indices)
            if (valid(index))
                going.push_back(index);
        std::sort(going.begin(), going.end());
        going.erase(std::unique(going.begin(), going.end()), going.end());
        if (going.empty())
            return 0;
        m_own.removeRows(going);
        rowsRemoved(going);
        return int(going.size());
    }
    bool setText(int index, int column, const QByteArray& value)
    {
        if (m_rows != &m_own || !valid(index) || column < 0 || column >= int(m_headings.size()))
            return false;
        if (m_own.setText(index, column, value)) {
            const QModelIndex cell = createIndex(index, column);
            emit dataChanged(cell, cell, {Qt::DisplayRole});
        }
        return true;
    }

    // The owner's rows, in place of the list's own (none: its own again).
    void setRows(const ListRows* rows)
    {
        beginResetModel();
        m_rows = rows ? rows : &m_own;
        m_shown = m_rows->RowCount();
        endResetModel();
    }
    const ListRows* ownerRows() const { return m_rows == &m_own ? nullptr : m_rows; }

    // The rows have changed as told: count rows inserted at index; the rows
    // at these indices (ascending, as numbered before) removed; a row's
    // texts rewritten.
    void rowsInserted(int index, int count)
    {
        beginInsertRows({}, index, index + count - 1);
        m_shown += count;
        endInsertRows();
    }
    // The rows go run by run from the bottom up, one removal for the views
    // per run: the runs above keep their numbers until their turn.
    void rowsRemoved(const std::vector<int>& indices)
    {
        for (auto last = indices.rbegin(); last != indices.rend();) {
            auto first = last;
            while (std::next(first) != indices.rend() && *std::next(first) == *first - 1)
                ++first;
            beginRemoveRows({}, *first, *last);
            m_shown -= *last - *first + 1;
            endRemoveRows();
            last = std::next(first);
        }
    }
    void rowChanged(int index)
    {
        if (valid(index) && !m_headings.empty())
            emit dataChanged(createIndex(index, 0), createIndex(index, int(m_headings.size()) - 1),
                             {Qt::DisplayRole});
    }

    QByteArray text(int index, int column) const
    {
        // While a change is being told the rows are already as it left them:
        // nothing is read of them until the views know it all.
        if (!valid(index) || column < 0 || m_shown != m_rows->RowCount())
            return {};
        return m_rows->ItemText(index, column);
    }

private:
    bool valid(int index) const { return index >= 0 && index < m_shown; }

    std::vector<QByteArray> m_headings;
    std::vector<ColumnRuns> m_runs;  // of each column; empty: the text itself
    OwnRows m_own;
    const ListRows* m_rows = &m_own;
    int m_shown = 0;  // the rows the views know
};

// Paints a cell in the stretches of colour its column's runs make of its
// text: the cell's background, selection and focus as the style paints
// them, then the text, elided where it is too wide, each stretch in its
// colour as it reads on the list's background.
class RunsDelegate : public QStyledItemDelegate {
public:
    RunsDelegate(const ListModel& model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!m_model.hasRuns(index.column())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
        const QString shown = cell.text;
        cell.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        // The style's own margin around an item's text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        textRect.adjust(margin, 0, -margin, 0);
        const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (cell.state & QStyle::State_Active) ? QPalette::Active
                                                                                  : QPalette::Inactive;
        const bool selected = cell.state & QStyle::State_Selected;
        const QColor plain = cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor background = cell.palette.color(
            group, (cell.features & QStyleOptionViewItem::Alternate) ? QPalette::AlternateBase : QPalette::Base);

        // The stretches, each cut to what is left of the text once elided.
        const QString elided = cell.fontMetrics.elidedText(shown, cell.textElideMode, textRect.width());
        qsizetype kept = elided.size();
        QString laidOut = elided;
        if (elided != shown) {
            kept = elided.size() - 1;  // the ellipsis
            if (kept < 0 || !shown.startsWith(elided.left(kept)))
                kept = 0;  // not a cut at the end: shown in one colour
        }
        QList<QTextLayout::FormatRange> formats;
        qsizetype at = 0;
        QColor last = plain;
        for (const TextRun& run : m_model.runs(index)) {
            const QColor colour = selected || !run.colour.isValid() ? plain : ReadableOn(run.colour, background);
            const qsizetype length = std::min(run.text.size(), kept - at);
            if (length > 0) {
                QTextLayout::FormatRange range;
                range.start = int(at);
                range.length = int(length);
                range.format.setForeground(colour);
                formats << range;
                last = colour;
            }
            at += run.text.size();
            if (at >= kept)
                break;
        }
        if (kept < laidOut.size()) {
            QTextLayout::FormatRange rest;  // the ellipsis, in the colour it follows
            rest.start = int(kept);
            rest.length = int(laidOut.size() - kept);
            rest.format.setForeground(kept > 0 ? last : plain);
            formats << rest;
        }

        QTextLayout layout(laidOut, cell.font, painter->device());
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::NoWrap);
        textOption.setTextDirection(cell.direction);
        layout.setTextOption(textOption);
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(textRect.width());
        layout.endLayout();
        if (!line.isValid())
            return;
        painter->save();
        painter->setClipRect(textRect);
        painter->setPen(plain);
        const qreal top = textRect.top() + (textRect.height() - line.height()) / 2;
        layout.draw(painter, QPointF(textRect.left(), top));
        painter->restore();
    }

private:
    const ListModel& m_model;
};

// The list control's widget: a flat tree view in report style.
class ListView : public QTreeView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent) : QTreeView(parent)
    {
        // Moves without a button tell which row the pointer is over.
        viewport()->setMouseTracking(true);
        setModel(&m_model);
        setItemDelegate(new RunsDelegate(m_model, this));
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

    // The row under the pointer; -1 when it is over none.
    int hotRow() const
    {
        if (!m_pointerInside || !viewport()->isVisible())
            return -1;
        return indexAt(m_pointer).row();
    }

    // The row whose tip is wanted: the one a key asked for while that
    // tip lasts, else the row under the pointer; -1 for none.
    int tipRow() const { return m_keyRow.isValid() ? m_keyRow.row() : hotRow(); }

    // Shows the text as the tip of the row whose tip is wanted, and keeps
    // it as the row's tip: the pointer's until the pointer leaves the row,
    // a key's until it is hidden, the selection moves or the focus leaves.
    bool showRowTip(int row, const QByteArray& text)
    {
        if (row < 0 || tipRow() != row)
            return false;
        m_tipRow = QPersistentModelIndex(m_model.index(row, 0));
        m_tipText = text;
        showTip();
        return true;
    }

protected:
    // The keys move from row to row with the selection on the row's label,
    // as in a list view: Left and Right scroll the list sideways and never
    // leave the label, so the row a user reaches with the keyboard is the
    // one selected (the only one Enter can join).
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (action == MoveLeft || action == MoveRight) {
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() + (action == MoveLeft ? -bar->singleStep() : bar->singleStep()));
            const QModelIndex current = currentIndex();
            return current.sibling(current.row(), 0);
        }
        const QModelIndex next = QTreeView::moveCursor(action, modifiers);
        return next.sibling(next.row(), 0);
    }

    // A row that goes takes the keyboard's place with it, and with that
    // nothing is selected: the row that takes its place is none the user
    // chose (the view would select it, to keep one row selected in a list of
    // single selection), and the launch then takes the top row. A selected
    // row that stays keeps its selection.
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override
    {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        QTreeView::rowsAboutToBeRemoved(parent, start, end);
    }

signals:
    // Every double-click in the list, on a row or below the last one.
    void listDoubleClicked();
    // The pointer rests on a row that has no tip yet: its owner may give it
    // one (showRowTip), now or later.
    void itemTipRequested(int row);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QTreeView::mouseDoubleClickEvent(event);
        emit listDoubleClicked();
    }

    // The context-menu key and Shift+F10 ask for the selected row's tip as
    // the pointer resting there would, shown at the row's label. The tip is
    // that key's: it goes when another row is selected, and once it has gone
    // (or when the pointer comes to rest on the list) the row's next tip is
    // asked for anew. While it is up, the key shows it again.
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool tipKey = event->key() == Qt::Key_Menu ||
                            (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
        if (!tipKey)
            return QTreeView::keyPressEvent(event);
        event->accept();
        const int row = selectedRow();
        if (row < 0)
            return;
        if (m_keyRow.isValid() && m_keyRow.row() == row && keyTipIsUp()) {
            showTip();
            return;
        }
        m_keyRow = QPersistentModelIndex(m_model.index(row, 0));
        forgetTip();
        QToolTip::hideText();
        emit itemTipRequested(row);
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        QTreeView::selectionChanged(selected, deselected);
        if (m_keyRow.isValid() && selectedRow() != m_keyRow.row())
            endKeyTip();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        endKeyTip();
        QTreeView::focusOutEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (event->reason() == QContextMenuEvent::Keyboard)
            event->accept();  // the key's press has shown the tip
        else
            QTreeView::contextMenuEvent(event);
    }

    bool viewportEvent(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip: {
            // The tip is the owner's, never the model's: the view's own
            // handling would hide a tip that is on its way.
            m_pointer = static_cast<QHelpEvent*>(event)->pos();
            m_pointerInside = true;
            if (m_keyRow.isValid()) {  // a key's tip is not the pointer's
                m_keyRow = QPersistentModelIndex();
                forgetTip();
            }
            requestTip();
            return true;
        }
        case QEvent::MouseMove:
            m_pointer = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_pointerInside = true;
            if (!m_keyRow.isValid() && !tipIsFor(hotRow()))
                forgetTip();
            break;
        case QEvent::Leave:
            m_pointerInside = false;
            if (!m_keyRow.isValid())
                forgetTip();
            break;
        case QEvent::Hide:
            m_pointerInside = false;
            m_keyRow = QPersistentModelIndex();
            forgetTip();
            break;
        default:
            break;
        }
        return QTreeView::viewportEvent(event);
    }

private:
    // The tip of the row at m_pointer: the one it has, or a request for one.
    void requestTip()
    {
        const int row = hotRow();
        if (row < 0 || !tipIsFor(row)) {
            forgetTip();
            QToolTip::hideText();
            if (row >= 0)
                emit itemTipRequested(row);
        } else {
            showTip();
        }
    }

    bool tipIsFor(int row) const { return row >= 0 && m_tipRow.isValid() && m_tipRow.row() == row; }
    void forgetTip()
    {
        m_tipRow = QPersistentModelIndex();
        m_tipText.clear();
    }

    int selectedRow() const
    {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        return selected.isEmpty() ? -1 : selected.first().row();
    }
    // Whether the tip a key asked for has come and is still up: Qt hides a
    // tip on its own (its time, a click, the pointer moving off it).
    bool keyTipIsUp() const
    {
        return m_keyRow.isValid() && tipIsFor(m_keyRow.row()) && QToolTip::isVisible() &&
               QToolTip::text() == tipMarkup();
    }
    // The key's tip is over: taken down if it is up, and a late answer to
    // it no longer shown.
    void endKeyTip()
    {
        if (keyTipIsUp())
            QToolTip::hideText();
        if (m_keyRow.isValid())
            forgetTip();
        m_keyRow = QPersistentModelIndex();
    }

    // The tip at the pointer (a key's where the pointer resting at the
    // middle of the row's label would have it), hidden by Qt once the
    // pointer leaves the row. Texts from the network are shown as plain
    // text: a tool tip reads a text that looks like markup as markup, so the
    // text goes as markup that shows exactly its characters, blanks and line
    // breaks.
    void showTip()
    {
        const QRect cell = visualRect(m_tipRow);
        const QRect row(0, cell.top(), viewport()->width(), cell.height());
        const QPoint at = m_keyRow.isValid() ? visualRect(m_keyRow).center() : m_pointer;
        QToolTip::showText(viewport()->mapToGlobal(at), tipMarkup(), viewport(), row);
    }
    QString tipMarkup() const
    {
        return Qt::convertFromPlainText(QString::fromLatin1(m_tipText), Qt::WhiteSpacePre);
    }

    ListModel m_model;
    QPoint m_pointer;
    bool m_pointerInside = false;
    // The row a key asked a tip for, while that tip lasts (its label).
    QPersistentModelIndex m_keyRow;
    // The row whose tip has come, while the pointer stays on it or the
    // key's tip lasts, and the tip.
    QPersistentModelIndex m_tipRow;
    QByteArray m_tipText;
};

} // namespace fw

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

int CListCtrl::InsertColumn(int column, const QByteArray& heading)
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

int CListCtrl::DeleteItems(const std::vector<int>& indices)
{
    auto* view = viewOf(this);
    return view ? view->listModel().deleteRows(indices) : 0;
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

BOOL CListCtrl::SetRows(const fw::ListRows* rows)
{
    auto* view = viewOf(this);
    if (!view)
        return FALSE;
    view->listModel().setRows(rows);
    return TRUE;
}

void CListCtrl::RowsInserted(int index, int count)
{
    auto* view = viewOf(this);
    if (view && count > 0 && index >= 0)
        view->listModel().rowsInserted(index, count);
}

void CListCtrl::RowsDeleted(const std::vector<int>& indices)
{
    auto* view = viewOf(this);
    if (view && !indices.empty())
        view->listModel().rowsRemoved(indices);
}

void CListCtrl::RowsChanged(const std::vector<int>& indices)
{
    auto* view = viewOf(this);
    if (!view)
        return;
    for (const int index : indices)
        view->listModel().rowChanged(index);
}

BOOL CListCtrl::SetColumnRuns(int column, fw::ColumnRuns runs)
{
    auto* view = viewOf(this);
    if (!view || !view->listModel().setRuns(column, std::move(runs)))
        return FALSE;
    view->viewport()->update();
    return TRUE;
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

int CListCtrl::GetHotItem() const
{
    auto* view = viewOf(this);
    return view ? view->hotRow() : -1;
}

int CListCtrl::GetTipItem() const
{
    auto* view = viewOf(this);
    return view ? view->tipRow() : -1;
}

BOOL CListCtrl::ShowItemTip(int index, const QByteArray& text)
{
    auto* view = viewOf(this);
    return view && view->showRowTip(index, text);
}

#include "ListCtrl.moc"
