#pragma once
// What the main frame and the settings window need of each other, declared here so
// that neither library includes the other: the frame holds a SettingsPane, the
// pane reaches back through the SettingsHost the frame implements.

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "interfaces/user.h"

class QWidget;

namespace ospreon::ui {

// The monitor list and the frame's commands, as the settings window uses them.
class SettingsHost
{
public:
    virtual ~SettingsHost() = default;
    // The page buttons: Apply (the save command), Restore (reload the first
    // selected row), Test Monitor and Test Notify.
    virtual void OnSaveMonitor() = 0;
    virtual void ReloadSelectedMonitor() = 0;
    virtual void OnTestMonitor() = 0;
    virtual void OnTestNotify() = 0;
    // The interval column of every list row, in row order, and the shown position.
    virtual QStringList intervalColumn() const = 0;
    virtual int shownPosition() const = 0;
};

// What a save wrote that the list shows.
struct PaneSave
{
    bool written = false;
    // The interval now stored, when it could be read back.
    std::optional<int> storedInterval;
    // The monitor's parameter, when it was written and differs from what the list showed.
    std::optional<QString> parameter;
};

class SettingsPane
{
public:
    virtual ~SettingsPane() = default;
    virtual QWidget* widget() = 0;
    // The width the pane wants; the frame lays its panes out around it.
    virtual int sheetWidth() const = 0;
    // Shows monitor `name`, whose record the frame opened; the pane keeps no
    // reference to it.
    virtual bool loadMonitor(IUser* record, const QString& name) = 0;
    // The name of the monitor shown; empty before the first.
    virtual QString shownMonitor() const = 0;
    virtual int activePageIndex() const = 0;
    virtual void setActivePage(int index) = 0;
    // The tab of the Advanced page (the log file's settings).
    virtual int advancedPageIndex() const = 0;
    // Edits made in the pages and not yet applied.
    virtual bool hasUnappliedEdits() const = 0;
    // Writes the pages into `record`, monitor `name`, whose parameter the list shows
    // as `listedParameter`. Every put that fails is reported to the user in one
    // message naming the keys and the reason.
    virtual PaneSave saveMonitor(IUser* record, const QString& name,
                                 const QString& listedParameter) = 0;
    // The interval advice after a save; when the user wants to change the interval
    // now, the Advanced page is shown with the focus in its interval.
    virtual void adviseInterval() = 0;
    // Shows the Advanced page with the focus in its interval.
    virtual void showIntervalForChange() = 0;
};

// Makes the settings window for the frame; the program and the tests give the
// frame the one it is to show.
using SettingsPaneMaker = std::function<SettingsPane*(SettingsHost& host, QWidget* parent)>;

} // namespace ospreon::ui
