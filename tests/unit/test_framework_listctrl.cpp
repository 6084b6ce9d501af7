// The list control on its own widget: row order, deleting rows in one pass,
// selection, display, double-clicks.

#include "support/TestSupport.h"

#include "framework/ListCtrl.h"
#include "framework/core/DialogTemplate.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget = CListCtrl::CreateListWidget(nullptr, ds::REPORT | ds::SINGLESEL | ds::VISIBLE);
        ASSERT_TRUE(list.Attach(widget));
        for (int i = 0; i < 3; ++i)
            list.InsertColumn(i, QByteArray("Column ") + char('A' + i));
    }
    // The control may or may not take its widget with it.
    void TearDown() override { list.DestroyWindow(); delete widget.data(); }

    QTreeView* view() const { return qobject_cast<QTreeView*>(list.GetSafeHwnd()); }
    QList<QByteArray> labels() const
    {
        QList<QByteArray> all;
        for (int i = 0; i < list.GetItemCount(); ++i)
            all << list.GetItemText(i, 0);
        return all;
    }

    QPointer<QWidget> widget;
    CListCtrl list;
};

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
    for (const char* label : {"a", "b", "c"})
        EXPECT_EQ(list.InsertItem(0, label), 0);
    EXPECT_EQ(labels(), (QList<QByteArray>{"c", "b", "a"}));
    EXPECT_EQ(list.InsertItem(3, "end"), 3);
    EXPECT_EQ(list.InsertItem(1, "mid"), 1);
    EXPECT_EQ(list.InsertItem(99, "past"), 5) << "an index past the end appends";
    EXPECT_EQ(list.InsertItem(-1, "bad"), -1);
    EXPECT_EQ(labels(), (QList<QByteArray>{"c", "mid", "b", "a", "end", "past"}));
}

// Rows deleted at random, against the same deletion from a plain list.
TEST_F(ListCtrlTest, DeletingRowsMatchesAPlainListThroughAnySequenceOfChanges)
{
    QRandomGenerator random(4711);
    QList<QByteArray> expected;
    int next = 0;
    for (int step = 0; step < 1000; ++step) {
        if (random.bounded(3) != 0) {
            const int at = random.bounded(int(expected.size()) + 1);
            const QByteArray label = QByteArray::number(next++);
            ASSERT_EQ(list.InsertItem(at, label), at);
            expected.insert(at, label);
        } else {
            std::vector<int> indices;
            for (int i = 0; i < int(expected.size()); ++i)
                if (random.bounded(3) == 0)
                    indices.push_back(i);
            for (auto i = indices.rbegin(); i != indices.rend(); ++i)
                expected.removeAt(*i);
            ASSERT_EQ(list.DeleteItems(indices), int(indices.size())) << "step " << step;
        }
        ASSERT_EQ(labels(), expected) << "step " << step;
        ASSERT_EQ(view()->model()->rowCount(), int(expected.size()));
    }
}

TEST_F(ListCtrlTest, DeletingRowsRemovesEachRunOnceForTheViews)
{
    for (int i = 0; i < 8; ++i)
        list.InsertItem(0, QByteArray::number(i));
    // Top down: 7 6 5 4 3 2 1 0; rows 1, 4, 5 and 7 go: three runs.
    QSignalSpy removals(view()->model(), &QAbstractItemModel::rowsRemoved);
    EXPECT_EQ(list.DeleteItems({7, 1, 4, 5, 4, 99, -1}), 4) << "repeated or absent rows count once or not";
    EXPECT_EQ(labels(), (QList<QByteArray>{"7", "5", "4", "1"}));
    EXPECT_EQ(removals.count(), 3);
    EXPECT_EQ(view()->model()->rowCount(), 4);
    EXPECT_EQ(list.DeleteItems({}), 0);
    EXPECT_EQ(list.DeleteItems({0, 1, 2, 3}), 4);
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ListCtrlTest, SelectionSurvivesTheDeletionOfOtherRows)
{
    for (const char* label : {"a", "b", "c", "d"})
        list.InsertItem(0, label);  // d c b a
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    ASSERT_TRUE(list.SetItemSelected(2, true));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), -1);
    ASSERT_TRUE(list.SetItemSelected(1, true));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1) << "one row at most";
    list.DeleteItems({0, 3});
    EXPECT_EQ(labels(), (QList<QByteArray>{"c", "b"}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0) << "c stays selected where it now is";
    list.SetItemSelected(0, false);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

TEST_F(ListCtrlTest, TextsAreShownAsPlainLatin1)
{
    list.InsertItem(0, "<b>Bold</b>");
    list.SetItemText(0, 1, "caf\xe9");
    list.SetItemText(0, 2, QByteArray("a\0b", 3));
    QAbstractItemModel* model = view()->model();
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("<b>Bold</b>"));
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QString(QChar(0xe9)).prepend("caf"));
    EXPECT_EQ(list.GetItemText(0, 2), QByteArray("a\0b", 3)) << "texts stay exactly as given";
    EXPECT_FALSE(list.SetItemText(0, 3, "no such column"));
    EXPECT_EQ(list.GetItemText(0, 7), QByteArray());
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Column B"));
}

TEST_F(ListCtrlTest, AutosizeFitsTheHeadingAndTheLastColumnTakesTheRest)
{
    widget->resize(600, 200);
    widget->show();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(list.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER));
    QHeaderView* header = view()->header();
    EXPECT_EQ(list.GetColumnWidth(0), header->sectionSizeHint(0));
    EXPECT_EQ(list.GetColumnWidth(1), header->sectionSizeHint(1));
    EXPECT_EQ(list.GetColumnWidth(0) + list.GetColumnWidth(1) + list.GetColumnWidth(2),
              view()->viewport()->width());
    EXPECT_TRUE(list.SetColumnWidth(0, 120));
    EXPECT_EQ(list.GetColumnWidth(0), 120);
    EXPECT_FALSE(list.SetColumnWidth(9, 10));
}

TEST_F(ListCtrlTest, EveryDoubleClickIsReportedAlsoBelowTheLastRow)
{
    widget->resize(400, 300);
    widget->show();
    list.InsertItem(0, "only row");
    QSignalSpy spy(widget.data(), SIGNAL(listDoubleClicked()));
    ASSERT_TRUE(spy.isValid());
    QWidget* viewport = view()->viewport();
    const QRect rowRect = view()->visualRect(view()->model()->index(0, 0));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowRect.center());
    EXPECT_EQ(spy.count(), 1);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 5));
    EXPECT_EQ(spy.count(), 2);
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
    const QRect other = view()->visualRect(view()->model()->index(0, 1));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, other.center());
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

} // namespace
