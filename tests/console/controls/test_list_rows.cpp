/*
 * Checks how rows and columns are stored: insertion positions, read-back of each row field,
 * refusal of out-of-range rows and columns, and deletion that shifts the later rows up. It also
 * checks that the inner view's model and column widths follow the same data, and that a
 * BeginUpdate/EndUpdate bracket gives the views one reset while keeping the selection.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTableView>

#include "tests/console/controls/list_fixture.h"

using namespace ospreon::controls;
using namespace ospreon::controls::testing;

namespace {

// Reads column 0 of every row in order, through the list's own getters.
QStringList Names(const CListViewEx& list)
{
    QStringList names;
    for (int row = 0; row < list.GetItemCount(); ++row)
        names << list.GetItemText(row, 0);
    return names;
}

} // namespace

TEST(ListRows, InsertPlacesRowsAndRefusesNegativeIndexes)
{
    CListViewEx list;
    list.InsertColumn(0, "MonitorName", Qt::AlignLeft, 200);
    struct Case
    {
        int at;
        const char* text;
        int expected;
    };
    // Traced: b at 0 gives [b]; a at 0 gives [a,b]; d at 2 gives [a,b,d]; c at 2 gives [a,b,c,d];
    // index 99 appends e at 4; index -1 is refused with -1 and adds nothing.
    const Case cases[] = {{0, "b", 0}, {0, "a", 0},  {2, "d", 2},
                          {2, "c", 2}, {99, "e", 4}, {-1, "x", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(list.InsertItem(c.at, c.text, 0), c.expected) << c.text;
    EXPECT_EQ(Names(list), QStringList({"a", "b", "c", "d", "e"}));
}

TEST(ListRows, ColumnsKeepHeadingWidthAndAlignment)
{
    CListViewEx list;
    EXPECT_EQ(list.InsertColumn(0, "Status", Qt::AlignRight, 60), 0);
    // Inserting at 0 pushes Status to column 1.
    EXPECT_EQ(list.InsertColumn(0, "MonitorName", Qt::AlignLeft, 200), 0);
    // An index past the end is placed at the end, here column 2.
    EXPECT_EQ(list.InsertColumn(7, "Interval", Qt::AlignRight, 40), 2);
    EXPECT_EQ(list.InsertColumn(-1, "x", Qt::AlignLeft, 10), -1);
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.GetColumnHeading(1), "Status");
    EXPECT_EQ(list.GetColumnWidth(0), 200);
    EXPECT_EQ(list.GetColumnAlignment(2), Qt::AlignRight);
    // An out-of-range column reads back as an empty heading.
    EXPECT_EQ(list.GetColumnHeading(3), "");

    // The views read the same columns: headers for assistive technology, widths.
    QAbstractItemModel* model = list.itemView()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "MonitorName");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Interval");
    auto* table = qobject_cast<QTableView*>(list.itemView());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnWidth(0), 200);
    EXPECT_EQ(table->columnWidth(1), 60);
}

TEST(ListRows, RowFieldsReadBackAndOutOfRangeIsRefused)
{
    auto list = MakeList(3);
    EXPECT_TRUE(list->SetItemText(2, 1, "Enable"));
    EXPECT_TRUE(list->SetItemData(2, 147));
    EXPECT_TRUE(list->SetItemImage(2, 7));
    EXPECT_TRUE(list->SetItemStateImage(2, 1));
    EXPECT_EQ(list->GetItemText(2, 1), "Enable");
    EXPECT_EQ(list->GetItemData(2), quintptr(147));
    EXPECT_EQ(list->GetItemImage(2), 7);
    EXPECT_EQ(list->GetItemStateImage(2), 1);
    // The fixture stores 140 + row as each row's data, so row 1 holds 141.
    EXPECT_EQ(list->GetItemData(1), quintptr(141));

    // Screen readers read the cells through the model.
    QAbstractItemModel* model = list->itemView()->model();
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), "Enable");
    EXPECT_EQ(model->data(model->index(2, 0)).toString(), "row2");

    // The fixture made three rows, so -1 and 3 are the nearest rows on either side that do not
    // exist. Every getter answers with its empty value: text "", data 0, image -1, state image 0,
    // state 0.
    for (int row : {-1, 3}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(list->SetItemText(row, 0, "x"));
        EXPECT_FALSE(list->SetItemData(row, 1));
        EXPECT_FALSE(list->SetItemImage(row, 1));
        EXPECT_FALSE(list->SetItemStateImage(row, 1));
        EXPECT_FALSE(list->DeleteItem(row));
        EXPECT_EQ(list->GetItemText(row, 0), "");
        EXPECT_EQ(list->GetItemData(row), quintptr(0));
        EXPECT_EQ(list->GetItemImage(row), -1);
        EXPECT_EQ(list->GetItemStateImage(row), 0);
        EXPECT_EQ(list->GetItemState(row), 0u);
    }
    // The fixture made two columns, so 2 and -1 are out of range.
    EXPECT_FALSE(list->SetItemText(0, 2, "no such column"));
    EXPECT_FALSE(list->SetItemText(0, -1, "no such column"));
    EXPECT_FALSE(list->SetItemStateImage(0, -1));
    EXPECT_EQ(list->GetItemCount(), 3);
}

TEST(ListRows, DeleteRemovesOneRowAndDeleteAllEmpties)
{
    auto list = MakeList(4);
    // Deleting row 1 moves the later rows up, so row 1 now holds row2's text, status and data 142.
    EXPECT_TRUE(list->DeleteItem(1));
    EXPECT_EQ(Names(*list), QStringList({"row0", "row2", "row3"}));
    EXPECT_EQ(list->GetItemText(1, 1), "status2");
    EXPECT_EQ(list->GetItemData(1), quintptr(142));
    list->DeleteAllItems();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->itemView()->model()->rowCount(), 0);
    // The columns stay as they were.
    EXPECT_EQ(qobject_cast<QTableView*>(list->itemView())->columnWidth(0), 100);
}

// Inside the bracket, 1 + 9999 rows are inserted into the fixture's 2, giving 10002. The model
// must report this as a single reset with no per-row inserts.
TEST(ListRows, UpdateBracketTellsTheViewsOnceAndKeepsTheSelection)
{
    auto list = MakeList(2);
    ASSERT_TRUE(list->SetItemState(1, ItemSelected | ItemFocused, ItemSelected | ItemFocused));
    QAbstractItemModel* model = list->itemView()->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(list.get(), &CListViewEx::itemChanged);

    list->BeginUpdate();
    list->InsertItem(0, "new", 1);
    for (int row = 0; row < 9999; ++row)
        list->InsertItem(list->GetItemCount(), QString("new%1").arg(row), 1);
    list->SetItemText(0, 1, "Enable");
    ASSERT_TRUE(list->SetItemState(0, ItemSelected, ItemSelected));
    list->EndUpdate();

    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(model->rowCount(), 10002);
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "Enable");
    // The row selected before is still selected and focused, one row further down.
    EXPECT_EQ(list->GetSelectedRows(), QList<int>({0, 2}));
    EXPECT_EQ(list->GetFocusedItem(), 2);
    QItemSelectionModel* selection = list->itemView()->selectionModel();
    // The selection spans whole rows, so column 1 of row 2 counts as selected as well.
    EXPECT_TRUE(selection->isSelected(model->index(2, 1)));
    EXPECT_TRUE(selection->isSelected(model->index(0, 0)));
    EXPECT_FALSE(selection->isSelected(model->index(1, 0)));
    EXPECT_EQ(selection->currentIndex().row(), 2);
    // The state change within the bracket was reported when it was made, once.
    EXPECT_EQ(Changes(changes), std::vector<Change>({{0, 0u, ItemSelected}}));
    // The reset keeps the column widths the fixture set.
    EXPECT_EQ(qobject_cast<QTableView*>(list->itemView())->columnWidth(1), 80);
}
