/*
 * Keeps each row's reported bits in the model in step with the selection model and tells the
 * receiver of every change. Both signals collect the rows they touch into m_dirty; flush runs at
 * once outside a Batch, and inside one it runs when the outermost Batch is destroyed. flush
 * compares each row's stored bits with actualState and notifies only rows that differ, while a
 * Silence drops the signals entirely.
 */
#include "console/controls/selection_tracker.h"

#include <algorithm>

#include <QItemSelectionModel>

#include "console/controls/list_view_ex.h"
#include "console/controls/list_view_model.h"

namespace ospreon::controls {

SelectionTracker::SelectionTracker(ListViewModel& model, QItemSelectionModel& selection,
                                   Notify notify)
    : m_model(model), m_selection(selection), m_notify(std::move(notify))
{
    // The selection model is the connections' context, so they end when it is destroyed.
    QObject::connect(&selection, &QItemSelectionModel::selectionChanged, &selection,
                     [this](const QItemSelection& selected, const QItemSelection& deselected) {
                         selectionChanged(selected, deselected);
                     });
    QObject::connect(&selection, &QItemSelectionModel::currentChanged, &selection,
                     [this](const QModelIndex& current, const QModelIndex& previous) {
                         currentChanged(current, previous);
                     });
}

SelectionTracker::Batch::~Batch()
{
    // Only the outermost batch flushes; inner ones just count down.
    if (--m_tracker.m_batch == 0)
        m_tracker.flush();
}

unsigned SelectionTracker::actualState(int row) const
{
    unsigned state = 0;
    const QModelIndex cell = m_model.index(row, 0);
    // Rows are selected whole, so column 0 stands for the row; the focused bit goes to the current
    // index's row, whatever its column.
    if (m_selection.isSelected(cell))
        state |= ItemSelected;
    const QModelIndex current = m_selection.currentIndex();
    if (current.isValid() && current.row() == row)
        state |= ItemFocused;
    return state;
}

void SelectionTracker::report(int row, unsigned oldState, unsigned newState)
{
    if (oldState == newState)
        return;
    // The model's bits change before the receiver hears, so a receiver reading the model sees the
    // new state.
    m_model.setState(row, newState);
    m_notify(row, oldState, newState);
}

void SelectionTracker::selectionChanged(const QItemSelection& selected,
                                        const QItemSelection& deselected)
{
    // Under a silence neither m_dirty nor the model's bits change.
    if (m_silent > 0)
        return;
    for (const QItemSelection* ranges : {&selected, &deselected}) {
        for (const QItemSelectionRange& range : *ranges) {
            for (int row = range.top(); row <= range.bottom(); ++row)
                touched(row);
        }
    }
    if (m_batch == 0)
        flush();
}

void SelectionTracker::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (m_silent > 0)
        return;
    if (current.isValid())
        touched(current.row());
    if (previous.isValid())
        touched(previous.row());
    if (m_batch == 0)
        flush();
}

void SelectionTracker::touched(int row)
{
    // Duplicates are kept here; flush sorts them out.
    m_dirty.push_back(row);
}

void SelectionTracker::flush()
{
    // A receiver may change the selection again; what that touches is reported by
    // the next round of this loop or by a flush of its own.
    while (!m_dirty.empty()) {
        std::vector<int> rows;
        // Swapping takes the rows out, so rows that a receiver touches land in a fresh m_dirty and
        // are handled in the next round.
        rows.swap(m_dirty);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

        struct Change
        {
            int row;
            unsigned oldState;
            unsigned newState;
        };
        std::vector<Change> changes;
        for (int row : rows) {
            // Rows removed meanwhile are skipped.
            if (!m_model.hasRow(row))
                continue;
            const unsigned oldState = m_model.row(row).state;
            const unsigned newState = actualState(row);
            if (oldState == newState)
                continue;
            m_model.setState(row, newState);
            changes.push_back({row, oldState, newState});
        }
        // Rows that gained no bit move ahead, and each group keeps its row order. Example: a click
        // that moves from row 5 to row 2 reports row 5, losing its bits, before row 2.
        std::stable_partition(changes.begin(), changes.end(),
                              [](const Change& c) { return (c.newState & ~c.oldState) == 0; });
        for (const Change& c : changes)
            m_notify(c.row, c.oldState, c.newState);
    }
}

} // namespace ospreon::controls
