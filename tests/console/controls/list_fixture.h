#pragma once
// A shown list with two columns and `rows` rows named "row0", "row1", ...

#include <memory>
#include <tuple>
#include <vector>

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>

#include "console/controls/list_view_ex.h"

namespace ospreon::controls::testing {

inline std::unique_ptr<CListViewEx> MakeList(int rows)
{
    auto list = std::make_unique<CListViewEx>();
    list->InsertColumn(0, "MonitorName", Qt::AlignLeft, 100);
    list->InsertColumn(1, "Status", Qt::AlignRight, 80);
    for (int row = 0; row < rows; ++row) {
        list->InsertItem(row, QString("row%1").arg(row), 0, quintptr(140 + row));
        list->SetItemText(row, 1, QString("status%1").arg(row));
    }
    list->resize(500, 300);
    list->show();
    [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(list.get());
    // A view that gets the focus focuses its first row; start from no state at all.
    list->SetItemState(-1, 0, ItemSelected | ItemFocused);
    return list;
}

// Where a click lands on `row` in the view shown now.
inline QPoint RowPoint(const CListViewEx& list, int row)
{
    QAbstractItemView* view = list.itemView();
    return view->visualRect(view->model()->index(row, 0)).center();
}

// The itemChanged notifications a spy saw: row, old state, new state.
using Change = std::tuple<int, unsigned, unsigned>;
inline std::vector<Change> Changes(QSignalSpy& spy)
{
    std::vector<Change> changes;
    for (const QList<QVariant>& args : spy)
        changes.emplace_back(args[0].toInt(), args[1].toUInt(), args[2].toUInt());
    spy.clear();
    return changes;
}

} // namespace ospreon::controls::testing
