/*
 * Serves the list's rows and columns to Qt views as a flat table, kept in two vectors. Each
 * mutator sends its insert, remove, reset or dataChanged notice only outside a batch. beginBatch
 * and endBatch wrap a whole batch in one model reset; they are counted, so only the outermost pair
 * takes effect. Column 0's decoration comes from the image list chosen with setDecorationImages,
 * combined with the row's state image. The combined icons are cached in m_marked by decoration
 * list, image and state image, and setImages empties that cache.
 */
#include "console/controls/list_view_model.h"

#include <QPainter>
#include <QPixmap>

namespace ospreon::controls {

int ListViewModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !hasRow(index.row()))
        return {};
    const ListRow& r = row(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // A row may hold fewer texts than there are columns; the missing ones show as empty.
        return column < r.texts.size() ? r.texts[column] : QString();
    case Qt::ToolTipRole:
        if (!r.toolTip.isEmpty())
            return r.toolTip;
        return column < r.texts.size() ? r.texts[column] : QString();
    case Qt::AccessibleTextRole:
        // A single blank: the cell says nothing (an empty text would be replaced
        // by the display text).
        if (column < columnCount() && !m_columns[size_t(column)].spoken)
            return QStringLiteral(" ");
        return {};
    case Qt::AccessibleDescriptionRole:
        if (!r.toolTip.isEmpty())
            return r.toolTip;
        // State image n reads text n-1; 0, or a number past the texts, gives nothing.
        if (r.stateImage > 0 && r.stateImage <= m_stateTexts.size())
            return m_stateTexts[r.stateImage - 1];
        return {};
    case Qt::DecorationRole:
        if (column != 0)
            return {};
        return decoration(r);
    case Qt::TextAlignmentRole:
        // Column 0 is always left-aligned, whatever alignment its column has.
        if (column <= 0 || size_t(column) >= m_columns.size())
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(m_columns[size_t(column)].alignment | Qt::AlignVCenter);
    case ImageRole:
        return r.image;
    case StateImageRole:
        return r.stateImage;
    case ItemDataRole:
        return QVariant::fromValue(r.data);
    default:
        return {};
    }
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ListColumn& c = m_columns[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return c.heading;
    case Qt::TextAlignmentRole:
        return int(c.alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags ListViewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// `at` must lie between 0 and the column count; callers clamp it.
void ListViewModel::insertListColumn(int at, ListColumn column)
{
    if (!inBatch())
        beginInsertColumns({}, at, at);
    m_columns.insert(m_columns.begin() + at, std::move(column));
    // Rows keep one text per column once the columns reach them.
    for (ListRow& r : m_rows) {
        // Only rows long enough shift: for a row with texts for columns 0 and 1, an insert at 1
        // moves the old column-1 text to column 2, while an insert at 3 leaves the row unchanged.
        if (at < r.texts.size())
            r.texts.insert(at, QString());
    }
    if (!inBatch())
        endInsertColumns();
}

void ListViewModel::setColumnWidth(int column, int width)
{
    // There is no bounds check here; the caller checks the column.
    m_columns[size_t(column)].width = width;
}

void ListViewModel::insertListRow(int at, ListRow row)
{
    // Every row has at least column 0's text.
    if (row.texts.isEmpty())
        row.texts.append(QString());
    if (!inBatch())
        beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    if (!inBatch())
        endInsertRows();
}

void ListViewModel::removeListRow(int at)
{
    if (!inBatch())
        beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    if (!inBatch())
        endRemoveRows();
}

void ListViewModel::removeAllRows()
{
    if (!inBatch())
        beginResetModel();
    m_rows.clear();
    if (!inBatch())
        endResetModel();
}

void ListViewModel::setText(int row, int column, const QString& text)
{
    QStringList& texts = m_rows[size_t(row)].texts;
    // Pads the row with empty texts up to `column`: setting column 3 on a row with one text
    // appends three.
    while (texts.size() <= column)
        texts.append(QString());
    texts[column] = text;
    cellChanged(row, column, Qt::DisplayRole);
}

void ListViewModel::setImage(int row, int image)
{
    m_rows[size_t(row)].image = image;
    cellChanged(row, 0, Qt::DecorationRole);
}

void ListViewModel::setStateImage(int row, int stateImage)
{
    m_rows[size_t(row)].stateImage = stateImage;
    cellChanged(row, 0, StateImageRole);
    // The decoration combines the image and the state image, so it changes as well.
    cellChanged(row, 0, Qt::DecorationRole);
}

void ListViewModel::setToolTip(int row, const QString& toolTip)
{
    m_rows[size_t(row)].toolTip = toolTip;
    // Covers every column, because an empty tooltip falls back to each cell's own text.
    if (!m_batch)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1),
                         {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void ListViewModel::beginBatch()
{
    // Only the first beginBatch starts the reset; views see nothing until the matching last
    // endBatch.
    if (m_batch++ == 0)
        beginResetModel();
}

void ListViewModel::endBatch()
{
    // An endBatch without a matching beginBatch is ignored.
    if (m_batch > 0 && --m_batch == 0)
        endResetModel();
}

void ListViewModel::setImages(Images which, const QList<QIcon>& images)
{
    m_images[size_t(which)] = images;
    // Cached composites may have been drawn from the old images.
    m_marked.clear();
    if (!inBatch() && !m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

QIcon ListViewModel::image(Images which, int index) const
{
    const QList<QIcon>& list = m_images[size_t(which)];
    // An index out of range, including -1 for "no state image", gives a null icon.
    return index >= 0 && index < list.size() ? list[index] : QIcon();
}

bool ListViewModel::hasImages(Images which) const
{
    return !m_images[size_t(which)].isEmpty();
}

void ListViewModel::setDecorationImages(Images which)
{
    if (m_decoration == which)
        return;
    m_decoration = which;
    if (!inBatch() && !m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

QIcon ListViewModel::decoration(const ListRow& r) const
{
    const QIcon base = image(m_decoration, r.image);
    const QIcon mark = image(Images::State, r.stateImage - 1);
    // In this layout, small decorations keep the state image's square even for rows without a
    // mark, so the images line up.
    const bool beside = m_decoration == Images::Small && hasImages(Images::State);
    // Without a mark and outside that layout, the plain image is returned uncached.
    if (mark.isNull() && !beside)
        return base;
    // For example, small images, image 4 and state image 2 are cached under the key (Small, 4, 2).
    const auto key = std::make_tuple(int(m_decoration), r.image, r.stateImage);
    if (auto found = m_marked.find(key); found != m_marked.end())
        return found->second;
    QIcon marked;
    if (beside) {
        // As the report draws a row: the state image's place at the left, then the image.
        QPixmap pixmap(2 * kSmallSize, kSmallSize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        if (!mark.isNull())
            mark.paint(&painter, QRect(0, 0, kSmallSize, kSmallSize));
        if (!base.isNull())
            base.paint(&painter, QRect(kSmallSize, 0, kSmallSize, kSmallSize));
        painter.end();
        marked.addPixmap(pixmap);
    } else {
        // Large icons: the mark over the icon's lower left.
        QPixmap pixmap(2 * kSmallSize, 2 * kSmallSize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        if (!base.isNull())
            base.paint(&painter, pixmap.rect());
        mark.paint(&painter, QRect(0, kSmallSize, kSmallSize, kSmallSize));
        painter.end();
        marked.addPixmap(pixmap);
    }
    m_marked.emplace(key, marked);
    return marked;
}

void ListViewModel::cellChanged(int row, int column, int role)
{
    // No notice during a batch or for a column past the columns, since no view shows that cell.
    if (inBatch() || size_t(column) >= m_columns.size())
        return;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {role});
}

} // namespace ospreon::controls
