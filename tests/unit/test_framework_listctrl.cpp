// The list control on its own widget: row order, the label index against a
// plain first-match search, sweeps, selection, display, double-clicks.

#include "support/TestSupport.h"

#include "framework/ListCtrl.h"
#include "framework/DialogTemplate.h"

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
    // What the list's own search does: the first row from the top.
    int linearFind(const QByteArray& text) const
    {
        for (int i = 0; i < list.GetItemCount(); ++i)
            if (list.GetItemText(i, 0) == text)
                return i;
        return -1;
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
    EXPECT_EQ(list.FindItem("a"), -1);
    EXPECT_FALSE(list.SetItemText(0, 0, "a"));
    EXPECT_FALSE(list.DeleteItem(0));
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
    for (const QByteArray& label : labels())
        EXPECT_EQ(list.FindItem(label), linearFind(label)) << label.constData();
    EXPECT_EQ(list.FindItem("nothing"), -1);
    EXPECT_EQ(list.FindItem(""), -1);
    EXPECT_EQ(list.FindItem("c "), -1) << "the whole text, exactly";
}

TEST_F(ListCtrlTest, FindingMatchesAFirstMatchSearchThroughAnySequenceOfChanges)
{
    QRandomGenerator random(4711);
    const QList<QByteArray> pool{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "x", ""};
    for (int step = 0; step < 3000; ++step) {
        const int count = list.GetItemCount();
        const QByteArray label = pool[random.bounded(int(pool.size()))];
        switch (random.bounded(6)) {
        case 0: case 1: list.InsertItem(0, label); break;
        case 2: list.InsertItem(random.bounded(count + 1), label); break;
        case 3: if (count) list.DeleteItem(random.bounded(count)); break;
        case 4: if (count) list.SetItemText(random.bounded(count), 0, label); break;
        case 5:
            for (int i = 0; i < count; ++i)
                list.SetItemData(i, random.bounded(2));
            list.KeepItemsWhere([](UINT_PTR& data) { return data != 0; });
            break;
        }
        for (const QByteArray& probe : pool)
            ASSERT_EQ(list.FindItem(probe), linearFind(probe))
                << "step " << step << " label '" << probe.constData() << "'";
    }
}

TEST_F(ListCtrlTest, SweepVisitsTopDownOnceAndRemovesRunsInOnePass)
{
    for (int i = 0; i < 8; ++i) {
        list.InsertItem(0, QByteArray::number(i));
        list.SetItemData(0, UINT_PTR(i % 3 == 0 ? 0 : 1));
    }
    // Top down: 7 6 5 4 3 2 1 0, data 1 0 1 1 0 1 1 0
    QList<UINT_PTR> visited;
    const int removed = list.KeepItemsWhere([&](UINT_PTR& data) {
        visited << data;
        if (!data)
            return false;
        data = 5;
        return true;
    });
    EXPECT_EQ(visited, (QList<UINT_PTR>{1, 0, 1, 1, 0, 1, 1, 0}));
    EXPECT_EQ(removed, 3);
    EXPECT_EQ(labels(), (QList<QByteArray>{"7", "5", "4", "2", "1"}));
    for (int i = 0; i < list.GetItemCount(); ++i)
        EXPECT_EQ(list.GetItemData(i), 5u);
    EXPECT_EQ(view()->model()->rowCount(), 5);
    EXPECT_EQ(list.FindItem("2"), 3);
    EXPECT_EQ(list.KeepItemsWhere([](UINT_PTR&) { return false; }), 5);
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ListCtrlTest, SelectionSurvivesSweepsOfOtherRows)
{
    for (const char* label : {"a", "b", "c", "d"})
        list.InsertItem(0, label);  // d c b a
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    ASSERT_TRUE(list.SetItemSelected(2, true));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), -1);
    ASSERT_TRUE(list.SetItemSelected(1, true));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1) << "one row at most";
    list.SetItemData(0, 0);
    list.SetItemData(1, 1);
    list.SetItemData(2, 1);
    list.SetItemData(3, 0);
    list.KeepItemsWhere([](UINT_PTR& data) { return data != 0; });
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
