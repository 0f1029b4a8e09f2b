/*
 * Checks the report mode as assistive technology sees it, as a table with row and column counts,
 * column headings and cell text. Also checks how it paints: the selection highlight reaches past
 * the last column, and the state image sits left of the row image, blended into the highlight on a
 * selected row.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

#include "tests/console/controls/list_fixture.h"

using namespace ospreon::controls;
using namespace ospreon::controls::testing;

TEST(ListReport, IsReadableAsATableWithColumnHeaders)
{
    auto list = MakeList(2);
    list->SetItemText(1, 1, "Enable");
    // The interface is looked up on the inner item view, not on the CListViewEx wrapper.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list->itemView());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 2);
    EXPECT_EQ(cells->columnCount(), 2);
    EXPECT_EQ(cells->columnDescription(0), "MonitorName");
    EXPECT_EQ(cells->columnDescription(1), "Status");
    QAccessibleInterface* cell = cells->cellAt(1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "Enable");

    // The header cells are children of the table with the column's heading.
    QStringList headers;
    // Header cells are found among the table's children by role, because their positions among the
    // children are not fixed.
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface* child = table->child(i);
        if (child && child->role() == QAccessible::ColumnHeader)
            headers << child->text(QAccessible::Name);
    }
    EXPECT_EQ(headers, QStringList({"MonitorName", "Status"}));
}

TEST(ListReport, PaintsSelectedRowsAcrossTheWholeWidth)
{
    auto list = MakeList(3);
    QPixmap mark(16, 16);
    mark.fill(Qt::red);
    list->SetStateImages({QIcon(mark)});
    QPixmap type(16, 16);
    type.fill(Qt::blue);
    list->SetSmallImages({QIcon(type)});
    list->SetItemStateImage(2, 1);
    list->SetItemState(1, ItemSelected, ItemSelected);

    auto* table = qobject_cast<QTableView*>(list->itemView());
    ASSERT_NE(table, nullptr);
    QWidget* viewport = table->viewport();
    // The rightmost sampled pixel must lie beyond both columns, or the full-width check would only
    // test a cell.
    ASSERT_GT(viewport->width(), table->columnWidth(0) + table->columnWidth(1) + 20)
        << "the columns must end before the view does";
    const QImage image = list->grab().toImage();
    // Samples the vertical middle of a row, mapping viewport coordinates into the grabbed image of
    // the whole list.
    const auto pixel = [&](int x, int row) {
        const int y = table->rowViewportPosition(row) + table->rowHeight(row) / 2;
        return image.pixelColor(viewport->mapTo(list.get(), QPoint(x, y))).rgb();
    };
    const QPalette& colours = table->palette();
    const QRgb highlight = colours.color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb base = colours.color(QPalette::Base).rgb();
    const int right = viewport->width() - 2;

    // Row 1 is selected, so even the empty area right of the columns shows the highlight, while
    // unselected row 0 shows the base colour.
    EXPECT_EQ(pixel(right, 1), highlight);
    EXPECT_EQ(pixel(right, 0), base);
    // The state image at the left edge, then the row's image; highlighted rows show
    // it blended with the highlight colour.
    EXPECT_EQ(pixel(8, 2), QColor(Qt::red).rgb());
    // The state image takes the first 16 pixels, so x = 24 is the middle of the row's own 16-pixel
    // image.
    EXPECT_EQ(pixel(16 + 8, 2), QColor(Qt::blue).rgb());
    EXPECT_EQ(pixel(8, 0), base) << "no state image: the row's background";
    // On selected row 1 the image pixel is neither pure blue nor pure highlight, so it was
    // blended.
    EXPECT_NE(pixel(16 + 8, 1), QColor(Qt::blue).rgb());
    EXPECT_NE(pixel(16 + 8, 1), highlight);
}
