/*
 * Checks how selection and focus move through clicks, keys, SetItemState, deletions and view-mode
 * switches. Each move is read back through the itemChanged signal as one (row, old state, new
 * state) entry per changed row. In the click and key cases shown, rows that lose state are
 * reported before the row that gains it. The view's QItemSelectionModel is checked to agree with
 * the list's own state.
 */
#include <gtest/gtest.h>

#include <QListView>
#include <QSignalSpy>
#include <QTableView>

#include "tests/console/controls/list_fixture.h"

using namespace ospreon::controls;
using namespace ospreon::controls::testing;

namespace {

// A row that is both selected and focused.
constexpr unsigned Both = ItemSelected | ItemFocused;

} // namespace

TEST(ListSelection, ClicksAndKeysReportEachChangedRowOnce)
{
    auto list = MakeList(4);
    QSignalSpy spy(list.get(), &CListViewEx::itemChanged);
    QWidget* viewport = list->itemView()->viewport();

    // Clicks land on row centres in the viewport, where the view receives mouse input.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, RowPoint(*list, 1));
    EXPECT_EQ(Changes(spy), std::vector<Change>({{1, 0u, Both}}));
    EXPECT_EQ(list->GetItemState(1), Both);

    // The row that loses the selection is told first.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, RowPoint(*list, 2));
    EXPECT_EQ(Changes(spy), std::vector<Change>({{1, Both, 0u}, {2, 0u, Both}}));

    // A Ctrl-click adds a row: row 2 stays selected but loses the focus to row 0.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, RowPoint(*list, 0));
    EXPECT_EQ(Changes(spy), std::vector<Change>({{2, Both, ItemSelected}, {0, 0u, Both}}));
    EXPECT_EQ(list->GetSelectedRows(), QList<int>({0, 2}));
    EXPECT_EQ(list->GetSelectedCount(), 2);
    // GetNextSelected returns the next selected row after the given one, or -1 when none follows.
    EXPECT_EQ(list->GetNextSelected(0), 2);
    EXPECT_EQ(list->GetNextSelected(2), -1);

    list->itemView()->setFocus();
    // A plain Down key from focused row 0 clears the selection on rows 0 and 2 and gives row 1
    // both states.
    QTest::keyClick(list->itemView(), Qt::Key_Down);
    EXPECT_EQ(Changes(spy),
              std::vector<Change>({{0, Both, 0u}, {2, ItemSelected, 0u}, {1, 0u, Both}}));
    EXPECT_EQ(list->GetFocusedItem(), 1);
}

TEST(ListSelection, SetItemStateSelectsFocusesAndReports)
{
    auto list = MakeList(3);
    QSignalSpy spy(list.get(), &CListViewEx::itemChanged);

    // SetItemState takes the new state and a mask; only the masked bits change.
    EXPECT_TRUE(list->SetItemState(0, Both, Both));
    EXPECT_EQ(Changes(spy), std::vector<Change>({{0, 0u, Both}}));
    // The focus moves; the selection stays where it is not masked.
    EXPECT_TRUE(list->SetItemState(2, ItemFocused, ItemFocused));
    EXPECT_EQ(Changes(spy), std::vector<Change>({{0, Both, ItemSelected}, {2, 0u, ItemFocused}}));
    // Setting a state a row already has reports nothing.
    EXPECT_TRUE(list->SetItemState(2, ItemFocused, ItemFocused));
    EXPECT_TRUE(Changes(spy).empty());
    // Row -1: every row.
    EXPECT_TRUE(list->SetItemState(-1, ItemSelected, ItemSelected));
    EXPECT_EQ(Changes(spy), std::vector<Change>({{1, 0u, ItemSelected}, {2, ItemFocused, Both}}));
    // Clearing both bits on every row also leaves no focused row.
    EXPECT_TRUE(list->SetItemState(-1, 0, Both));
    EXPECT_EQ(Changes(spy),
              std::vector<Change>({{0, ItemSelected, 0u}, {1, ItemSelected, 0u}, {2, Both, 0u}}));
    EXPECT_EQ(list->GetFocusedItem(), -1);
    // Row 3 does not exist in a three-row list, so the call is refused.
    EXPECT_FALSE(list->SetItemState(3, Both, Both));

    // What was set shows in the view's selection.
    EXPECT_TRUE(list->SetItemState(1, Both, Both));
    QItemSelectionModel* selection = list->itemView()->selectionModel();
    EXPECT_TRUE(selection->isSelected(selection->model()->index(1, 1)));
    EXPECT_EQ(selection->currentIndex().row(), 1);
}

TEST(ListSelection, DeleteKeepsTheOtherRowsStateAndReportsNothing)
{
    auto list = MakeList(5);
    list->SetItemState(1, ItemSelected, ItemSelected);
    list->SetItemState(3, Both, Both);
    QSignalSpy spy(list.get(), &CListViewEx::itemChanged);

    // Deleting row 2 shifts the selected rows 1 and 3 to 1 and 2, and the focus from 3 to 2.
    // Deletion emits no itemChanged.
    ASSERT_TRUE(list->DeleteItem(2));
    EXPECT_EQ(list->GetSelectedRows(), QList<int>({1, 2}));
    EXPECT_EQ(list->GetFocusedItem(), 2);
    EXPECT_EQ(list->GetItemText(2, 0), "row3");

    // The focused row goes; the focus does not jump to a neighbour.
    ASSERT_TRUE(list->DeleteItem(2));
    EXPECT_EQ(list->GetSelectedRows(), QList<int>({1}));
    EXPECT_EQ(list->GetFocusedItem(), -1);
    QItemSelectionModel* selection = list->itemView()->selectionModel();
    EXPECT_FALSE(selection->currentIndex().isValid());
    EXPECT_TRUE(selection->isSelected(selection->model()->index(1, 0)));
    EXPECT_FALSE(selection->isSelected(selection->model()->index(2, 0)));
    EXPECT_TRUE(Changes(spy).empty());

    // A click after the deletions is reported against the rows as they are now.
    QTest::mouseClick(list->itemView()->viewport(), Qt::LeftButton, {}, RowPoint(*list, 2));
    EXPECT_EQ(Changes(spy), std::vector<Change>({{1, ItemSelected, 0u}, {2, 0u, Both}}));
}

TEST(ListSelection, DoubleClickReportsTheRowOrNone)
{
    auto list = MakeList(2);
    QSignalSpy spy(list.get(), &CListViewEx::doubleClicked);
    QWidget* viewport = list->itemView()->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, RowPoint(*list, 1));
    // A point near the bottom of the 300-pixel view lies below both rows, so the row reported is
    // -1.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 5));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_EQ(spy[1][0].toInt(), -1);
}

TEST(ListSelection, ViewModesShareTheRowsAndTheSelection)
{
    auto list = MakeList(3);
    const QIcon large(QPixmap(32, 32));
    const QIcon small(QPixmap(16, 16));
    list->SetNormalImages({large});
    list->SetSmallImages({small});
    list->SetItemState(0, ItemSelected, ItemSelected);
    list->SetItemState(2, Both, Both);
    QSignalSpy spy(list.get(), &CListViewEx::itemChanged);

    struct Case
    {
        CListViewEx::ViewMode mode;
        qint64 icon;
    };
    // Icon mode shows the normal image, while SmallIcon and List show the small one. Each mode is
    // a QListView over the same rows, selection and current row.
    for (const Case& c : {Case{CListViewEx::ViewMode::Icon, large.cacheKey()},
                          Case{CListViewEx::ViewMode::SmallIcon, small.cacheKey()},
                          Case{CListViewEx::ViewMode::List, small.cacheKey()}}) {
        list->SetViewMode(c.mode);
        EXPECT_EQ(list->viewMode(), c.mode);
        QAbstractItemView* view = list->itemView();
        ASSERT_NE(qobject_cast<QListView*>(view), nullptr);
        EXPECT_TRUE(view->isVisible());
        const QModelIndex first = view->model()->index(0, 0);
        EXPECT_EQ(view->model()->data(first).toString(), "row0");
        // Icons are compared by cache key, which matches only the very QIcon that was set.
        EXPECT_EQ(view->model()->data(first, Qt::DecorationRole).value<QIcon>().cacheKey(), c.icon);
        EXPECT_TRUE(view->selectionModel()->isSelected(first));
        EXPECT_EQ(view->selectionModel()->currentIndex().row(), 2);
    }
    // Switching modes carries the state over without reporting any change.
    EXPECT_TRUE(Changes(spy).empty());

    // A click in the list mode is reported, and the report mode shows its result.
    QTest::mouseClick(list->itemView()->viewport(), Qt::LeftButton, {}, RowPoint(*list, 1));
    EXPECT_EQ(Changes(spy),
              std::vector<Change>({{0, ItemSelected, 0u}, {2, Both, 0u}, {1, 0u, Both}}));
    // Report mode is a QTableView again and shows the selection made in List mode.
    list->SetViewMode(CListViewEx::ViewMode::Report);
    ASSERT_NE(qobject_cast<QTableView*>(list->itemView()), nullptr);
    EXPECT_EQ(list->GetSelectedRows(), QList<int>({1}));
    QItemSelectionModel* selection = list->itemView()->selectionModel();
    EXPECT_TRUE(selection->isSelected(selection->model()->index(1, 1)));
}
