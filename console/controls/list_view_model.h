#pragma once
// The rows and columns behind CListViewEx as a table model: column texts, image
// index, item data, state image and the reported selection bits of each row;
// heading, width and alignment of each column. Views read it through the usual
// roles (display text, image, alignment, headers), so assistive technology can
// read the list as a table.

#include <array>
#include <map>
#include <tuple>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QStringList>

namespace ospreon::controls {

struct ListRow
{
    QStringList texts; // one per column; a row has at least column 0
    int image = -1;
    quintptr data = 0;
    int stateImage = 0; // 0: none; n: state image n
    unsigned state = 0; // ItemState bits as last reported
    QString toolTip;    // the row's tooltip and accessible description; empty: each cell's text
};

struct ListColumn
{
    QString heading;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool spoken = true; // false: screen readers pass its texts over (a moving indicator)
};

class ListViewModel : public QAbstractTableModel
{
public:
    static constexpr int kSmallSize = 16;
    enum class Images
    {
        Normal,
        Small,
        State
    };
    enum Role
    {
        ImageRole = Qt::UserRole + 1,
        StateImageRole,
        ItemDataRole,
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool hasRow(int row) const { return row >= 0 && row < int(m_rows.size()); }
    const ListRow& row(int row) const { return m_rows[size_t(row)]; }
    const ListColumn& column(int column) const { return m_columns[size_t(column)]; }

    // Inserts at `at`, which must be within 0..count.
    void insertListColumn(int at, ListColumn column);
    void setColumnWidth(int column, int width);
    void setColumnSpoken(int column, bool spoken) { m_columns[size_t(column)].spoken = spoken; }
    void insertListRow(int at, ListRow row);
    void removeListRow(int at);
    void removeAllRows();
    void setText(int row, int column, const QString& text);
    void setRowData(int row, quintptr data) { m_rows[size_t(row)].data = data; }
    void setImage(int row, int image);
    void setStateImage(int row, int stateImage);
    void setToolTip(int row, const QString& toolTip);
    // The reported bits; no view depends on them, so no notification.
    void setState(int row, unsigned state) { m_rows[size_t(row)].state = state; }

    // Within a batch the model changes without telling the views, and tells them
    // once (a reset) when the outermost batch ends.
    void beginBatch();
    void endBatch();
    bool inBatch() const { return m_batch > 0; }

    void setImages(Images which, const QList<QIcon>& images);
    // The image `index` of a list, null when there is none.
    QIcon image(Images which, int index) const;
    bool hasImages(Images which) const;
    // Column 0's decoration comes from the normal images (large icons) or the small.
    // The icon and list modes show the state image too: the small decoration is the
    // state image's place beside the image (kSmallSize x 2 wide, while there are
    // state images), the large one has it over its lower left.
    void setDecorationImages(Images which);
    // What a screen reader says of state image n (text n-1): the row's description
    // when it has no tooltip.
    void setStateTexts(const QStringList& texts) { m_stateTexts = texts; }

private:
    void cellChanged(int row, int column, int role);

    std::vector<ListRow> m_rows;
    std::vector<ListColumn> m_columns;
    QIcon decoration(const ListRow& r) const;

    std::array<QList<QIcon>, 3> m_images; // by Images
    QStringList m_stateTexts;
    // Decorations with a state image drawn over, by (images, image, state image).
    mutable std::map<std::tuple<int, int, int>, QIcon> m_marked;
    Images m_decoration = Images::Small;
    int m_batch = 0;
};

} // namespace ospreon::controls
