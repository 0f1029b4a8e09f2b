#pragma once
// Turns the selection model's signals into per-row state notifications: for every
// row whose selected or focused bit changed, one call with its old and new bits.
// The views hold a batch open while they handle an input event, so a click that
// first moves the focus and then selects reports each row once, with its final
// bits. Rows that only lost bits are reported before rows that gained some.

#include <functional>
#include <vector>

#include <QItemSelection>

class QItemSelectionModel;

namespace ospreon::controls {

class ListViewModel;

class SelectionTracker
{
public:
    using Notify = std::function<void(int row, unsigned oldState, unsigned newState)>;

    SelectionTracker(ListViewModel& model, QItemSelectionModel& selection, Notify notify);

    // The row's bits as the selection model has them now.
    unsigned actualState(int row) const;

    // Changes within a batch are reported when the outermost batch ends.
    class Batch
    {
    public:
        explicit Batch(SelectionTracker& tracker) : m_tracker(tracker) { ++m_tracker.m_batch; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        SelectionTracker& m_tracker;
    };

    // Changes within a silence are taken as they are and not reported (rows removed,
    // the selection put back after a reset).
    class Silence
    {
    public:
        explicit Silence(SelectionTracker& tracker) : m_tracker(tracker) { ++m_tracker.m_silent; }
        ~Silence() { --m_tracker.m_silent; }
        Silence(const Silence&) = delete;
        Silence& operator=(const Silence&) = delete;

    private:
        SelectionTracker& m_tracker;
    };

    // Reports a change made to the rows' bits directly (while the selection model
    // cannot be used), as if the selection model had made it.
    void report(int row, unsigned oldState, unsigned newState);

private:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void touched(int row);
    void flush();

    ListViewModel& m_model;
    QItemSelectionModel& m_selection;
    Notify m_notify;
    std::vector<int> m_dirty;
    int m_batch = 0;
    int m_silent = 0;
};

} // namespace ospreon::controls
