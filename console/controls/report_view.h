#pragma once
// The report (details) mode of CListViewEx: a table whose rows are painted by the
// list itself, each across the whole width of the view. Selected rows are always
// highlighted; the focused row gets a focus rectangle while the view has the focus.

#include <QTableView>

#include "console/controls/batching_view.h"

namespace ospreon::controls {

class ListViewModel;

class ReportView : public BatchingView<QTableView>
{
public:
    ReportView(ListViewModel& model, QWidget* parent = nullptr);

    // Column widths as the model has them (after a reset the header forgets them).
    void applyColumnWidths();

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    QRect wholeRow(int row) const;
    void paintRow(QPainter& painter, int row);

    ListViewModel& m_model;
};

} // namespace ospreon::controls
