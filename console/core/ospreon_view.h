#pragma once
// COspreonView: the monitor list, the left pane of the main window. One row per
// monitor of the service (name, what it watches, started or not, whether its last
// check failed, its interval, an activity indicator, then the daemon's last check
// of it, its failures in a row and why the last check failed). While a monitor is
// started, timer 2 re-reads every started monitor's last result every 10 seconds;
// whenever the service's change counter has moved, the list is filled anew first,
// keeping the selection, the scroll position and the shown monitor by name.

#include <cstdint>
#include <functional>
#include <optional>

#include <QBasicTimer>

#include "console/controls/list_view_ex.h"
#include "console/core/bulk_run.h"
#include "console/ui/command_router.h"
#include "platform/base/result.h"
#include "platform/com/com_scope.h"

struct IUser;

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
    kActionColumn,
    kLastCheckColumn,
    kFailuresColumn,
    kReasonColumn
};

// The Status column's texts (also the record's "Status" values) and the Error
// column's mark.
inline constexpr char kEnableText[] = "Enable";
inline constexpr char kDisableText[] = "Disable";
inline constexpr char kErrorText[] = "Error";
// The Error column's mark for a row whose monitor can no longer be opened.
inline constexpr char kMissingText[] = "Missing";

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
    // Has the service write every monitor to `path`; whether it did.
    bool ExportMonitors(const QString& path);
    // The same, with how many monitors the service holds after writing them, or
    // why it could not write them.
    Result<int> ExportTo(const QString& path);
    // At the end of the console: every monitor into the service's backup file.
    void BackupOnExit();

    // Start and Stop on every selected row; without a selection the user is asked
    // to select one. The monitors change in batches, each one transaction of the
    // service, with the wait cursor and, past a second, a progress dialog whose
    // Cancel stops before the next batch (CBulkRun).
    void OnStartMonitor();
    void OnStopMonitor();
    // Starts or stops one row's monitor; false when it was already so or cannot be
    // opened.
    bool setMonitorEnabled(int row, bool enable);
    // A row's columns, icon and the refresh timer after its monitor was started or stopped.
    void showRowEnabled(int row, bool enable);
    // Deletes the selected monitors after asking (naming the monitor, or how many),
    // in batches as Start and Stop, removes their rows and selects the row after
    // the last one removed.
    void OnDeleteMonitor();
    // How many monitors one batch of Start, Stop and Delete changes.
    void setBulkBatchSize(int size) { m_bulkBatch = size > 0 ? size : 1; }
    // How long Start, Stop or Delete runs before its progress dialog shows.
    void setBulkProgressDelay(int ms) { m_bulkDelayMs = ms; }
    // Stops a running Start, Stop or Delete before its next batch.
    void cancelBulk();
    bool bulkRunning() const { return m_bulk != nullptr; }
    // Removes one row's monitor from the service; the row stays for the caller.
    bool deleteMonitorRow(int row);
    // Appends the row of the new monitor `recordName` of `type` (stopped); its row.
    int appendMonitorRow(const QString& recordName, const QString& type);
    // The parameter, status, result and interval columns of `row` from `record`.
    void showRecordColumns(int row, IUser* record);
    // Whether a row shows `recordName`, letter case ignored.
    bool IsMonitorNameInList(const QString& recordName) const;
    // Deletes every monitor of the type `typeName` (names "TYPE of ...", in any
    // letter case; never those of a type whose name only begins the same), removes
    // their rows, stops the refresh timer when no started monitor is left, and loads
    // the row that followed the last one removed (the first row when that was the
    // end) or hides the settings window when no row is left. How many it deleted.
    int deleteMonitorsOfType(const QString& typeName);
    // Rebuilds every row from the service; false when the service cannot be reached.
    bool fillMonitorList(bool forImport = false);
    // Whether the last fill read the monitors (an empty list is then an empty store).
    bool monitorsRead() const { return m_monitorsRead; }
    // Re-reads the result of every started monitor; a row whose monitor cannot be
    // opened is marked "Missing" with the reason as its tooltip, and the others
    // still get theirs. Fills the list anew first when the monitors changed.
    void statusRefresh();
    // Fills the list anew when the service's change counter moved since the last
    // fill, keeping the selection, the scroll position and the shown monitor by
    // name; whether it did.
    bool refillIfChanged();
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

signals:
    // A Start, Stop or Delete over many monitors is about to do its next batch:
    // `done` of `total` monitors are done.
    void bulkProgress(int done, int total);
    // The context menu is asked for (mouse or keyboard) at `global`.
    void rowMenuRequested(const QPoint& global);
    // Enter on a row: its settings are asked for.
    void rowActivated(int row);

public:
    // Applies the program-wide proxy settings to every web page monitor after an
    // import; the options dialog gives it its content.
    // Puts the profile's proxy into every web monitor of the list.
    void applyProxyOptions();

protected:
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void startOrStopSelected(bool enable);
    // Brings the rows of one batch's started or stopped monitors up to date.
    void showStartedOrStopped(const QList<int>& rows, bool enable);
    // Removes the rows `removed` (ascending) of the list as it is now.
    void removeRows(const QList<int>& removed);
    void setUpKeyboard();
    // Where the keyboard opens the context menu: at the focused row, else the list's
    // corner.
    QPoint rowMenuPoint() const;
    void OnItemChanged(int row, unsigned oldState, unsigned newState);
    void OnDoubleClick();

    // The last check, failures and reason of each row's monitor, from the daemon.
    void showChecks(int firstRow, int lastRow);
    // The service's change counter; nullopt when it cannot be read.
    std::optional<std::int64_t> changeCount() const;

    CMainFrame* m_frame;
    std::optional<std::int64_t> m_filledAt; // the change counter at the last fill
    bool m_restoring = false;               // a refill puts the selection back
    bool m_filling = false;                 // within fillMonitorList
    bool m_monitorsRead = false;            // the last fill read the store
    int m_enabledCount = 0;
    int m_shownPosition = -1;
    int m_bulkBatch = 500;
    int m_bulkDelayMs = CBulkRun::kProgressDelayMs;
    CBulkRun* m_bulk = nullptr; // the Start, Stop or Delete running
    QBasicTimer m_refreshTimer;
    com::ComScope m_com; // COM for the console's thread while the list lives
};

} // namespace ospreon::console
