#pragma once
// CListViewEx: the console's owner-drawn list of rows, in report style with
// full-row selection, several rows selectable, selection shown without focus. It
// keeps the list control's model (rows with column texts, an image index, item
// data and a state image; numbered columns with header, width and alignment) and
// offers the list control's operations by row number, so the monitor list's
// algorithms read as they are written. In report mode it is a table (accessible
// with its column headers); the icon, small-icon and list modes show column 0 only.
//
// Rows are painted across the whole width: highlight when selected (and the list
// has the focus or always shows selection), the state image at the left edge,
// then the 16x16 image, then column 0 inset 2 px, further columns inset 6 px on
// both sides with their alignment. A text too wide for its cell is cut to fit with
// "..." (see CutOffText).

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractItemView;
class QFontMetrics;

namespace ospreon::controls {

// List-item state bits as the list control reports them in change notifications.
enum ItemState : unsigned
{
    ItemFocused = 0x1,
    ItemSelected = 0x2,
};

// What a column's text becomes when it does not fit `width` pixels: characters
// are dropped at the end until the rest, "..." and `margin` fit ("..." alone, or
// nothing, when even that does not fit). A text that fits is returned unchanged.
QString CutOffText(const QString& text, int width, int margin, const QFontMetrics& metrics);

class CListViewEx : public QWidget
{
    Q_OBJECT

public:
    enum class ViewMode
    {
        Icon,
        SmallIcon,
        List,
        Report
    };

    explicit CListViewEx(QWidget* parent = nullptr);
    ~CListViewEx() override;

    // Columns. InsertColumn inserts before `column` (at the end when beyond the
    // count) and returns the index, -1 for a negative column or width.
    int InsertColumn(int column, const QString& heading, Qt::Alignment alignment, int width);
    int GetColumnCount() const;
    QString GetColumnHeading(int column) const;
    int GetColumnWidth(int column) const;
    Qt::Alignment GetColumnAlignment(int column) const;
    // A column whose texts screen readers pass over (an activity indicator).
    void SetColumnSpoken(int column, bool spoken);

    // Image lists: images by index. The state list's image 0 is state image 1.
    void SetNormalImages(const QList<QIcon>& images);
    void SetSmallImages(const QList<QIcon>& images);
    void SetStateImages(const QList<QIcon>& images);
    // What a screen reader says of a row with state image n (text n-1).
    void SetStateImageTexts(const QStringList& texts);
    // The accessible name of the rows' view, in every mode.
    void SetListAccessibleName(const QString& name);

    // Rows. Indexes count from 0 in display order; -1 means none.
    int GetItemCount() const;
    // Inserts before `row` (at the end when `row` is the count or beyond); returns
    // the index, -1 for a negative row. Rows show, and can be selected, once the
    // list has a column.
    int InsertItem(int row, const QString& text, int image, quintptr data = 0, int stateImage = 0);
    bool DeleteItem(int row);
    void DeleteAllItems();
    QString GetItemText(int row, int column) const;
    bool SetItemText(int row, int column, const QString& text);
    quintptr GetItemData(int row) const;
    bool SetItemData(int row, quintptr data);
    int GetItemImage(int row) const;
    bool SetItemImage(int row, int image);
    // 0: no state image; n: state image n (image n-1 of the state list).
    int GetItemStateImage(int row) const;
    bool SetItemStateImage(int row, int stateImage);
    // The row's tooltip (also its accessible description); empty: each cell's text.
    bool SetItemToolTip(int row, const QString& toolTip);
    QString GetItemToolTip(int row) const;

    // Many rows at once (a refill): the view is told once, at the end. Between the
    // two, state changes are reported at once and shown from EndUpdate on.
    void BeginUpdate();
    void EndUpdate();

    // Selection and focus.
    unsigned GetItemState(int row) const; // ItemState bits
    // Sets the bits of `mask` to those of `state`: selects, deselects, focuses.
    // Row -1 means every row (the focus can be taken from all, not given to all).
    bool SetItemState(int row, unsigned state, unsigned mask);
    int GetSelectedCount() const;
    // The next selected row after `after` (-1: the first), -1 when none.
    int GetNextSelected(int after = -1) const;
    QList<int> GetSelectedRows() const;
    int GetFocusedItem() const;
    void EnsureVisible(int row);

    ViewMode viewMode() const { return m_mode; }
    void SetViewMode(ViewMode mode);
    void Arrange(); // lays icons out on the grid

    // The widget that shows the rows now (a table in report mode), for focus and
    // tests. Only it holds the rows: the other view is empty, so assistive
    // technology finds one list of them.
    QAbstractItemView* itemView() const;

signals:
    // A row's state changed: its old and new ItemState bits. Emitted for every row
    // whose selection or focus changed, whoever changed it.
    void itemChanged(int row, unsigned oldState, unsigned newState);
    void doubleClicked(int row); // row -1: the click hit no row

private:
    class Private;
    Private* d;
    ViewMode m_mode = ViewMode::Report;
};

} // namespace ospreon::controls
