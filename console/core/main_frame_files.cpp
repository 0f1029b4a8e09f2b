// Import Monitors From File and Export Monitors To File: the frame asks for the
// path, the monitor list has the service read or write the file.

#include "console/core/main_frame.h"
#include "console/core/ospreon_view.h"
#include "console/ui/prompter.h"

namespace ospreon::console {

namespace {

// The dialog of a monitor file to open or to save.
ui::FileRequest MonitorFileRequest(ui::FileRequest::Mode mode)
{
    ui::FileRequest request;
    request.mode = mode;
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
    (void)m_view->ExportMonitors(*path);
}

} // namespace ospreon::console
