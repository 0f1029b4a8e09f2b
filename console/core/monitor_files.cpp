// Monitor files: the service reads and writes them; the list only chooses the path,
// refills itself after an import and backs every monitor up when the console ends.

#include <string>

#include <fcntl.h>

#include <QStatusBar>

#include "console/core/main_frame.h"
#include "console/core/ospreon_view.h"
#include "console/core/service_objects.h"
#include "console/ui/prompter.h"
#include "interfaces/guids.h"
#include "interfaces/user_file.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/os/paths.h"
#include "platform/os/unique_fd.h"

namespace ospreon::console {

namespace {

// The service answers S_FALSE for an import that skipped records of types that
// are not registered, with its summary (how many, and which) as error information.
QString SkippedMessage()
{
    const std::string summary = com::TakeErrorText().description;
    return QStringLiteral("Import: ") +
           (summary.empty() ? QStringLiteral("some monitors of unregistered types were skipped.")
                            : QString::fromStdString(summary));
}

// Whether `path` opens for reading and writing: false when it does not exist or
// is read-only. Opening it changes nothing.
bool OpensForReadWrite(const std::string& path)
{
    return static_cast<bool>(os::UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC)));
}

// The folder that takes a backup whose configured file cannot be written; empty
// when there is none.
std::string FallbackFolder()
{
    std::string folder = os::Home().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

bool COspreonView::ImportMonitors(const QString& path, bool fromUser)
{
    if (fromUser) {
        ComPtr<IUserFile> file = CreateServiceObject<IUserFile>(CLSID_UserFile);
        if (!file)
            return false;
        com::Bstr text(path.toStdString());
        const HRESULT hr = file->Import(text.get());
        // Skipped records are no failure: removing a monitor type restores the
        // backup of the others that way.
        // The service's reason below the message: the file it could not read, or
        // what in the file it refused.
        if (FAILED(hr))
            ui::MessageBoxWithDetails(QStringLiteral("Unable to import config file."),
                                      QString::fromStdString(com::TakeFailureText(hr)));
        else if (hr == S_FALSE)
            m_frame->statusBar()->showMessage(SkippedMessage());
    }
    return fillMonitorList(fromUser);
}

bool COspreonView::ExportMonitors(const QString& path)
{
    return ExportTo(path).ok();
}

Result<int> COspreonView::ExportTo(const QString& path)
{
    ComPtr<IUserFile> file = CreateServiceObject<IUserFile>(CLSID_UserFile);
    if (!file)
        return Error::HResult(REGDB_E_CLASSNOTREG, "the monitor service cannot be reached");
    com::Bstr text(path.toStdString());
    if (const HRESULT hr = file->Export(text.get()); FAILED(hr))
        return Error::HResult(hr, com::TakeFailureText(hr));
    // What the file holds: every monitor of the service.
    LONG count = 0;
    if (ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore))
        (void)store->get_Count(&count);
    return int(count);
}

void COspreonView::BackupOnExit()
{
    // A service found unreachable at start stays so for the run: nothing was read
    // from it, and asking again would only repeat the start-up's message.
    if (!m_frame->serviceReady())
        return;
    ComPtr<IConfigStore> config = CreateServiceObject<IConfigStore>(CLSID_ConfigStore);
    if (!config)
        return;
    com::Bstr section("Wardenhost");
    if (FAILED(config->OpenSection(section.get())))
        return;
    std::string path;
    if (FAILED(ReadConfigText(config.get(), "BackupFile", path)))
        return;

    // A configured file that is missing or read-only: the backup moves to the data
    // folder under the same name, and the setting follows it. A bare file name is
    // used as it is.
    const std::size_t slash = path.rfind('/');
    const std::string folder = FallbackFolder();
    if (slash != std::string::npos && !OpensForReadWrite(path) && !folder.empty()) {
        path = folder + path.substr(slash);
        com::Bstr name("BackupFile");
        com::Variant value(path);
        (void)config->put_Value(name.get(), value.get());
        (void)config->Save();
        ReloadService(config.get());
    }
    (void)ExportMonitors(QString::fromStdString(path));
}

} // namespace ospreon::console
