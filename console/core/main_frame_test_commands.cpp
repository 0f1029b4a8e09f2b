// Test Monitor and Test Notify: the first selected monitor's plug-in object, fetched
// through the record's UserFunc, checks or notifies once. The call runs off the GUI
// thread; the window keeps painting while it lasts. And the save command they use.

#include <cstdio>
#include <optional>

#include <QScopeGuard>
#include <QStatusBar>

#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/ospreon_view.h"
#include "console/core/plugin_call.h"
#include "console/core/service_objects.h"
#include "console/ui/prompter.h"
#include "console/ui/wait_cursor.h"
#include "interfaces/guids.h"
#include "interfaces/user_values.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "service/client/service_client.h"

namespace ospreon::console {

namespace {

const char kSelectOneMessage[] = "Select One Monitor From The List Please!";

struct PluginOutcome
{
    ComPtr<IUser> record;
    HRESULT result;
    std::string reason; // of a failure, in the plug-in's words
};

// Opens the monitor `name` and calls `method` of its plug-in object
// off the GUI thread, with the wait cursor and `doing` in the status bar, and the
// commands held meanwhile. Nothing when there is no record or no plug-in object.
std::optional<PluginOutcome> CallMonitorPlugin(CMainFrame& frame, const QString& name,
                                               MonitorMethod method, const QString& doing)
{
    ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore);
    if (!store)
        return std::nullopt;
    ComPtr<IUser> record = OpenRecord(store.get(), name.toStdString());
    if (!record)
        return std::nullopt;
    ui::WaitCursor wait;
    ComPtr<IDispatch> object;
    const HRESULT fetched = record->get_UserFunc(object.put());
    ComPtr<IServiceMonitor> monitor = object ? object.As<IServiceMonitor>() : nullptr;
    if (!monitor) {
        // The user sees nothing happen; whoever reads the program's output learns why.
        const com::ErrorText reason = com::TakeErrorText();
        std::fprintf(stderr, "ospreon: %s has no monitor plug-in object: %s%s%s\n",
                     name.toLocal8Bit().constData(),
                     com::DescribeHResult(FAILED(fetched) ? fetched : E_NOINTERFACE).c_str(),
                     reason.description.empty() ? "" : ": ", reason.description.c_str());
        return std::nullopt;
    }
    frame.statusBar()->showMessage(doing);
    frame.router().setHeld(true);
    std::string reason;
    const HRESULT hr = CallOnWorker(monitor.get(), record.get(), method, &reason);
    frame.router().setHeld(false);
    frame.statusBar()->clearMessage();
    return PluginOutcome{std::move(record), hr, std::move(reason)};
}

} // namespace

void CMainFrame::OnTestMonitor()
{
    const auto honourClose = qScopeGuard([this] { closeIfPending(); });
    if (!m_serviceReady)
        return;
    const int row = m_view->GetNextSelected();
    if (row < 0)
        return;
    if (!m_settingsHidden && m_view->shownPosition() >= 0)
        (void)SaveMonitorFromPages(m_view->shownPosition());

    const QString name = m_view->GetItemText(row, kNameColumn);
    const std::optional<PluginOutcome> checked = CallMonitorPlugin(
        *this, name, &IServiceMonitor::Monitor, QStringLiteral("Testing %1...").arg(name));
    if (!checked)
        return;
    IUser* record = checked->record.get();

    // The row is the one tested unless the list changed while the check ran.
    const bool sameRow = row < m_view->GetItemCount() &&
                         m_view->GetItemText(row, kNameColumn) == name &&
                         m_view->GetItemText(row, kStatusColumn) == QLatin1String(kEnableText);
    const bool marked = sameRow && !m_view->GetItemText(row, kErrorColumn).isEmpty();
    if (FAILED(checked->result)) {
        (void)WriteInfoText(record, "Monitor_Result", "Error");
        if (sameRow && !marked) {
            m_view->SetItemText(row, kErrorColumn, QString::fromLatin1(kErrorText));
            m_view->SetItemStateImage(row, 1);
        }
        ui::MessageBoxWithDetails(QStringLiteral("Test monitor fails"),
                                  QString::fromStdString(checked->reason),
                                  ui::MessageIcon::Warning);
    } else {
        (void)WriteInfoText(record, "Monitor_Result", "Ok");
        if (marked) {
            m_view->SetItemText(row, kErrorColumn, QString());
            m_view->SetItemStateImage(row, 0);
        }
        ui::MessageBox(QStringLiteral("Test monitor is successful"), ui::MessageIcon::Information);
    }
    if (!isMinimized())
        update();
}

void CMainFrame::OnTestNotify()
{
    const auto honourClose = qScopeGuard([this] { closeIfPending(); });
    if (!m_serviceReady)
        return;
    OnSaveMonitor();
    const int row = m_view->GetNextSelected();
    if (row < 0)
        return;
    const QString name = m_view->GetItemText(row, kNameColumn);
    const std::optional<PluginOutcome> notified =
        CallMonitorPlugin(*this, name, &IServiceMonitor::Notify,
                          QStringLiteral("Sending the notification of %1...").arg(name));
    if (!notified)
        return;
    if (FAILED(notified->result))
        ui::MessageBoxWithDetails(QStringLiteral("Test notification fails"),
                                  QString::fromStdString(notified->reason),
                                  ui::MessageIcon::Warning);
    else
        ui::MessageBox(QStringLiteral("Test notification is successful"),
                       ui::MessageIcon::Information);
}

void CMainFrame::OnSaveMonitor()
{
    if (m_settingsHidden)
        return;
    if (m_view->shownPosition() < 0) {
        ui::MessageBox(QString::fromLatin1(kSelectOneMessage), ui::MessageIcon::Information);
        return;
    }
    (void)SaveMonitorFromPages(m_view->shownPosition());
}

bool CMainFrame::SaveMonitorFromPages(int position)
{
    if (m_settingsHidden || position < 0 || position >= m_view->GetItemCount())
        return false;
    // The monitor shown, by name: the list may have moved since it was loaded.
    QString name = m_view->GetItemText(position, kNameColumn);
    if (position == m_view->shownPosition() && !m_settings->shownMonitor().isEmpty())
        name = m_settings->shownMonitor();
    ComPtr<IUser> record = OpenRecord(name.toStdString());
    if (!record)
        return false;
    const bool sameRow = m_view->GetItemText(position, kNameColumn) == name;
    const ui::PaneSave saved = m_settings->saveMonitor(
        record.get(), name, sameRow ? m_view->GetItemText(position, kPointColumn) : QString());
    if (!saved.written)
        return false;
    if (saved.parameter && sameRow)
        m_view->SetItemText(position, kPointColumn, *saved.parameter);
    // The column shows what the record holds now (an interval below the floor is
    // stored raised to it).
    if (saved.storedInterval && sameRow)
        m_view->SetItemText(position, kIntervalColumn, QString::number(*saved.storedInterval));
    record = nullptr;
    backUpMonitors();
    m_settings->adviseInterval();
    return true;
}

void CMainFrame::backUpMonitors()
{
    Result<ComPtr<IConfigStore>> config = client::OpenConfig();
    if (!config)
        return;
    Result<std::optional<std::string>> path = client::ReadConfig(config->get(), "BackupFile");
    if (path && *path)
        (void)m_view->ExportMonitors(QString::fromStdString(**path));
}

} // namespace ospreon::console
