#pragma once
// An item view that holds a selection batch open while it handles an event, so
// each row affected by one click or key press is reported once, and that reports
// every double click with the row it hit (-1: none).

#include <functional>

#include <QMouseEvent>

#include "console/controls/selection_tracker.h"

namespace ospreon::controls {

template <class View> class BatchingView : public View
{
public:
    using View::View;

    void setTracker(SelectionTracker* tracker) { m_tracker = tracker; }
    void setDoubleClickHandler(std::function<void(int row)> handler)
    {
        m_doubleClicked = std::move(handler);
    }

protected:
    bool event(QEvent* e) override
    {
        if (!m_tracker)
            return View::event(e);
        SelectionTracker::Batch batch(*m_tracker);
        return View::event(e);
    }

    bool viewportEvent(QEvent* e) override
    {
        if (!m_tracker)
            return View::viewportEvent(e);
        SelectionTracker::Batch batch(*m_tracker);
        return View::viewportEvent(e);
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        View::mouseDoubleClickEvent(e);
        if (m_doubleClicked && e->button() == Qt::LeftButton)
            m_doubleClicked(this->indexAt(e->position().toPoint()).row());
    }

private:
    SelectionTracker* m_tracker = nullptr;
    std::function<void(int row)> m_doubleClicked;
};

} // namespace ospreon::controls
