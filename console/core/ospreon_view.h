#pragma once
// COspreonView: the monitor list, the left pane of the main window. One row per
// monitor of the service (name, what it watches, started or not, whether its last
// check failed, its interval, an activity indicator). While a monitor is started,
// timer 2 re-reads every started monitor's last result every 10 seconds.

#include <functional>

#include <QBasicTimer>

#include "console/controls/list_view_ex.h"
#include "console/ui/command_router.h"

namespace ospreon::console {

class CMainFrame;

// The list's columns.
enum Column
{
    kNameColumn,
    kPointColumn,
    kStatusColumn,
    kErrorColumn,
    kIntervalColumn,
    kActionColumn
};

class COspreonView : public controls::CListViewEx
{
    Q_OBJECT

public:
    // Initialises COM for the console's thread; the destructor uninitialises it.
    explicit COspreonView(CMainFrame* frame, QWidget* parent = nullptr);
    ~COspreonView() override;

    // Image lists and columns, then the start-up load.
    void OnInitialUpdate();

    // Imports `path` when `fromUser` is set, then refills the list from the service.
    bool ImportMonitors(const QString& path, bool fromUser);
    // Rebuilds every row from the service; false when the service cannot be reached.
    bool fillMonitorList(bool forImport = false);
    // Re-reads the result of every started monitor.
    void statusRefresh();
    void OnTimer(int id);

    int enabledCount() const { return m_enabledCount; }
    void setEnabledCount(int count) { m_enabledCount = count; }
    int shownPosition() const { return m_shownPosition; }
    void setShownPosition(int row) { m_shownPosition = row; }

    void SetTimer(int id, int periodMs);
    void KillTimer(int id);
    bool isTimerRunning(int id) const;

    // The view-mode commands and their update handler.
    void OnViewMode(unsigned id);
    void OnUpdateViewMode(ui::CommandUi& ui) const;

    // Applies the program-wide proxy settings to every web page monitor after an
    // import; the options dialog gives it its content.
    void applyProxyOptions() {}

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void OnItemChanged(int row, unsigned oldState, unsigned newState);
    void OnDoubleClick();

    CMainFrame* m_frame;
    int m_enabledCount = 0;
    int m_shownPosition = -1;
    QBasicTimer m_refreshTimer;
    bool m_comInitialised = false;
};

} // namespace ospreon::console
