// Import Monitors From File and Export Monitors To File: the frame asks for the
// path, the monitor list has the service read or write the file.

#include <optional>
#include <string>

#include <QDir>
#include <QFileInfo>

#include "console/core/main_frame.h"
#include "console/core/ospreon_view.h"
#include "console/ui/prompter.h"
#include "service/client/service_client.h"

namespace ospreon::console {

using client::ComPtr;

namespace {

// Where the dialogs open: the folder of the backup file, where monitor files
// usually are, else the home folder.
QString MonitorFileFolder()
{
    if (Result<ComPtr<IConfigStore>> config = client::OpenConfig()) {
        Result<std::optional<std::string>> backup = client::ReadConfig(config->get(), "BackupFile");
        if (backup && *backup && !(*backup)->empty()) {
            const QDir folder = QFileInfo(QString::fromStdString(**backup)).absoluteDir();
            if (folder.exists())
                return folder.absolutePath();
        }
    }
    return QDir::homePath();
}

// The dialog of a monitor file to open or to save.
ui::FileRequest MonitorFileRequest(ui::FileRequest::Mode mode)
{
    ui::FileRequest request;
    request.mode = mode;
    request.folder = MonitorFileFolder();
    request.filter = QStringLiteral("Monitor Files|*.Mnt|All Files (*.*)|*.*|");
    request.hideReadOnly = true;
    return request;
}

} // namespace

void CMainFrame::OnImportMonitors()
{
    if (!m_serviceReady)
        return;
    const std::optional<QString> path =
        ui::CurrentPrompter().fileName(MonitorFileRequest(ui::FileRequest::Mode::Open));
    if (!path || path->isEmpty())
        return;
    (void)m_view->ImportMonitors(*path, true);
}

void CMainFrame::OnExportMonitors()
{
    if (!m_serviceReady)
        return;
    ui::FileRequest request = MonitorFileRequest(ui::FileRequest::Mode::Save);
    request.defaultExtension = QStringLiteral("Mnt");
    request.defaultName = QStringLiteral("backup");
    request.overwritePrompt = true;
    std::optional<QString> path = ui::CurrentPrompter().fileName(request);
    if (!path)
        return;
    // A dot anywhere, in a folder's name too, counts as an extension.
    if (!path->contains(QLatin1Char('.')))
        *path += QStringLiteral(".Mnt");
    // The user asked for the file: told where it went and what it holds, or why
    // there is none.
    const Result<int> exported = m_view->ExportTo(*path);
    if (exported)
        ui::MessageBox(QStringLiteral("Exported %1 monitor%2 to %3.")
                           .arg(*exported)
                           .arg(*exported == 1 ? QString() : QStringLiteral("s"), *path),
                       ui::MessageIcon::Information);
    else
        ui::MessageBoxWithDetails(
            QStringLiteral("The monitors could not be exported to %1.").arg(*path),
            QString::fromStdString(exported.error().message), ui::MessageIcon::Warning);
}

} // namespace ospreon::console
