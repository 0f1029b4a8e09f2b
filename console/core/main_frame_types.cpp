// Register Monitor Type and UnRegister Monitor Type: a monitor type is a module in
// the plug-in folder ($OSPREON_HOME/plugins) that registers itself. Adding one copies
// it there and has it register; removing one deletes the type's monitors, has its
// module unregister, and restores the other monitors from the service's backup.
// Either way the service reloads, and the Create menu shows the change the next
// time it opens.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <QStatusBar>

#include "console/core/main_frame.h"
#include "console/core/ospreon_view.h"
#include "console/core/service_objects.h"
#include "console/core/unregister_type_dialog.h"
#include "console/ui/prompter.h"
#include "platform/base/ascii.h"
#include "platform/com/self_registration.h"
#include "platform/os/paths.h"
#include "service/client/service_client.h"

namespace ospreon::console {

namespace fs = std::filesystem;

namespace {

const char kModuleFilter[] = "Monitor Type Files|*.so|All Files (*.*)|*.*|";
const char kDuplicateFile[] =
    "Unable to register monitor type as a duplicate file exists in Ospreon directory";
const char kRegisterFailed[] = "Unable to register new monitor type!";
const char kRegistered[] = "Register new monitor type successfully!  In order to update the "
                           "system, you must restart Ospreon.";
const char kUnregisterFailed[] = "Unregister monitor type failure!";
const char kUnregistered[] =
    "Unregister monitor type successfully! In order to update the system, you must restart Ospreon";

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Whether `file` lies in `folder` or in a folder below it, links resolved.
bool IsInside(const fs::path& file, const fs::path& folder)
{
    std::error_code ec;
    const fs::path realFile = fs::weakly_canonical(file, ec);
    if (ec)
        return false;
    const fs::path realFolder = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    const fs::path relative = realFile.lexically_relative(realFolder);
    return !relative.empty() && *relative.begin() != "..";
}

// Has the service reload after a type came or went; its answer is not looked at.
void ReloadAfterTypeChange()
{
    if (ComPtr<IConfigStore> config = OpenWardenhostSection())
        ReloadService(config.get());
}

// Whether the service's catalogue still lists `typeName`; nullopt when it cannot be
// read.
std::optional<bool> StillListed(const QString& typeName)
{
    Result<std::vector<std::string>> types = client::MonitorTypes();
    if (!types)
        return std::nullopt;
    for (const std::string& type : *types) {
        if (EqualsNoCase(type, typeName.toStdString()))
            return true;
    }
    return false;
}

// Loads the module, has it register and says how that went; the module is unloaded
// again when this returns.
void RegisterModule(const fs::path& module)
{
    Result<com::SelfRegisteringModule> loaded = com::SelfRegisteringModule::Load(module);
    if (!loaded) {
        ui::MessageBoxWithDetails(QString::fromLatin1(kRegisterFailed),
                                  Text(loaded.error().message), ui::MessageIcon::Error);
        return;
    }
    if (Result<void> registered = loaded->Run(com::Registration::Register); !registered)
        ui::MessageBoxWithDetails(QString::fromLatin1(kRegisterFailed),
                                  Text(registered.error().message));
    else
        ui::MessageBox(QString::fromLatin1(kRegistered), ui::MessageIcon::Information);
}

// Has the module unregister and says how that went; the module is unloaded when
// this returns.
void UnregisterModule(com::SelfRegisteringModule module)
{
    if (Result<void> unregistered = module.Run(com::Registration::Unregister); !unregistered)
        ui::MessageBoxWithDetails(QString::fromLatin1(kUnregisterFailed),
                                  Text(unregistered.error().message));
    else
        ui::MessageBox(QString::fromLatin1(kUnregistered), ui::MessageIcon::Information);
}

} // namespace

void CMainFrame::OnRegisterMonitorType()
{
    if (!m_serviceReady)
        return;
    const fs::path folder = os::HomeFolder("plugins");
    ui::FileRequest request;
    request.mode = ui::FileRequest::Mode::Open;
    request.filter = QString::fromLatin1(kModuleFilter);
    request.folder = Text(folder.string());
    request.hideReadOnly = true;
    const std::optional<QString> chosen = ui::CurrentPrompter().fileName(request);
    if (!chosen || chosen->isEmpty())
        return;

    // A module from elsewhere is copied into the plug-in folder, replacing a file of
    // that name, and registered from there; one already there is registered in place.
    fs::path module = chosen->toStdString();
    if (!IsInside(module, folder)) {
        const fs::path copy = folder / module.filename();
        if (Result<bool> copied = com::CopyModule(module, copy); !copied) {
            ui::MessageBoxWithDetails(
                QString::fromLatin1(kDuplicateFile),
                QStringLiteral("Cannot copy %1 to %2: %3")
                    .arg(Text(module.string()), Text(copy.string()), Text(copied.error().message)));
            return;
        }
        module = copy;
    }

    RegisterModule(module);
    ReloadAfterTypeChange();
}

void CMainFrame::OnUnregisterMonitorType()
{
    if (!m_serviceReady)
        return;
    CUnregisterTypeDlg dialog([this](const QString& type) { return RemoveMonitorType(type); },
                              this);
    (void)dialog.exec();
}

bool CMainFrame::RemoveMonitorType(const QString& typeName)
{
    const fs::path folder = os::HomeFolder("plugins");
    const fs::path file = folder / (typeName.toStdString() + ".so");
    const QString question = QStringLiteral("Unregister %1 will result in  all %1 must be removed "
                                            "from your monitor list, process ?")
                                 .arg(typeName);
    if (ui::MessageBox(question, ui::MessageIcon::Warning, ui::MessageButtons::OkCancel) !=
        ui::Answer::Ok)
        return false;

    // The module must load, and be able to unregister, before any monitor goes: a
    // type whose module is missing or broken keeps its monitors. A type name that
    // would lead out of the plug-in folder names no module there.
    const std::string name = typeName.toStdString();
    Result<com::SelfRegisteringModule> module =
        name.find('/') != std::string::npos || name == "." || name == ".."
            ? Result<com::SelfRegisteringModule>(Error::Plain(
                  "the type name " + name + " is not a file name in " + folder.string()))
            : com::SelfRegisteringModule::Load(file);
    Result<void> usable =
        module ? module->Provides(com::Registration::Unregister) : Result<void>(module.error());
    if (!usable) {
        ui::MessageBoxWithDetails(QString::fromLatin1(kUnregisterFailed),
                                  Text(usable.error().message));
        return false;
    }

    (void)m_view->deleteMonitorsOfType(typeName);
    UnregisterModule(std::move(*module));

    restoreAfterTypeRemoval(typeName);
    return true;
}

void CMainFrame::restoreAfterTypeRemoval(const QString& typeName)
{
    ComPtr<IConfigStore> config = OpenWardenhostSection();
    if (!config)
        return;
    ReloadService(config.get());
    std::string backup;
    if (FAILED(ReadConfigText(config.get(), "BackupFile", backup)))
        backup.clear();
    config.reset();

    // The service leaves out the monitors of types it no longer lists; a type still
    // listed (its module did not unregister it) would have its monitors brought
    // straight back, so the backup stays unread.
    const std::optional<bool> listed = StillListed(typeName);
    std::error_code ec;
    if (backup.empty() || !fs::exists(backup, ec)) {
        (void)m_view->ImportMonitors(QString(), false);
    } else if (!listed || *listed) {
        (void)m_view->ImportMonitors(QString(), false);
        statusBar()->showMessage(
            listed ? QStringLiteral("The backup %1 was not imported: %2 is still registered, and "
                                    "the backup would bring its monitors back.")
                         .arg(Text(backup), typeName)
                   : QStringLiteral("The backup %1 was not imported: the monitor types cannot "
                                    "be read.")
                         .arg(Text(backup)));
    } else {
        (void)m_view->ImportMonitors(Text(backup), true);
    }
}

} // namespace ospreon::console
