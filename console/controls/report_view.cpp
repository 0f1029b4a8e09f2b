/*
 * Paints the details mode itself rather than per cell: paintEvent finds the rows under the damaged
 * area, and paintRow fills each across the viewport's full width with the base or highlight
 * colour, draws each visible column's text clipped to its cell, puts the state image and the small
 * image before column 0's text, and adds a focus rectangle on the current row. Focus changes,
 * moves of the current index and selection changes each repaint whole rows, so the highlight and
 * the rectangle follow. Rows share one fixed height, and applyColumnWidths copies column widths
 * from the model.
 */
#include "console/controls/report_view.h"

#include <algorithm>

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "console/controls/list_view_ex.h"
#include "console/controls/list_view_model.h"

namespace ospreon::controls {

namespace {

// Both image slots in column 0 are this wide, and the row height is at least this plus 2.
constexpr int ImageSize = 16;
constexpr int FirstInset = 2; // column 0's text, each side
constexpr int OtherInset = 6; // further columns' texts, each side

// The image with the highlight colour laid over its opaque pixels.
QPixmap Tinted(QPixmap pixmap, QColor highlight)
{
    QPainter painter(&pixmap);
    // SourceAtop paints the fill only where the pixmap already has alpha, so transparent corners
    // stay clear; at alpha 128 the image still shows through the highlight.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    highlight.setAlpha(128);
    painter.fillRect(pixmap.rect(), highlight);
    return pixmap;
}

Qt::Alignment Horizontal(Qt::Alignment alignment)
{
    // Only the horizontal part is kept, and the caller adds AlignVCenter; right wins over centre,
    // and anything else, justified included, falls to left. Example: AlignRight | AlignBottom
    // gives AlignRight.
    if (alignment & Qt::AlignRight)
        return Qt::AlignRight;
    if (alignment & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

} // namespace

ReportView::ReportView(ListViewModel& model, QWidget* parent)
    : BatchingView<QTableView>(parent), m_model(model)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);

    // The height comes from the font or the image, whichever is taller, plus 2: a 13-pixel font
    // gives 18, a 20-pixel font gives 22.
    const int rowHeight = std::max(fontMetrics().height(), ImageSize) + 2;
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsMovable(false);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // A minimum of zero lets a model width of 0 narrow a column to nothing.
    columns->setMinimumSectionSize(0);
}

void ReportView::applyColumnWidths()
{
    for (int column = 0; column < m_model.columnCount(); ++column)
        setColumnWidth(column, m_model.column(column).width);
}

QRect ReportView::wholeRow(int row) const
{
    // The rectangle spans the viewport's width, not the columns', so a row's fill and focus
    // rectangle reach past the last column.
    return QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

void ReportView::paintEvent(QPaintEvent* e)
{
    // Inside a batch the rows have changed under the view; the reset at its end
    // repaints.
    if (m_model.inBatch() || m_model.rowCount() == 0 || m_model.columnCount() == 0)
        return;
    // rowAt gives -1 when the damaged area starts below the last row, so there is nothing to
    // paint; a bottom edge past the rows paints through to the last row.
    const int first = rowAt(e->rect().top());
    if (first < 0)
        return;
    int last = rowAt(e->rect().bottom());
    if (last < 0)
        last = m_model.rowCount() - 1;

    QPainter painter(viewport());
    painter.setClipRegion(e->region());
    for (int row = first; row <= last && m_model.hasRow(row); ++row)
        paintRow(painter, row);
}

void ReportView::paintRow(QPainter& painter, int row)
{
    const ListRow& item = m_model.row(row);
    const QRect rowRect = wholeRow(row);
    const QPalette& colours = palette();
    // Selection is shown whether or not the list has the focus.
    const bool highlighted =
        selectionModel() && selectionModel()->isSelected(m_model.index(row, 0));
    // The Active group's colours are used, so selected rows look the same while the window is
    // inactive.
    const QColor highlight = colours.color(QPalette::Active, QPalette::Highlight);
    painter.fillRect(rowRect, highlighted ? highlight : colours.color(QPalette::Base));
    painter.setPen(highlighted ? colours.color(QPalette::Active, QPalette::HighlightedText)
                               : colours.color(QPalette::Text));

    const QFontMetrics metrics = fontMetrics();
    for (int column = 0; column < m_model.columnCount(); ++column) {
        if (isColumnHidden(column))
            continue;
        const QRect cell(columnViewportPosition(column), rowRect.top(), columnWidth(column),
                         rowRect.height());
        // Cells scrolled wholly outside the row's span are skipped.
        if (cell.right() < 0 || cell.left() > rowRect.right())
            continue;
        // A row with fewer texts than columns paints empty cells for the rest.
        const QString text = column < item.texts.size() ? item.texts[column] : QString();
        painter.save();
        // Clipping to the cell keeps a long text or an image from spilling into the next column;
        // save and restore drop the clip before the next cell.
        painter.setClipRect(cell, Qt::IntersectClip);
        if (column > 0) {
            // Further columns get 6 pixels of inset on each side and the column's own alignment;
            // CutOffText is passed the whole cell width and both insets together.
            painter.drawText(cell.adjusted(OtherInset, 0, -OtherInset, 0),
                             Horizontal(m_model.column(column).alignment) | Qt::AlignVCenter |
                                 Qt::TextSingleLine,
                             CutOffText(text, cell.width(), 2 * OtherInset, metrics));
            painter.restore();
            continue;
        }
        QRect label = cell;
        const int imageTop = cell.top() + (cell.height() - ImageSize) / 2;
        // Column 0 keeps a slot for the state image whenever the model has state images, even for
        // a row with state image 0, whose index -1 gives a null icon, so every row's text starts
        // at the same place. Example: a cell at x 0 with both lists puts the small image at 16 and
        // the text at 34.
        if (m_model.hasImages(ListViewModel::Images::State)) {
            // State image n is drawn from list entry n-1.
            const QIcon state = m_model.image(ListViewModel::Images::State, item.stateImage - 1);
            if (!state.isNull())
                state.paint(&painter, QRect(label.left(), imageTop, ImageSize, ImageSize));
            label.setLeft(label.left() + ImageSize);
        }
        if (m_model.hasImages(ListViewModel::Images::Small)) {
            const QIcon image = m_model.image(ListViewModel::Images::Small, item.image);
            if (!image.isNull()) {
                QPixmap pixmap = image.pixmap(QSize(ImageSize, ImageSize), devicePixelRatioF());
                // A selected row's small image is tinted with the same highlight as its fill.
                if (highlighted)
                    pixmap = Tinted(pixmap, highlight);
                painter.drawPixmap(QRect(label.left(), imageTop, ImageSize, ImageSize), pixmap);
            }
            label.setLeft(label.left() + ImageSize);
        }
        painter.drawText(label.adjusted(FirstInset, 0, -FirstInset, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         CutOffText(text, label.width(), 2 * FirstInset, metrics));
        painter.restore();
    }

    const QModelIndex current = currentIndex();
    // The focus rectangle covers the whole row and appears only while the view has the focus; its
    // background colour matches the fill just drawn.
    if (hasFocus() && current.isValid() && current.row() == row) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rowRect;
        focus.backgroundColor = highlighted ? highlight : colours.color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void ReportView::focusInEvent(QFocusEvent* e)
{
    BatchingView<QTableView>::focusInEvent(e);
    // The focus rectangle depends on hasFocus, so the whole viewport repaints when the focus
    // comes.
    viewport()->update();
}

void ReportView::focusOutEvent(QFocusEvent* e)
{
    BatchingView<QTableView>::focusOutEvent(e);
    // The viewport repaints so the focus rectangle drawn while focused goes away.
    viewport()->update();
}

void ReportView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    BatchingView<QTableView>::currentChanged(current, previous);
    // The new and the old current rows both repaint at full width, so the rectangle moves without
    // leaving a trace.
    for (const QModelIndex& index : {current, previous}) {
        if (index.isValid())
            viewport()->update(wholeRow(index.row()));
    }
}

QRegion ReportView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int width = viewport()->width();
    // Each selection range becomes a full-width band from its top row to the bottom of its last
    // row, matching how paintRow fills rows; invalid ranges add nothing.
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid())
            continue;
        const int top = rowViewportPosition(range.top());
        const int bottom = rowViewportPosition(range.bottom()) + rowHeight(range.bottom());
        region += QRect(0, top, width, bottom - top);
    }
    return region;
}

} // namespace ospreon::controls
