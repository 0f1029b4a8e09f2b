/*
 * Backs the list control with one ListViewModel and one QItemSelectionModel, which are shared by
 * whichever of two views is current: a ReportView table in report mode, or a
 * BatchingView<QListView> in the icon, small-icon and list modes. Only the view that is shown
 * holds the model and the shared selection, and SetViewMode moves them across. A SelectionTracker,
 * fed by both views, turns selection changes into itemChanged signals. Between BeginUpdate and
 * EndUpdate the model holds back its notices and state changes go straight through the tracker.
 * EndUpdate then reapplies the column widths, rebuilds the selection from the rows' bits and runs
 * any deferred EnsureVisible.
 */
#include "console/controls/list_view_ex.h"

#include <algorithm>
#include <utility>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QStackedLayout>

#include "console/controls/batching_view.h"
#include "console/controls/list_view_model.h"
#include "console/controls/report_view.h"
#include "console/controls/selection_tracker.h"

namespace ospreon::controls {

namespace {

// The only bits SetItemState acts on; any other bits in `mask` are dropped.
constexpr unsigned StateBits = ItemSelected | ItemFocused;

// Gives `view` the model and the shared selection model. setModel gives the view a fresh selection
// model, which is then replaced and deleted. The one the view had before is also deleted, unless
// it is the shared one that Private owns. A view that already shows the model is left as it is, so
// a second call changes nothing.
void ShareSelection(QAbstractItemView& view, ListViewModel& model, QItemSelectionModel& selection)
{
    if (view.model() == &model)
        return;
    QItemSelectionModel* previous = view.selectionModel();
    view.setModel(&model);
    QItemSelectionModel* own = view.selectionModel();
    view.setSelectionModel(&selection);
    delete own;
    if (previous != &selection)
        delete previous;
}

// The view that does not show the rows holds none of them.
void Unshare(QAbstractItemView& view, QItemSelectionModel& selection)
{
    // Only a view that holds the shared selection is detached; calling this on the other view does
    // nothing.
    if (view.selectionModel() != &selection)
        return;
    view.setModel(nullptr); // makes a selection model of its own for the empty model
}

} // namespace

// Owns the model, the selection model over it and the tracker. Both views point at all three,
// which is why CListViewEx's destructor deletes the views before deleting this.
class CListViewEx::Private
{
public:
    explicit Private(CListViewEx& q)
        : selection(&model),
          tracker(model, selection, [&q](int row, unsigned oldState, unsigned newState) {
              emit q.itemChanged(row, oldState, newState);
          })
    {}

    void setStateInBatch(int row, unsigned state, unsigned mask);
    void restoreSelection();
    void applyColumnWidths();

    // Must stay declared before `selection` and `tracker`: the initialiser list builds both over
    // it, so reordering the members would hand them a model that is not yet built.
    ListViewModel model;
    QItemSelectionModel selection;
    SelectionTracker tracker;
    ReportView* report = nullptr;
    BatchingView<QListView>* items = nullptr;
    QStackedLayout* stack = nullptr;
    // Set while the widget resizes header sections itself, so that the sectionResized handler does
    // not store those widths back into the model.
    bool applyingWidths = false;
    // The row of an EnsureVisible asked for during a batch; -1 when none is waiting.
    int pendingVisible = -1;
};

// Inside a batch the selection model holds the rows as they were before it, so the
// rows' own bits are changed and reported; the selection model takes them over
// when the batch ends.
void CListViewEx::Private::setStateInBatch(int row, unsigned state, unsigned mask)
{
    // Row -1 spans every row: with 5 rows, first is 0 and last is 4.
    const int first = row < 0 ? 0 : row;
    const int last = row < 0 ? model.rowCount() - 1 : row;
    // Giving one row the focus first takes it from every other focused row, and each of those is
    // reported as its own change.
    if ((mask & state & ItemFocused) && row >= 0) {
        for (int other = 0; other < model.rowCount(); ++other) {
            const unsigned old = model.row(other).state;
            if (other != row && (old & ItemFocused))
                tracker.report(other, old, old & ~ItemFocused);
        }
    } else if (row < 0) {
        // Only one row has the focus; it cannot be given to all.
        mask &= ~(state & ItemFocused);
    }
    // Each row in range keeps its bits outside `mask` and takes the bits inside it from `state`:
    // old 0x3, mask 0x2, state 0 gives 0x1.
    for (int r = first; r <= last; ++r) {
        const unsigned old = model.row(r).state;
        tracker.report(r, old, (old & ~mask) | (state & mask));
    }
}

// Rebuilds the shared selection model from the rows' bits. Each run of consecutive selected rows
// becomes one range across all columns, so rows 1, 2, 3 and 5 selected give two ranges. The last
// focused row found becomes current. The replay runs with the tracker silenced.
void CListViewEx::Private::restoreSelection()
{
    SelectionTracker::Silence silence(tracker);
    QItemSelection selected;
    int focused = -1;
    const int rows = model.rowCount();
    // Clamped so that a list without columns names column 0 rather than -1.
    const int lastColumn = std::max(model.columnCount() - 1, 0);
    for (int row = 0; row < rows; ++row) {
        const unsigned state = model.row(row).state;
        if (state & ItemFocused)
            focused = row;
        if (!(state & ItemSelected))
            continue;
        int end = row;
        while (end + 1 < rows && (model.row(end + 1).state & ItemSelected)) {
            ++end;
            if (model.row(end).state & ItemFocused)
                focused = end;
        }
        selected.select(model.index(row, 0), model.index(end, lastColumn));
        row = end;
    }
    // ClearAndSelect drops any leftover selection, so the selection model matches the rows' bits
    // exactly.
    selection.select(selected, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index without touching the selection that was just set.
    selection.setCurrentIndex(focused < 0 ? QModelIndex() : model.index(focused, 0),
                              QItemSelectionModel::NoUpdate);
}

void CListViewEx::Private::applyColumnWidths()
{
    // Guards the report's own width writes, so the sectionResized handler does not echo them back
    // into the model.
    applyingWidths = true;
    report->applyColumnWidths();
    applyingWidths = false;
}

CListViewEx::CListViewEx(QWidget* parent) : QWidget(parent), d(new Private(*this))
{
    d->report = new ReportView(d->model, this);
    d->items = new BatchingView<QListView>(this);
    // Several rows can be selected, always whole rows at a time, and no cell can be edited in
    // place.
    d->items->setSelectionMode(QAbstractItemView::ExtendedSelection);
    d->items->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->items->setUniformItemSizes(true);
    ShareSelection(*d->report, d->model, d->selection);
    d->report->setTracker(&d->tracker);
    d->items->setTracker(&d->tracker);
    d->report->setDoubleClickHandler([this](int row) { emit doubleClicked(row); });
    d->items->setDoubleClickHandler([this](int row) { emit doubleClicked(row); });

    // Stores a width the user drags into the model, but only for existing columns, outside a
    // batch, and not while the widget sets widths itself.
    connect(d->report->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (!d->applyingWidths && !d->model.inBatch() && column < GetColumnCount())
                    d->model.setColumnWidth(column, width);
            });

    d->stack = new QStackedLayout(this);
    d->stack->setContentsMargins(0, 0, 0, 0);
    d->stack->addWidget(d->report);
    d->stack->addWidget(d->items);
    // Although m_mode already says Report, this call raises the report in the stack and makes it
    // the focus proxy.
    SetViewMode(ViewMode::Report);
}

CListViewEx::~CListViewEx()
{
    // The views use the model and the tracker until they go.
    delete d->report;
    delete d->items;
    delete d;
}

int CListViewEx::InsertColumn(int column, const QString& heading, Qt::Alignment alignment,
                              int width)
{
    if (column < 0 || width < 0)
        return -1;
    // A column past the end is appended: with 3 columns, InsertColumn(9, ...) returns 3.
    column = std::min(column, GetColumnCount());
    // Inserting into the model can resize header sections; the guard keeps those sizes out of the
    // model.
    d->applyingWidths = true;
    d->model.insertListColumn(column, {heading, width, alignment});
    d->applyingWidths = false;
    // Inside a batch, EndUpdate reapplies the widths and the selection later.
    if (d->model.inBatch())
        return column;
    d->applyColumnWidths();
    // A selection covers the columns it was made over; it takes in the new one.
    if (GetSelectedCount() > 0)
        d->restoreSelection();
    return column;
}

void CListViewEx::SetColumnSpoken(int column, bool spoken)
{
    if (column >= 0 && column < GetColumnCount())
        d->model.setColumnSpoken(column, spoken);
}

void CListViewEx::SetStateImageTexts(const QStringList& texts)
{
    d->model.setStateTexts(texts);
}

void CListViewEx::SetListAccessibleName(const QString& name)
{
    d->report->setAccessibleName(name);
    d->items->setAccessibleName(name);
}

int CListViewEx::GetColumnCount() const
{
    return d->model.columnCount();
}

QString CListViewEx::GetColumnHeading(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return {};
    return d->model.column(column).heading;
}

int CListViewEx::GetColumnWidth(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return 0;
    return d->model.column(column).width;
}

Qt::Alignment CListViewEx::GetColumnAlignment(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return Qt::AlignLeft;
    return d->model.column(column).alignment;
}

void CListViewEx::SetNormalImages(const QList<QIcon>& images)
{
    d->model.setImages(ListViewModel::Images::Normal, images);
}

void CListViewEx::SetSmallImages(const QList<QIcon>& images)
{
    d->model.setImages(ListViewModel::Images::Small, images);
    d->report->viewport()->update();
}

void CListViewEx::SetStateImages(const QList<QIcon>& images)
{
    d->model.setImages(ListViewModel::Images::State, images);
    d->report->viewport()->update();
}

int CListViewEx::GetItemCount() const
{
    return d->model.rowCount();
}

int CListViewEx::InsertItem(int row, const QString& text, int image, quintptr data, int stateImage)
{
    if (row < 0 || stateImage < 0)
        return -1;
    // A row past the end is appended: with 4 rows, InsertItem(100, ...) returns 4.
    row = std::min(row, GetItemCount());
    ListRow item;
    item.texts.append(text);
    item.image = image;
    item.data = data;
    item.stateImage = stateImage;
    d->model.insertListRow(row, std::move(item));
    return row;
}

bool CListViewEx::DeleteItem(int row)
{
    if (!d->model.hasRow(row))
        return false;
    // Read before removal, because the row is gone afterwards.
    const bool focused = d->model.row(row).state & ItemFocused;
    // Removing the row can change the selection model; this holds the tracker silenced while that
    // happens.
    SelectionTracker::Silence silence(d->tracker);
    d->model.removeListRow(row);
    // The focus does not move to a neighbour: that row was not chosen.
    if (focused && !d->model.inBatch())
        d->selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return true;
}

void CListViewEx::DeleteAllItems()
{
    SelectionTracker::Silence silence(d->tracker);
    // A reset puts the header's sections back to their default width.
    d->applyingWidths = true;
    d->model.removeAllRows();
    d->applyingWidths = false;
    // Outside a batch the stored widths are put back at once; inside one, EndUpdate does it.
    if (!d->model.inBatch())
        d->applyColumnWidths();
}

QString CListViewEx::GetItemText(int row, int column) const
{
    if (!d->model.hasRow(row) || column < 0)
        return {};
    const QStringList& texts = d->model.row(row).texts;
    // A row keeps only as many texts as were set, so a column past them reads as empty.
    return column < texts.size() ? texts[column] : QString();
}

bool CListViewEx::SetItemText(int row, int column, const QString& text)
{
    // A list with no columns still accepts a text for column 0, the one InsertItem gives.
    if (!d->model.hasRow(row) || column < 0 || column >= std::max(GetColumnCount(), 1))
        return false;
    d->model.setText(row, column, text);
    return true;
}

quintptr CListViewEx::GetItemData(int row) const
{
    return d->model.hasRow(row) ? d->model.row(row).data : 0;
}

bool CListViewEx::SetItemData(int row, quintptr data)
{
    if (!d->model.hasRow(row))
        return false;
    d->model.setRowData(row, data);
    return true;
}

int CListViewEx::GetItemImage(int row) const
{
    return d->model.hasRow(row) ? d->model.row(row).image : -1;
}

bool CListViewEx::SetItemImage(int row, int image)
{
    if (!d->model.hasRow(row))
        return false;
    d->model.setImage(row, image);
    return true;
}

int CListViewEx::GetItemStateImage(int row) const
{
    return d->model.hasRow(row) ? d->model.row(row).stateImage : 0;
}

bool CListViewEx::SetItemStateImage(int row, int stateImage)
{
    if (!d->model.hasRow(row) || stateImage < 0)
        return false;
    d->model.setStateImage(row, stateImage);
    return true;
}

bool CListViewEx::SetItemToolTip(int row, const QString& toolTip)
{
    if (!d->model.hasRow(row))
        return false;
    d->model.setToolTip(row, toolTip);
    return true;
}

QString CListViewEx::GetItemToolTip(int row) const
{
    return d->model.hasRow(row) ? d->model.row(row).toolTip : QString();
}

void CListViewEx::BeginUpdate()
{
    d->model.beginBatch();
}

void CListViewEx::EndUpdate()
{
    // An EndUpdate with no open batch does nothing.
    if (!d->model.inBatch())
        return;
    d->applyingWidths = true;
    d->model.endBatch();
    d->applyingWidths = false;
    // Nested BeginUpdate calls need as many EndUpdate calls; only the one that closes the
    // outermost batch refreshes the widths, the selection and the scroll position.
    if (d->model.inBatch())
        return;
    d->applyColumnWidths();
    d->restoreSelection();
    if (d->pendingVisible >= 0)
        EnsureVisible(std::exchange(d->pendingVisible, -1));
}

unsigned CListViewEx::GetItemState(int row) const
{
    return d->model.hasRow(row) ? d->model.row(row).state : 0;
}

bool CListViewEx::SetItemState(int row, unsigned state, unsigned mask)
{
    // -1 is accepted and means all rows; with no columns nothing can be selected.
    if ((row != -1 && !d->model.hasRow(row)) || GetColumnCount() == 0)
        return false;
    mask &= StateBits;
    if (d->model.inBatch()) {
        d->setStateInBatch(row, state, mask);
        return true;
    }
    // Outside a batch, changes go through the shared selection model under one tracker batch, so
    // each affected row is reported once.
    SelectionTracker::Batch batch(d->tracker);
    const int rows = GetItemCount();
    // Setting the selection on row -1 selects or deselects every row as a single range; the Rows
    // flag widens the range over each row's columns.
    if ((mask & ItemSelected) && rows > 0) {
        const QItemSelection range(d->model.index(row < 0 ? 0 : row, 0),
                                   d->model.index(row < 0 ? rows - 1 : row, 0));
        d->selection.select(range, ((state & ItemSelected) ? QItemSelectionModel::Select
                                                           : QItemSelectionModel::Deselect) |
                                       QItemSelectionModel::Rows);
    }
    if (mask & ItemFocused) {
        const QModelIndex current = d->selection.currentIndex();
        // Focus is only given to a real row. Taking focus clears the current index only when it is
        // on this row or the row is -1.
        if ((state & ItemFocused) && row >= 0)
            d->selection.setCurrentIndex(d->model.index(row, 0), QItemSelectionModel::NoUpdate);
        else if (!(state & ItemFocused) && current.isValid() && (row < 0 || current.row() == row))
            d->selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    return true;
}

int CListViewEx::GetSelectedCount() const
{
    // Counted from the rows' bits, which during a batch are ahead of the selection model.
    int count = 0;
    for (int row = 0; row < GetItemCount(); ++row)
        count += (d->model.row(row).state & ItemSelected) ? 1 : 0;
    return count;
}

int CListViewEx::GetNextSelected(int after) const
{
    for (int row = std::max(after + 1, 0); row < GetItemCount(); ++row) {
        if (d->model.row(row).state & ItemSelected)
            return row;
    }
    return -1;
}

QList<int> CListViewEx::GetSelectedRows() const
{
    QList<int> rows;
    // Walks GetNextSelected from -1, so the rows come out in ascending order.
    for (int row = GetNextSelected(); row >= 0; row = GetNextSelected(row))
        rows.append(row);
    return rows;
}

int CListViewEx::GetFocusedItem() const
{
    for (int row = 0; row < GetItemCount(); ++row) {
        if (d->model.row(row).state & ItemFocused)
            return row;
    }
    return -1;
}

void CListViewEx::EnsureVisible(int row)
{
    if (!d->model.hasRow(row))
        return;
    if (d->model.inBatch()) {
        // Only the last request made during a batch survives until EndUpdate.
        d->pendingVisible = row;
        return;
    }
    itemView()->scrollTo(d->model.index(row, 0));
}

void CListViewEx::SetViewMode(ViewMode mode)
{
    // Read before m_mode changes, so it refers to the view being left.
    const bool hadFocus = itemView()->hasFocus();
    m_mode = mode;
    QListView* items = d->items;
    constexpr int small = ListViewModel::kSmallSize;
    // With state images, small decorations are two squares wide, matching how
    // ListViewModel::decoration draws them beside each other.
    const QSize smallDecoration(
        d->model.hasImages(ListViewModel::Images::State) ? 2 * small : small, small);
    switch (mode) {
    case ViewMode::Report:
        d->model.setDecorationImages(ListViewModel::Images::Small);
        break;
    case ViewMode::Icon:
        d->model.setDecorationImages(ListViewModel::Images::Normal);
        items->setViewMode(QListView::IconMode);
        items->setIconSize(QSize(32, 32));
        break;
    case ViewMode::SmallIcon:
        d->model.setDecorationImages(ListViewModel::Images::Small);
        items->setViewMode(QListView::ListMode);
        items->setIconSize(smallDecoration);
        items->setFlow(QListView::LeftToRight);
        break;
    case ViewMode::List:
        d->model.setDecorationImages(ListViewModel::Images::Small);
        items->setViewMode(QListView::ListMode);
        items->setIconSize(smallDecoration);
        items->setFlow(QListView::TopToBottom);
        break;
    }
    if (mode != ViewMode::Report) {
        items->setMovement(QListView::Static);
        items->setWrapping(true);
        items->setResizeMode(QListView::Adjust);
    }
    if (mode == ViewMode::Report) {
        // The old view is unshared before the new one is shared, so the selection is held by only
        // one view at a time.
        Unshare(*d->items, d->selection);
        ShareSelection(*d->report, d->model, d->selection);
        d->applyColumnWidths();
    } else {
        Unshare(*d->report, d->selection);
        ShareSelection(*d->items, d->model, d->selection);
    }
    // The shown view also becomes the focus proxy, and it takes the focus when the old view had
    // it.
    d->stack->setCurrentWidget(itemView());
    setFocusProxy(itemView());
    if (hadFocus)
        itemView()->setFocus();
}

void CListViewEx::Arrange()
{
    // Only the icon and small-icon modes are laid out again; the list and report modes are left
    // alone.
    if (m_mode == ViewMode::Icon || m_mode == ViewMode::SmallIcon)
        d->items->doItemsLayout();
}

QAbstractItemView* CListViewEx::itemView() const
{
    if (m_mode == ViewMode::Report)
        return d->report;
    return d->items;
}

} // namespace ospreon::controls
