#pragma once
// CMainFrame: the console's one top-level window. Menu bar, toolbar and status bar
// around a splitter whose left pane is the monitor list and whose right pane is the
// settings window, which hides and shows. It routes every command and owns the two
// flags other parts consult: `serviceReady` and `settingsHidden`.

#include <memory>

#include <QMainWindow>

#include "console/creation/creation_host.h"
#include "console/ui/command_router.h"
#include "console/ui/settings_pane.h"

class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;

namespace ospreon::options {
struct ProxyOptions;
struct ServiceFileOptions;
} // namespace ospreon::options

namespace ospreon::console {

class CDaemonStatus;
class COspreonApp;
class COspreonView;

class CMainFrame : public QMainWindow, public ui::SettingsHost, public creation::CreationHost
{
    Q_OBJECT

public:
    // `makePane` makes the settings window shown in the right pane.
    CMainFrame(COspreonApp& app, const ui::SettingsPaneMaker& makePane, QWidget* parent = nullptr);
    ~CMainFrame() override;

    bool serviceReady() const { return m_serviceReady; }
    // The service could not be reached: stays so for the rest of the run.
    void clearServiceReady() { m_serviceReady = false; }
    bool settingsHidden() const { return m_settingsHidden; }

    COspreonView* GetMonitorView() const { return m_view; }
    // The settings window, or null while it is hidden.
    ui::SettingsPane* GetSettingsView() const;

    ui::CommandRouter& router() { return m_router; }
    QMenu* createMenu() const { return m_createMenu; }
    QToolBar* toolBar() const { return m_toolBar; }
    CDaemonStatus* daemonStatus() const { return m_daemonStatus; }
    // Reads the monitor service daemon's state again into the status bar; the list
    // calls it whenever it refills or refreshes.
    void showDaemonState();

    void toggleSettingsWindow();
    // Enter on a list row: the settings window shows that row's monitor.
    void showSettingsFor(int row);
    // The list's context menu: the commands on the selected rows.
    std::unique_ptr<QMenu> createRowMenu();
    void showRowMenu(const QPoint& global);
    // A close asked for while a command holds the window (a test, a Start of many
    // monitors) waits for the command's end; this honours it then.
    void closeIfPending();
    // Lays the panes out as for a resize to the current size.
    void RecalcLayout();
    // Loads `row` into the settings window (while it is shown) and makes it the
    // shown position.
    void LoadMonitorIntoPages(int row);
    // Loads `row`, chosen by the user: edits of the monitor shown that are not yet
    // applied are offered to be applied first.
    void LoadChosenMonitor(int row);
    // Loads the first selected row again, discarding the edits not yet applied.
    void ReloadSelectedMonitor() override;
    // The create-monitor flow for a create command: the wizard of the command's
    // type, then the new monitor in the service and as the list's last row.
    void OnCreateMonitor(unsigned id);
    // What the creation wizard reads of the list and the service.
    bool IsMonitorNameInList(const QString& recordName) const override;
    QStringList monitorNames() const override;
    com::ComPtr<IUser> FindMonitorRecord(const QString& recordName) override;

    // Commands of the frame itself.
    void OnNewMonitor();
    void OnLogFile();
    void OnUpdates();
    void OnAppAbout();
    void OnHelp();
    // The Options dialog, and storing what it took.
    void OnOptions() override;
    bool StoreOptions(const options::ProxyOptions& proxy, const options::ServiceFileOptions& files);

    // The tests of the first selected monitor: its plug-in's check, with the result
    // written to the record and the row, and its notification.
    void OnTestMonitor() override;
    void OnTestNotify() override;
    // The save command: the settings window into the monitor it shows.
    void OnSaveMonitor() override;
    // Writes the settings window into the record of list row `position`; whether
    // it wrote. The settings window gives it its content.
    bool SaveMonitorFromPages(int position);

    // What the settings window reads of the list.
    QStringList intervalColumn() const override;
    int shownPosition() const override;

    // Monitor files chosen in a file dialog.
    void OnImportMonitors();
    void OnExportMonitors();

    // Register Monitor Type: a module chosen in a file dialog is copied into the
    // plug-in folder (unless it lies there already) and registers itself.
    void OnRegisterMonitorType();
    // UnRegister Monitor Type: the dialog that lists the types to remove.
    void OnUnregisterMonitorType();
    // Removes the monitor type `typeName` after asking: its module (in the plug-in
    // folder) must load, then the type's monitors are deleted, the module
    // unregisters, the service reloads and the backup of the other monitors is
    // imported. False when the user declined or the module did not load, and
    // nothing was changed.
    bool RemoveMonitorType(const QString& typeName);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void bindCommands();
    void fillCreateMenu(QMenu* menu);
    void backUpMonitors();
    // The service reloads and the list is restored from the backup file, unless the
    // backup would bring the monitors of `typeName` back.
    void restoreAfterTypeRemoval(const QString& typeName);

    COspreonApp& m_app;
    ui::CommandRouter m_router;
    bool m_serviceReady = true;
    bool m_settingsHidden = false;
    bool m_closePending = false;
    QSplitter* m_splitter = nullptr;
    COspreonView* m_view = nullptr;
    ui::SettingsPane* m_settings = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_createMenu = nullptr;
    CDaemonStatus* m_daemonStatus = nullptr;
};

} // namespace ospreon::console
