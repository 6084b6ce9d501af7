// The list control on its own widget: row order, deleting rows in one pass,
// selection, display, double-clicks, columns painted in coloured stretches,
// the rows' tool tips.

#include "support/ListSelection.h"
#include "support/TestSupport.h"
#include "support/ToolTipText.h"

#include "framework/ListCtrl.h"
#include "framework/TextContrast.h"
#include "framework/core/DialogTemplate.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Gives each test a fresh, empty report list with three columns, indices 0 to 2, headed "Column A"
// to "Column C". Tests reach it through the control (`list`) and through the Qt view behind it
// (`view()`), so that a change made on one side can be checked on the other. The widget is not
// shown here: tests that depend on geometry, painting or mouse positions size and show it
// themselves.
class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The widget has no Qt parent that would delete it, so TearDown must.
        widget = CListCtrl::CreateListWidget(nullptr, ds::REPORT | ds::SINGLESEL | ds::VISIBLE);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // control without its widget.
        ASSERT_TRUE(list.Attach(widget));
        for (int i = 0; i < 3; ++i)
            list.InsertColumn(i, QByteArray("Column ") + char('A' + i));
    }
    // The control may or may not take its widget with it.
    void TearDown() override { list.DestroyWindow(); delete widget.data(); }

    // The cast gives null when the control's window is not a QTreeView, and callers use the result
    // unchecked, so this is for tests with an attached list only.
    QTreeView* view() const { return qobject_cast<QTreeView*>(list.GetSafeHwnd()); }
    // Reads column 0 through the control, not through the view's model. Tests that also care about
    // what the views see compare the model's row count separately.
    QList<QByteArray> labels() const
    {
        QList<QByteArray> all;
        for (int i = 0; i < list.GetItemCount(); ++i)
            all << list.GetItemText(i, 0);
        return all;
    }

    // Becomes null by itself when the widget is destroyed, so the delete in TearDown does nothing
    // if DestroyWindow has already taken the widget along.
    QPointer<QWidget> widget;
    CListCtrl list;
};

// Rows a test keeps, top first, for the list to show (CListCtrl::SetRows).
class OwnerRows : public fw::ListRows {
public:
    int RowCount() const override { return int(labels.size()); }
    // Derives the texts from the label on demand: for the label "y", column 0 reads "y" and column
    // 2 reads "y.2". Changing one entry of `labels` therefore changes the whole row at once. The
    // index is not checked and must lie within 0 to RowCount() - 1.
    QByteArray ItemText(int index, int column) const override
    {
        return column == 0 ? labels[index] : labels[index] + '.' + QByteArray::number(column);
    }
    // The row is added first and the list told afterwards, because the list reads its rows from
    // here and must find the new one in place when it hears of it.
    void insertTop(CListCtrl& list, const QByteArray& label)
    {
        labels.prepend(label);
        list.RowsInserted(0);
    }
    // Open to the tests, which also change it directly. Until they then call RowsChanged or
    // RowsDeleted, the list's views have not been told.
    QList<QByteArray> labels;
};

// Uses no fixture, so the control never gets a widget. Each call must report failure by its
// ordinary return value: -1 for an index, 0 for a count, false for a setter.
TEST(ListCtrlDetached, EveryOperationFailsQuietlyWithoutAWidget)
{
    CListCtrl list;
    EXPECT_EQ(list.InsertColumn(0, "x"), -1);
    EXPECT_EQ(list.InsertItem(0, "a"), -1);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_FALSE(list.SetItemText(0, 0, "a"));
    EXPECT_EQ(list.DeleteItems({0}), 0);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

TEST_F(ListCtrlTest, RowsInsertedAtTheTopStandNewestFirst)
{
    // Each insertion at 0 pushes the earlier rows down: a, then b a, then c b a.
    for (const char* label : {"a", "b", "c"})
        EXPECT_EQ(list.InsertItem(0, label), 0);
    EXPECT_EQ(labels(), (QList<QByteArray>{"c", "b", "a"}));
    // With three rows, 3 is the index just past the last one and still counts as an exact
    // position.
    EXPECT_EQ(list.InsertItem(3, "end"), 3);
    EXPECT_EQ(list.InsertItem(1, "mid"), 1);
    // The list now holds c, mid, b, a and end, so the appended row lands at 5. An index that is
    // too large is clamped to the end, while a negative one is refused and adds nothing.
    EXPECT_EQ(list.InsertItem(99, "past"), 5) << "an index past the end appends";
    EXPECT_EQ(list.InsertItem(-1, "bad"), -1);
    EXPECT_EQ(labels(), (QList<QByteArray>{"c", "mid", "b", "a", "end", "past"}));
}

// Rows deleted at random, against the same deletion from a plain list.
TEST_F(ListCtrlTest, DeletingRowsMatchesAPlainListThroughAnySequenceOfChanges)
{
    // The fixed seed gives the same sequence on every run, so a step number in a failure message
    // can be reached again.
    QRandomGenerator random(4711);
    QList<QByteArray> expected;
    int next = 0;
    for (int step = 0; step < 1000; ++step) {
        // Two steps in three insert one row, and the third kind deletes about a third of the rows.
        // The list thus levels off at around six rows, and small and empty lists keep turning up.
        if (random.bounded(3) != 0) {
            // The upper bound is exclusive, hence the + 1: with three rows the position is 0 to 3,
            // where 3 appends, and with no rows it is 0.
            const int at = random.bounded(int(expected.size()) + 1);
            const QByteArray label = QByteArray::number(next++);
            ASSERT_EQ(list.InsertItem(at, label), at);
            expected.insert(at, label);
        } else {
            std::vector<int> indices;
            for (int i = 0; i < int(expected.size()); ++i)
                if (random.bounded(3) == 0)
                    indices.push_back(i);
            // Goes from the highest index down, so that a removal does not shift the rows still to
            // be removed. For {1, 3}, removing 1 first would move the other row to 2.
            for (auto i = indices.rbegin(); i != indices.rend(); ++i)
                expected.removeAt(*i);
            // The random choice may be empty, in which case the list must report 0 and change
            // nothing.
            ASSERT_EQ(list.DeleteItems(indices), int(indices.size())) << "step " << step;
        }
        ASSERT_EQ(labels(), expected) << "step " << step;
        // The labels come from the control. The model behind the view has to agree with it, or the
        // view would lay out rows that no longer exist.
        ASSERT_EQ(view()->model()->rowCount(), int(expected.size()));
    }
}

TEST_F(ListCtrlTest, DeletingRowsRemovesEachRunOnceForTheViews)
{
    for (int i = 0; i < 8; ++i)
        list.InsertItem(0, QByteArray::number(i));
    // Top down: 7 6 5 4 3 2 1 0; rows 1, 4, 5 and 7 go: three runs.
    QSignalSpy removals(view()->model(), &QAbstractItemModel::rowsRemoved);
    // The indices come unsorted, with 4 given twice and 99 and -1 outside the list. What remains
    // is 1, 4, 5 and 7, hence a count of 4.
    EXPECT_EQ(list.DeleteItems({7, 1, 4, 5, 4, 99, -1}), 4) << "repeated or absent rows count once or not";
    EXPECT_EQ(labels(), (QList<QByteArray>{"7", "5", "4", "1"}));
    // One signal each for row 1, rows 4 to 5, and row 7. Removing row by row would send four.
    EXPECT_EQ(removals.count(), 3);
    EXPECT_EQ(view()->model()->rowCount(), 4);
    EXPECT_EQ(list.DeleteItems({}), 0);
    EXPECT_EQ(list.DeleteItems({0, 1, 2, 3}), 4);
    EXPECT_EQ(list.GetItemCount(), 0);
}

// Rows their owner keeps are read where they stand, never copied: the list
// shows each text as the owner has it now, follows the changes it is told
// of, one removal for the views per run of rows, and changes none of them
// itself.
TEST_F(ListCtrlTest, TheOwnersRowsAreShownAsTheyStandThroughAnySequenceOfChanges)
{
    // The list reads this object in place, so the object has to stay alive for as long as the list
    // is set to it.
    OwnerRows owner;
    owner.labels = {"x", "y"};
    ASSERT_TRUE(list.SetRows(&owner));
    EXPECT_EQ(labels(), owner.labels) << "the rows the owner has when it hands them";
    // While an owner is set, inserting, changing and deleting through the control each give their
    // failure value, and the comparison below shows that the owner's labels are untouched.
    EXPECT_EQ(list.InsertItem(0, "mine"), -1);
    EXPECT_FALSE(list.SetItemText(0, 1, "mine"));
    EXPECT_EQ(list.DeleteItems({0}), 0);
    EXPECT_EQ(labels(), owner.labels) << "the list changes none of the owner's rows";
    EXPECT_EQ(list.GetItemText(1, 2), "y.2");

    // Created after the refused calls above, so it counts nothing but the change announced below.
    QSignalSpy changes(view()->model(), &QAbstractItemModel::dataChanged);
    // The new text can be read before the list is told of it. RowsChanged carries no text; it
    // passes the change on to the views as a dataChanged signal.
    owner.labels[1] = "z";
    EXPECT_EQ(list.GetItemText(1, 2), "z.2") << "read where it stands";
    list.RowsChanged({1});
    ASSERT_EQ(changes.count(), 1);
    // The first two arguments of dataChanged are the top left and bottom right cells. Both being
    // in row 1 means that no other row is reported as changed.
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), 1);

    QRandomGenerator random(2024);
    int next = 0;
    for (int step = 0; step < 500; ++step) {
        if (random.bounded(3) != 0) {
            owner.insertTop(list, QByteArray::number(next++));
        } else {
            std::vector<int> indices;
            for (int i = 0; i < int(owner.labels.size()); ++i)
                if (random.bounded(3) == 0)
                    indices.push_back(i);
            // Counts the stretches of neighbouring indices: an index starts a run when it is the
            // first or does not follow directly on the one before. {1, 2, 5} adds 1, 0 and 1, so
            // two runs.
            int runs = 0;
            for (size_t i = 0; i < indices.size(); ++i)
                runs += i == 0 || indices[i] != indices[i - 1] + 1;
            // The owner removes its rows before telling the list, and the indices passed on are
            // those the rows had before the removal.
            for (auto i = indices.rbegin(); i != indices.rend(); ++i)
                owner.labels.removeAt(*i);
            // A new spy for each deletion, so that the count belongs to this step alone. With
            // nothing chosen, no signal may come.
            QSignalSpy removals(view()->model(), &QAbstractItemModel::rowsRemoved);
            list.RowsDeleted(indices);
            ASSERT_EQ(removals.count(), runs) << "step " << step;
        }
        ASSERT_EQ(labels(), owner.labels) << "step " << step;
        ASSERT_EQ(view()->model()->rowCount(), int(owner.labels.size())) << "step " << step;
    }
    // Has to happen before `owner` goes out of scope: TearDown runs after the body has returned,
    // when the list would still refer to a destroyed object.
    list.SetRows(nullptr);
    EXPECT_EQ(list.GetItemCount(), 0) << "its own rows again, none";
}

TEST_F(ListCtrlTest, SelectionSurvivesTheDeletionOfOtherRows)
{
    for (const char* label : {"a", "b", "c", "d"})
        list.InsertItem(0, label);  // d c b a
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    // Row 2 is "b". The search for a selected row starts after the index it is given, so -1
    // searches from the top, and starting at 2 no longer finds row 2 itself.
    ASSERT_TRUE(SelectListRow(widget, 2));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), -1);
    ASSERT_TRUE(SelectListRow(widget, 1));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1) << "one row at most";
    // Takes away "d" above and "a" below the selected "c", which moves from row 1 to row 0. The
    // selection has to follow the row, not the number.
    list.DeleteItems({0, 3});
    EXPECT_EQ(labels(), (QList<QByteArray>{"c", "b"}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0) << "c stays selected where it now is";
    // The false takes the row's selection away again, which the next line confirms.
    ASSERT_TRUE(SelectListRow(widget, 0, false));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

TEST_F(ListCtrlTest, TextsAreShownAsPlainLatin1)
{
    list.InsertItem(0, "<b>Bold</b>");
    // The byte 0xe9 is a whole character in Latin-1 but an incomplete sequence in UTF-8, so the
    // model check below fails if the text is decoded as UTF-8.
    list.SetItemText(0, 1, "caf\xe9");
    // The length is given because a QByteArray made from a plain C string would end at the zero
    // byte and hold only "a".
    list.SetItemText(0, 2, QByteArray("a\0b", 3));
    QAbstractItemModel* model = view()->model();
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("<b>Bold</b>"));
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QString(QChar(0xe9)).prepend("caf"));
    EXPECT_EQ(list.GetItemText(0, 2), QByteArray("a\0b", 3)) << "texts stay exactly as given";
    // The columns are 0 to 2. Writing past them is refused, and reading past them gives an empty
    // text.
    EXPECT_FALSE(list.SetItemText(0, 3, "no such column"));
    EXPECT_EQ(list.GetItemText(0, 7), QByteArray());
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Column B"));
}

TEST_F(ListCtrlTest, AutosizeFitsTheHeadingAndTheLastColumnTakesTheRest)
{
    // A real size and a shown widget are needed before the header and the viewport have the widths
    // compared below.
    widget->resize(600, 200);
    widget->show();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(list.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER));
    QHeaderView* header = view()->header();
    EXPECT_EQ(header->sectionSize(0), header->sectionSizeHint(0));
    EXPECT_EQ(header->sectionSize(1), header->sectionSizeHint(1));
    // All three columns got the same request, but the last one is not held to its heading's width:
    // it fills whatever the first two leave of the viewport.
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2),
              view()->viewport()->width());
    EXPECT_TRUE(list.SetColumnWidth(0, 120));
    EXPECT_EQ(header->sectionSize(0), 120);
    EXPECT_FALSE(list.SetColumnWidth(9, 10));
}

TEST_F(ListCtrlTest, EveryDoubleClickIsReportedAlsoBelowTheLastRow)
{
    widget->resize(400, 300);
    widget->show();
    list.InsertItem(0, "only row");
    // The widget is known here only as a QWidget, so the signal is named by string and looked up
    // at run time. A wrong name would compile and is caught by the isValid check.
    QSignalSpy spy(widget.data(), SIGNAL(listDoubleClicked()));
    ASSERT_TRUE(spy.isValid());
    QWidget* viewport = view()->viewport();
    const QRect rowRect = view()->visualRect(view()->model()->index(0, 0));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowRect.center());
    EXPECT_EQ(spy.count(), 1);
    // Five pixels above the viewport's bottom edge, well below the only row, where no item lies
    // under the pointer.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 5));
    EXPECT_EQ(spy.count(), 2);
    // At the height of the row but far to the right of its label, so a double-click need not hit
    // the label to be reported.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 5, rowRect.center().y()));
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(ListCtrlTest, OnlyTheRowLabelIsSelectable)
{
    widget->resize(400, 300);
    widget->show();
    list.InsertItem(0, "a");
    list.SetItemText(0, 1, "host");
    QWidget* viewport = view()->viewport();
    const QRect label = view()->visualRect(view()->model()->index(0, 0));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, label.center());
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    // A click on another cell of the same row does not just fail to select: it clears the
    // selection that the click on the label made.
    const QRect other = view()->visualRect(view()->model()->index(0, 1));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, other.center());
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

// The keyboard moves from row to row on the rows' labels, wherever the
// current cell was: the row reached is the one selected. Each case starts
// with the name cell of row 1 clicked (no row selected, as a click there
// leaves it) and gives the selected row after each key.
struct KeyWalk {
    // Also becomes the last part of the test's name, so it has to be unique in the suite and made
    // of letters and digits.
    const char* name;
    std::vector<Qt::Key> keys;
    // Runs parallel to `keys`: entry i is the row expected after key i. Both must have the same
    // length, as the test's loop is bounded by `keys` alone.
    std::vector<int> selected;
};

// GoogleTest finds this overload by the argument's type and uses it in its messages, where it
// would otherwise print the bytes of the struct.
void PrintTo(const KeyWalk& walk, std::ostream* out)
{
    *out << walk.name;
}

class ListKeysTest : public ListCtrlTest, public ::testing::WithParamInterface<KeyWalk> {};

TEST_P(ListKeysTest, TheRowReachedIsSelected)
{
    widget->resize(200, 200);  // narrower than its columns
    // Three columns of 150 pixels make 450 in a list 200 wide, so there is something to scroll and
    // Left and Right could be taken for scrolling alone.
    for (int i = 0; i < 3; ++i)
        list.SetColumnWidth(i, 150);
    widget->show();
    for (const char* label : {"d", "c", "b", "a"})
        list.InsertItem(0, label);  // a b c d
    for (int i = 0; i < 4; ++i)
        list.SetItemText(i, 2, "name");
    QWidget* viewport = view()->viewport();
    // Column 2 starts at 300 pixels, outside the visible 200. Without scrolling, the click below
    // would miss the viewport.
    view()->scrollTo(view()->model()->index(1, 2));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, view()->visualRect(view()->model()->index(1, 2)).center());
    // Fixes the starting point of the walk: the clicked cell is current, yet no row is selected.
    ASSERT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    const KeyWalk& walk = GetParam();
    for (size_t i = 0; i < walk.keys.size(); ++i) {
        QTest::keyClick(view(), walk.keys[i]);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), walk.selected[i]) << "after key " << i;
        EXPECT_EQ(view()->currentIndex().row(), walk.selected[i]) << "after key " << i;
        // The current cell must be back on the label after the very first key, even when that key
        // is Left or Right.
        EXPECT_EQ(view()->currentIndex().column(), 0) << "after key " << i;
    }
}

// Every walk starts at row 1 of four. In "HomeEnd", End reaches 3, Home 0, and PageDown from there
// 3 again, as a page covers the four rows. In "RightThenDown" the two Rights select row 1 without
// leaving it, and Down then goes to 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, ListKeysTest,
    ::testing::Values(KeyWalk{"DownUp", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, {2, 3, 2}},
                      KeyWalk{"HomeEnd", {Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown}, {3, 0, 3}},
                      KeyWalk{"RightThenDown", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down}, {1, 1, 2}},
                      KeyWalk{"LeftThenUp", {Qt::Key_Left, Qt::Key_Up, Qt::Key_Left}, {1, 0, 0}}),
    [](const ::testing::TestParamInfo<KeyWalk>& info) { return std::string(info.param.name); });

// Rows going never choose a server for the user: a selected row that goes
// leaves nothing selected (the launch then takes the top row), whichever row
// took its place, and a selected row that stays keeps its selection while
// rows above and below it go and come. Each case starts with rows a b c d
// (top first) and one cell clicked, deletes rows, then inserts one at the
// top, and gives the row selected after each of the two.
struct RowsGo {
    // Used as the test's name too, with the same limits as the names of the key walks.
    const char* name;
    int clickedRow, clickedColumn;  // column 0: the row is selected
    // Must be ascending, free of repeats and within 0 to 3: one test compares the number of
    // deleted rows with its size, and the other removes the owner's rows from its back end.
    std::vector<int> deleted;
    const char* selectedAfterDelete;  // its label; nullptr: none
    const char* selectedAfterInsert;
};

void PrintTo(const RowsGo& rows, std::ostream* out)
{
    *out << rows.name;
}

// Shared by two tests that run the same cases, one on rows the list keeps itself and one on rows
// of an owner. The helpers work through the control and the view, so they serve both.
class ListRowsGoTest : public ListCtrlTest, public ::testing::WithParamInterface<RowsGo> {
protected:
    // Clicks the case's cell: it becomes current, and its row selected when
    // it is in column 0.
    void clickTheCasesCell()
    {
        const RowsGo& rows = GetParam();
        view()->setFocus();
        const QModelIndex clicked = view()->model()->index(rows.clickedRow, rows.clickedColumn);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(clicked).center());
        // Makes sure that the click really hit the cell. Otherwise a case could pass just because
        // nothing had been current or selected in the first place.
        ASSERT_EQ(view()->currentIndex(), clicked);
        ASSERT_EQ(list.GetNextItem(-1, LVNI_SELECTED), rows.clickedColumn == 0 ? rows.clickedRow : -1);
    }

    // Gives the label, not the index, since deletions and insertions change the index of a row
    // that stays selected. No selection gives an empty array.
    QByteArray selectedLabel() const
    {
        const int row = list.GetNextItem(-1, LVNI_SELECTED);
        return row < 0 ? QByteArray() : list.GetItemText(row, 0);
    }
};

TEST_P(ListRowsGoTest, NoOtherRowIsSelected)
{
    const RowsGo& rows = GetParam();
    widget->resize(400, 300);
    widget->show();
    for (const char* label : {"d", "c", "b", "a"})
        list.InsertItem(0, label);
    // A failed ASSERT inside the helper only leaves the helper. The wrapper carries the failure
    // on, so that the test stops as well.
    ASSERT_NO_FATAL_FAILURE(clickTheCasesCell());

    ASSERT_EQ(list.DeleteItems(rows.deleted), int(rows.deleted.size()));
    // When the case expects none, this builds a QByteArray from a null pointer. That is a null
    // array, which compares equal to the empty one selectedLabel() returns.
    EXPECT_EQ(selectedLabel(), QByteArray(rows.selectedAfterDelete));
    // GetNextItem gives one row at a time, so the cells selected in the view are counted too: a
    // second selected cell would show up here.
    EXPECT_EQ(view()->selectionModel()->selectedIndexes().size(), rows.selectedAfterDelete ? 1 : 0);
    list.InsertItem(0, "new");
    EXPECT_EQ(selectedLabel(), QByteArray(rows.selectedAfterInsert));
    EXPECT_EQ(view()->selectionModel()->selectedIndexes().size(), rows.selectedAfterInsert ? 1 : 0);
}

// The same with rows their owner keeps: they move, go and come as the owner
// tells, and the selection with them.
TEST_P(ListRowsGoTest, NoOtherOfTheOwnersRowsIsSelected)
{
    const RowsGo& rows = GetParam();
    OwnerRows owner;
    // Set while the owner has no rows, so that each of the four arrives through RowsInserted and
    // not as part of an existing set.
    ASSERT_TRUE(list.SetRows(&owner));
    widget->resize(400, 300);
    widget->show();
    for (const char* label : {"d", "c", "b", "a"})
        owner.insertTop(list, label);
    ASSERT_NO_FATAL_FAILURE(clickTheCasesCell());

    // The owner's rows go first, from the last index to the first, and only then is the list told,
    // with the indices as they were before.
    for (auto i = rows.deleted.rbegin(); i != rows.deleted.rend(); ++i)
        owner.labels.removeAt(*i);
    list.RowsDeleted(rows.deleted);
    EXPECT_EQ(selectedLabel(), QByteArray(rows.selectedAfterDelete));
    EXPECT_EQ(view()->selectionModel()->selectedIndexes().size(), rows.selectedAfterDelete ? 1 : 0);
    owner.insertTop(list, "new");
    EXPECT_EQ(selectedLabel(), QByteArray(rows.selectedAfterInsert));
    EXPECT_EQ(view()->selectionModel()->selectedIndexes().size(), rows.selectedAfterInsert ? 1 : 0);
    // Lets go of the owner before it is destroyed at the end of the test.
    list.SetRows(nullptr);
}

// In "RowsAboveAndBelowGo" the click selects "c" at row 2. Deleting rows 0 and 3 leaves b c with
// "c" at 1, and the new top row moves it back to 2: the label stays the same throughout. In
// "CurrentUnselectedRowGoes" the cell clicked is in column 1, so a row that was merely current
// disappears, and its successor must not become selected.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListRowsGoTest,
    ::testing::Values(RowsGo{"SelectedMiddleRowGoes", 2, 0, {2}, nullptr, nullptr},
                      RowsGo{"SelectedTopRowGoes", 0, 0, {0}, nullptr, nullptr},
                      RowsGo{"SelectedBottomRowGoes", 3, 0, {3}, nullptr, nullptr},
                      RowsGo{"SelectedRowGoesWithBothNeighbours", 1, 0, {0, 1, 2}, nullptr, nullptr},
                      RowsGo{"EveryRowGoes", 1, 0, {0, 1, 2, 3}, nullptr, nullptr},
                      RowsGo{"CurrentUnselectedRowGoes", 1, 1, {1}, nullptr, nullptr},
                      RowsGo{"RowsAboveAndBelowGo", 2, 0, {0, 3}, "c", "c"},
                      RowsGo{"RowAboveGoes", 1, 0, {0}, "b", "b"},
                      RowsGo{"RowBelowGoes", 2, 0, {3}, "c", "c"}),
    [](const ::testing::TestParamInfo<RowsGo>& info) { return std::string(info.param.name); });

TEST_F(ListCtrlTest, LeftAndRightScrollTheListSideways)
{
    widget->resize(200, 200);
    for (int i = 0; i < 3; ++i)
        list.SetColumnWidth(i, 150);
    widget->show();
    list.InsertItem(0, "a");
    ASSERT_TRUE(SelectListRow(widget, 0));
    QScrollBar* bar = view()->horizontalScrollBar();
    // Guards the checks below: with nothing to scroll, the bar could not move and the test would
    // say nothing about the keys.
    ASSERT_GT(bar->maximum(), 0) << "the columns are wider than the list";
    ASSERT_EQ(bar->value(), 0);
    QTest::keyClick(view(), Qt::Key_Right);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    const int moved = bar->value();
    QTest::keyClick(view(), Qt::Key_Right);
    EXPECT_GT(bar->value(), moved);
    // Two Lefts undo the two Rights, which brings the bar back to its start.
    QTest::keyClick(view(), Qt::Key_Left);
    QTest::keyClick(view(), Qt::Key_Left);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
}

// The stretches a test column shows: the text's characters up to each '|'
// make one stretch, in the colours of the list below, one each in turn; the
// last one in the list's text colour.
const QColor TEST_COLOURS[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(255, 255, 255),
                               QColor(0, 0, 0), QColor()};

// Has the form SetColumnRuns expects: a cell's stored text in, its stretches out. "HH|MM" becomes
// "HH" in red and "MM" in blue, and the bars themselves are dropped. From the fifth part on, the
// index stays at 4, the invalid QColor that means the list's own text colour.
std::vector<fw::TextRun> barRuns(const QByteArray& text)
{
    std::vector<fw::TextRun> runs;
    const QList<QByteArray> parts = text.split('|');
    for (qsizetype i = 0; i < parts.size(); ++i)
        runs.push_back({QString::fromLatin1(parts[i]), TEST_COLOURS[std::min<qsizetype>(i, 4)]});
    return runs;
}

// The leftmost column of the cell holding a square of two by two pixels,
// each within 3 of the colour in each channel (the inside of a stem, not the
// blend at a letter's edge), or -1 when none does.
int firstColumnOf(const QImage& image, const QRect& cell, const QColor& colour)
{
    // A margin of 3 per channel allows for slight rounding in the painting. The alpha channel is
    // not looked at.
    const auto near = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        return std::abs(pixel.red() - colour.red()) <= 3 && std::abs(pixel.green() - colour.green()) <= 3
               && std::abs(pixel.blue() - colour.blue()) <= 3;
    };
    // QRect::right() and bottom() are the last pixels inside the rectangle. Stopping one short of
    // them keeps the 2 by 2 square in the cell. The columns are the outer loop, so the first hit
    // is the leftmost.
    for (int x = cell.left(); x < cell.right(); ++x)
        for (int y = cell.top(); y < cell.bottom(); ++y)
            if (near(x, y) && near(x + 1, y) && near(x, y + 1) && near(x + 1, y + 1))
                return x;
    return -1;
}

class ListRunsTest : public ListCtrlTest {
protected:
    void SetUp() override
    {
        // Comes first, since it creates the widget and the columns that the rest of this method
        // sets up.
        ListCtrlTest::SetUp();
        QFont large = widget->font();
        large.setPixelSize(28);  // stems wide enough to hold pixels of the text's own colour
        widget->setFont(large);
        widget->resize(1000, 240);
        list.SetColumnWidth(0, 150);
        list.SetColumnWidth(1, 700);
    }

    // Grabs the viewport, not the whole widget, so that the image has the same origin as the
    // rectangles from cell(), without the header or frame in between.
    QImage paintWith(const QPalette& palette)
    {
        widget->setPalette(palette);
        widget->show();
        return view()->viewport()->grab().toImage();
    }

    QRect cell(int row, int column) const { return view()->visualRect(view()->model()->index(row, column)); }
};

TEST_F(ListRunsTest, TheColumnShowsTheJoinedStretchesAndHoldsItsTextAsSet)
{
    list.InsertItem(0, "row");
    list.SetItemText(0, 1, "Re|d");
    QAbstractItemModel* model = view()->model();
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "Re|d") << "no runs yet: the text itself";
    ASSERT_TRUE(list.SetColumnRuns(1, barRuns));
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "Red");
    EXPECT_EQ(list.GetItemText(0, 1), "Re|d");
    // Set while the runs are in place: the shown text must be worked out anew from the new text.
    // The tags stay as they are, and only the two bars disappear.
    list.SetItemText(0, 1, "<b>|x</b>|\xe9");
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QString::fromLatin1("<b>x</b>\xe9"));
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "row") << "other columns show their texts";
    // Columns are 0 to 2, so both the index just past the end and a negative one are refused.
    EXPECT_FALSE(list.SetColumnRuns(3, barRuns));
    EXPECT_FALSE(list.SetColumnRuns(-1, barRuns));

    // A screen reader reads the cell as it is shown.
    widget->show();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view());
    ASSERT_TRUE(table && table->tableInterface());
    // The arguments are row and column, so this is the cell in the column with runs.
    QAccessibleInterface* item = table->tableInterface()->cellAt(0, 1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(QAccessible::Name), QString::fromLatin1("<b>x</b>\xe9"));

    // The runs belong to the column, wherever it moves.
    list.InsertColumn(0, "New first");
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QString::fromLatin1("<b>x</b>\xe9"));
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "row");
}

TEST_F(ListRunsTest, EachStretchIsPaintedInItsColourAsItReadsOnTheBackground)
{
    struct Palette {
        const char* what;
        QColor base, text;
    };
    // A light, a dark and a middle background make different test colours hard to read. White on
    // the white base has no contrast at all, for instance, so it has to be painted in another
    // colour there.
    const Palette palettes[] = {
        {"light", QColor(255, 255, 255), QColor(60, 0, 60)},
        {"dark", QColor(30, 30, 30), QColor(220, 220, 220)},
        {"mid-grey", QColor(128, 128, 128), QColor(0, 0, 40)},
    };
    list.InsertItem(0, "row");
    // Five stretches, one for each entry of TEST_COLOURS, so the last is painted in the palette's
    // text colour.
    list.SetItemText(0, 1, "HHH|MMM|WWW|NNN|BBB");
    list.SetColumnRuns(1, barRuns);
    for (const Palette& p : palettes) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, p.base);
        palette.setColor(QPalette::Text, p.text);
        const QImage image = paintWith(palette);
        // Saves each painting as a picture for a person to look at when the environment variable
        // names a folder. The checks do not depend on it.
        if (qEnvironmentVariableIsSet("BRIGHTMERE_SCREENSHOTS"))
            image.save(qEnvironmentVariable("BRIGHTMERE_SCREENSHOTS") + "/list-runs-" + p.what + ".png");
        const QRect area = cell(0, 1);
        // One pixel before the cell, so that a first stretch starting right at the left edge still
        // counts as lying after it.
        int previous = area.left() - 1;
        for (const QColor& colour : TEST_COLOURS) {
            // A valid colour is expected in the form ReadableOn gives for this background, the
            // invalid one as the palette's text colour unchanged.
            const QColor expected = colour.isValid() ? fw::ReadableOn(colour, p.base) : p.text;
            EXPECT_GE(fw::ContrastRatio(expected, p.base), 4.5) << p.what;
            const int x = firstColumnOf(image, area, expected);
            EXPECT_GT(x, previous) << p.what << ": " << qPrintable(expected.name())
                                   << " not painted, or not after the stretch before it";
            // Keeps the last position found when a stretch is missing and x is -1. The stretches
            // after it are then still checked against a real position.
            previous = std::max(x, previous);
        }
    }
}

TEST_F(ListRunsTest, ASelectedCellIsAllInTheSelectionsTextColour)
{
    list.SetColumnRuns(0, barRuns);  // the row's label: the one selectable cell
    list.InsertItem(0, "HH|MM");
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 0));
    ASSERT_TRUE(SelectListRow(widget, 0));
    const QImage image = paintWith(palette);
    const QRect area = cell(0, 0);
    // Qt keeps separate colours for active and inactive widgets. The expected colour is therefore
    // read from the group that matches the view's focus, not written down as the yellow set above.
    const QColor highlighted = widget->palette().color(view()->hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                       QPalette::HighlightedText);
    // A missing colour gives -1, which is less than any left edge inside the image, so this also
    // checks that the colour was found.
    EXPECT_GE(firstColumnOf(image, area, highlighted), area.left());
    EXPECT_EQ(firstColumnOf(image, area, QColor(255, 0, 0)), -1) << "a run's colour in a selected cell";
    // Looks for the adapted colours as well: a run might be painted not in pure red or blue but in
    // the shade chosen for the normal background.
    EXPECT_EQ(firstColumnOf(image, area, fw::ReadableOn(QColor(255, 0, 0), palette.color(QPalette::Base))), -1);
    EXPECT_EQ(firstColumnOf(image, area, fw::ReadableOn(QColor(0, 0, 255), palette.color(QPalette::Base))), -1);
}

TEST_F(ListRunsTest, ATextTooWideIsCutWithinItsCell)
{
    list.InsertItem(0, "row");
    list.SetItemText(0, 1, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM|MMMMMMMMMMMMMMMMMMMMMMM");
    // Left empty so that any pixel in it that is not white must have come from the cell before it.
    list.SetItemText(0, 2, "");
    list.SetColumnRuns(1, barRuns);
    // At 28 pixels the row of Ms in the first stretch alone is far wider than 300, so the cut
    // falls within it and the second stretch has no room.
    list.SetColumnWidth(1, 300);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::white);
    const QImage image = paintWith(palette);
    const QRect area = cell(0, 1);
    EXPECT_GE(firstColumnOf(image, area, fw::ReadableOn(QColor(255, 0, 0), Qt::white)), area.left());
    EXPECT_EQ(firstColumnOf(image, area, fw::ReadableOn(QColor(0, 0, 255), Qt::white)), -1)
        << "the second stretch lies past the cut";
    const QRect beyond = cell(0, 2);
    // An invalid rectangle would make the loops below run zero times and the check pass without
    // looking at a pixel.
    ASSERT_TRUE(beyond.isValid());
    // Includes right() and bottom(), unlike the search in firstColumnOf, as single pixels are
    // looked at here and the last ones belong to the cell.
    for (int x = beyond.left(); x <= beyond.right(); ++x)
        for (int y = beyond.top(); y <= beyond.bottom(); ++y)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << "ink past the cell at " << x << "," << y;
}

// The rows' tool tips, with the events Qt sends the list's viewport.
class ListTipTest : public ListCtrlTest {
protected:
    void SetUp() override
    {
        ListCtrlTest::SetUp();
        widget->resize(400, 300);
        widget->show();
        for (const char* label : {"c", "b", "a"})
            list.InsertItem(0, label);  // a b c
        // Created here and not as a plain member, because a spy needs its widget when it is
        // constructed, and the widget exists only after the base SetUp.
        requests = std::make_unique<QSignalSpy>(widget.data(), SIGNAL(itemTipRequested(int)));
        ASSERT_TRUE(requests->isValid());
    }
    // The spy goes before the widget it watches. The tip may take a moment to disappear after
    // hideText, so the last line waits for it; a tip still up would be seen by the next test, as
    // QToolTip is shared by the whole program.
    void TearDown() override
    {
        QToolTip::hideText();
        requests.reset();
        ListCtrlTest::TearDown();
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Takes column 1, away from the label, and works out the position on each call, so it follows
    // the rows as they move.
    QPoint centreOf(int row) const { return view()->visualRect(view()->model()->index(row, 1)).center(); }
    // The pointer rests at the point: Qt asks the widget under it for its tip.
    void rest(const QPoint& at)
    {
        // Sent directly instead of waiting for Qt's own delay. sendEvent returns only after the
        // event is handled, so a test can look at the requests right away.
        QHelpEvent event(QEvent::ToolTip, at, view()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view()->viewport(), &event);
    }
    void move(const QPoint& to)
    {
        // No button is held, which makes this plain hovering and not a drag.
        QMouseEvent event(QEvent::MouseMove, to, view()->viewport()->mapToGlobal(to), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(view()->viewport(), &event);
    }
    // Empties the spy as it reads, so each call returns just the rows asked for since the one
    // before. Two requests for row 1 give {1, 1}, none gives an empty list.
    QList<int> requested()
    {
        QList<int> rows;
        for (const QList<QVariant>& arguments : *requests)
            rows << arguments.at(0).toInt();
        requests->clear();
        return rows;
    }
    // What the tool tip shows: its text as its label renders it, as markup
    // where the text looks like markup.
    static QString shownTip() { return QToolTip::isVisible() ? RenderedToolTipText() : QString(); }

    std::unique_ptr<QSignalSpy> requests;
};

TEST_F(ListTipTest, ARestingPointerAsksForTheRowsTipWhichShowsWhileItStaysThere)
{
    EXPECT_EQ(list.GetHotItem(), -1);
    // Goes through the whole exchange: a rest on a row without a tip sends itemTipRequested with
    // the row, and the owner answers with ShowItemTip. The answer is taken only for the row that
    // is waiting for it, and the return value says whether it was.
    rest(centreOf(1));
    EXPECT_EQ(requested(), QList<int>{1});
    EXPECT_EQ(list.GetHotItem(), 1);
    EXPECT_FALSE(QToolTip::isVisible()) << "the owner has given no tip yet";
    EXPECT_FALSE(list.ShowItemTip(0, "row a")) << "the pointer is not over row 0";
    EXPECT_FALSE(list.ShowItemTip(7, "no such row"));
    EXPECT_TRUE(list.ShowItemTip(1, "Grunt  12  50 ms\nDark  3  0 ms"));
    EXPECT_EQ(shownTip(), "Grunt  12  50 ms\nDark  3  0 ms") << "blanks and lines as given";

    // While the pointer stays on the row, the tip comes back unasked.
    move(centreOf(1) + QPoint(5, 0));
    rest(centreOf(1) + QPoint(5, 0));
    EXPECT_TRUE(requested().isEmpty());
    EXPECT_EQ(shownTip(), "Grunt  12  50 ms\nDark  3  0 ms");

    // On another row it is that row's turn; the first row's tip has gone.
    move(centreOf(2));
    // Moving alone is enough to change the row under the pointer and to end the old row's stay. A
    // request follows only when the pointer rests.
    EXPECT_EQ(list.GetHotItem(), 2);
    EXPECT_FALSE(list.ShowItemTip(1, "late"));
    rest(centreOf(2));
    EXPECT_EQ(requested(), QList<int>{2});
    move(centreOf(1));
    rest(centreOf(1));
    EXPECT_EQ(requested(), QList<int>{1}) << "a new stay on the row asks again";
}

TEST_F(ListTipTest, ThePointerLeavingTheListOrRestingBelowTheRowsAsksNothing)
{
    // Near the bottom of a viewport 300 pixels high at most, far below the three rows.
    rest(QPoint(20, view()->viewport()->height() - 5));
    EXPECT_TRUE(requested().isEmpty());
    EXPECT_EQ(list.GetHotItem(), -1);
    rest(centreOf(0));
    EXPECT_EQ(requested(), QList<int>{0});
    leave();
    EXPECT_EQ(list.GetHotItem(), -1);
    EXPECT_FALSE(list.ShowItemTip(0, "gone"));
    EXPECT_FALSE(QToolTip::isVisible());
    rest(centreOf(0));
    EXPECT_EQ(requested(), QList<int>{0}) << "back on the row: a new stay";
    // Hiding ends the stay without a leave event from the test, so an answer that arrives
    // afterwards has nowhere to show.
    widget->hide();
    EXPECT_EQ(list.GetHotItem(), -1) << "a hidden list has no row under the pointer";
    EXPECT_FALSE(list.ShowItemTip(0, "hidden"));
}

TEST_F(ListTipTest, TipsAreShownAsPlainTextNeverAsMarkup)
{
    // Tags, entities, a byte above 127 and a complete HTML document: if any were read as markup,
    // the rendered text would differ from the one given.
    const QByteArray texts[] = {
        "<b>x</b>  1  2 ms",
        "<i>tilted</i>\n<img src=\"x\"> &amp; &lt;",
        "caf\xe9 <p>",
        "<html><body><h1>Big</h1></body></html>",
    };
    for (const QByteArray& text : texts) {
        rest(centreOf(0));
        ASSERT_TRUE(list.ShowItemTip(0, text));
        EXPECT_EQ(shownTip(), QString::fromLatin1(text)) << text.constData();
        // Ends the stay, so that the next text starts with a rest of its own and not with the tip
        // of the one before.
        leave();
    }
}

TEST_F(ListTipTest, RowsMovingUnderAStillPointerMakeItAnotherRowsStay)
{
    rest(centreOf(0));
    EXPECT_EQ(requested(), QList<int>{0});
    ASSERT_TRUE(list.ShowItemTip(0, "tip of a"));
    // A new row at the top: the pointer is now over "new", and row 1 is "a".
    list.InsertItem(0, "new");
    // No mouse event was sent. The number is still 0, but it now means another row, so the tip
    // kept for "a" must not be shown for it.
    EXPECT_EQ(list.GetHotItem(), 0);
    EXPECT_FALSE(list.ShowItemTip(1, "tip of a again")) << "the pointer is not over a";
    rest(centreOf(0));
    EXPECT_EQ(requested(), QList<int>{0}) << "the row under the pointer has no tip";
    // Its tip went with a row that was deleted.
    ASSERT_TRUE(list.ShowItemTip(0, "tip of new"));
    // Brings "a" back to row 0. Its earlier tip ended when the row moved away and does not return
    // with it.
    list.DeleteItems({0});
    rest(centreOf(0));
    EXPECT_EQ(requested(), QList<int>{0}) << "\"a\" is under the pointer again, without a tip";
}

// The tips the keys ask for: the context-menu key (or Shift+F10) on the
// selected row of a list that has the focus, the pointer over none of it.
class ListKeyTipTest : public ListTipTest {
protected:
    void SetUp() override
    {
        ListTipTest::SetUp();
        // Key events and focus depend on the window being active, which the window system grants
        // in its own time, hence the wait on the next line.
        widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
        view()->setFocus();
        ASSERT_TRUE(view()->hasFocus());
    }
    void select(int row) { ASSERT_TRUE(SelectListRow(view(), row)); }
    // Goes to the view, which has the focus, and asks for the tip of whichever row is selected.
    void tipKey() { QTest::keyClick(view(), Qt::Key_Menu); }
};

TEST_F(ListKeyTipTest, AKeysTipIsThatKeysAloneAndTheRowUnderThePointerStaysThePointers)
{
    // How the key's tip ends.
    const struct {
        const char* name;
        // Each of these must make the list forget the key's tip, so that the next key press asks
        // the owner anew instead of showing the old text.
        std::function<void()> end;
    } ends[] = {
        {"hidden", [] { QToolTip::hideText(); }},
        {"the focus left and came back",
         [this] {
             view()->clearFocus();
             view()->setFocus();
         }},
        {"another row selected and then this one again",
         [this] {
             select(2);
             select(1);
         }},
    };
    // The three cases share one list. Each round ends with the pointer gone and no tip visible, so
    // that the next begins from the same state.
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        select(1);
        tipKey();
        EXPECT_EQ(requested(), QList<int>{1});
        EXPECT_EQ(list.GetHotItem(), -1) << "the pointer is over no row";
        // The two numbers differ on purpose: GetHotItem follows the pointer alone, while
        // GetTipItem gives the row whose tip is shown or awaited, whether key or pointer asked.
        EXPECT_EQ(list.GetTipItem(), 1);
        EXPECT_FALSE(list.ShowItemTip(0, "not asked"));
        ASSERT_TRUE(list.ShowItemTip(1, "tip of b"));
        EXPECT_EQ(shownTip(), "tip of b");
        // While it is up, the key shows it again unasked.
        tipKey();
        EXPECT_TRUE(requested().isEmpty());
        EXPECT_EQ(shownTip(), "tip of b");

        end.end();
        // Waits until the old tip is really gone, so that the text checked further down can only
        // be the new one.
        QTRY_VERIFY(!QToolTip::isVisible());
        tipKey();
        EXPECT_EQ(requested(), QList<int>{1}) << "a new tip of the row is asked for";
        ASSERT_TRUE(list.ShowItemTip(1, "new tip of b"));
        EXPECT_EQ(shownTip(), "new tip of b");

        // The pointer coming to rest on the row: a stay of its own, which
        // asks, and then the pointer's tip as before.
        move(centreOf(1));
        EXPECT_EQ(list.GetHotItem(), 1);
        rest(centreOf(1));
        EXPECT_EQ(requested(), QList<int>{1}) << "the key's tip is not the pointer's";
        EXPECT_EQ(list.GetTipItem(), 1);
        ASSERT_TRUE(list.ShowItemTip(1, "pointer's tip of b"));
        rest(centreOf(1));
        EXPECT_TRUE(requested().isEmpty());
        EXPECT_EQ(shownTip(), "pointer's tip of b");
        leave();
        EXPECT_EQ(list.GetHotItem(), -1);
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
    }
}

TEST_F(ListKeyTipTest, ThePointersTipIsNotTheKeysNorTheKeysThePointers)
{
    select(1);
    rest(centreOf(1));
    EXPECT_EQ(requested(), QList<int>{1});
    ASSERT_TRUE(list.ShowItemTip(1, "pointer's tip of b"));
    // Both requests are for row 1, yet the pointer's text is not reused: a tip belongs to the way
    // it was asked for as well as to its row.
    tipKey();
    EXPECT_EQ(requested(), QList<int>{1}) << "the key asks for a tip of its own";
    ASSERT_TRUE(list.ShowItemTip(1, "key's tip of b"));
    EXPECT_EQ(shownTip(), "key's tip of b");
    rest(centreOf(1));
    EXPECT_EQ(requested(), QList<int>{1}) << "the pointer's next stay asks again";

    // A key asked while the pointer rests on another row: the key's row
    // has the tip, and the pointer stays where it is.
    move(centreOf(2));
    rest(centreOf(2));
    EXPECT_EQ(requested(), QList<int>{2});
    tipKey();
    EXPECT_EQ(requested(), QList<int>{1});
    EXPECT_EQ(list.GetHotItem(), 2);
    EXPECT_EQ(list.GetTipItem(), 1);
    // The key's request has replaced the pointer's, so an answer to the earlier one is refused
    // although the pointer still rests on row 2.
    EXPECT_FALSE(list.ShowItemTip(2, "the pointer's, late"));
    ASSERT_TRUE(list.ShowItemTip(1, "key's tip of b"));
    rest(centreOf(2));
    EXPECT_EQ(requested(), QList<int>{2}) << "the pointer's rest takes over again";
    EXPECT_EQ(list.GetTipItem(), 2);
    EXPECT_FALSE(list.ShowItemTip(1, "the key's, late"));
}

TEST_F(ListKeyTipTest, UpOrDownTakesTheKeysTipAwayAndWhatItAwaits)
{
    const struct {
        Qt::Key key;
        // The row selected at first and the one the key leads to: Down goes from 0 to 1, Up from 2
        // to 1, so neither runs into an end of the three rows.
        int from, to;
    } moves[] = {{Qt::Key_Down, 0, 1}, {Qt::Key_Up, 2, 1}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.key == Qt::Key_Down ? "Down" : "Up");
        select(m.from);
        tipKey();
        EXPECT_EQ(requested(), QList<int>{m.from});
        ASSERT_TRUE(list.ShowItemTip(m.from, "tip of the row left"));
        ASSERT_EQ(shownTip(), "tip of the row left");
        QTest::keyClick(view(), m.key);
        ASSERT_EQ(list.GetNextItem(-1, LVNI_SELECTED), m.to);
        QTRY_VERIFY(!QToolTip::isVisible());
        EXPECT_TRUE(requested().isEmpty()) << "the row reached has its tip when asked";
        EXPECT_EQ(list.GetTipItem(), -1);
        // Moving the selection asks for nothing, so no row is waiting and even the newly selected
        // one takes no tip.
        EXPECT_FALSE(list.ShowItemTip(m.to, "not asked"));

        // A tip on its way when the selection moves does not come.
        tipKey();
        EXPECT_EQ(requested(), QList<int>{m.to});
        // The opposite key goes back to the row the round began with. The request for m.to is
        // still unanswered at that moment, and the move cancels it.
        QTest::keyClick(view(), m.key == Qt::Key_Down ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_FALSE(list.ShowItemTip(m.to, "late"));
        EXPECT_FALSE(QToolTip::isVisible());
    }
}

TEST_F(ListKeyTipTest, TheKeysMovingTheSelectionLeaveThePointersTipAlone)
{
    // Keeps the selection, rows 0 and 1, apart from the pointer on row 2, so the two kinds of tip
    // cannot be confused.
    select(0);
    rest(centreOf(2));
    EXPECT_EQ(requested(), QList<int>{2});
    ASSERT_TRUE(list.ShowItemTip(2, "tip of c"));
    QTest::keyClick(view(), Qt::Key_Down);
    ASSERT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    // The selection moved, but the tip belongs to the pointer, which has not, so it remains on row
    // 2.
    EXPECT_EQ(list.GetTipItem(), 2);
    rest(centreOf(2));
    EXPECT_TRUE(requested().isEmpty()) << "the pointer's tip is kept";
    EXPECT_EQ(shownTip(), "tip of c");
}

} // namespace
