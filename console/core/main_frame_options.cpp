// The Options command: the dialog, then the proxy into the profile and every web
// monitor, and the service's log and backup files into its configuration.

#include <QDir>
#include <QFileInfo>

#include "console/core/main_frame.h"
#include "console/core/ospreon_view.h"
#include "console/core/service_objects.h"
#include "console/options/options_dialog.h"
#include "console/ui/prompter.h"
#include "interfaces/guids.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace ospreon::console {

namespace {

// Returns an empty string when the read fails, so a missing value and an empty one look the same
// to the caller.
QString ConfigText(IConfigStore* config, const char* name)
{
    std::string text;
    if (FAILED(ReadConfigText(config, name, text)))
        return QString();
    return QString::fromStdString(text);
}

// The value is stored as a string variant; put_Value's result is not looked at, and nothing
// reaches the service until Save is called on the same object.
void PutConfig(IConfigStore* config, const char* name, const QString& value)
{
    com::Bstr key(name);
    com::Variant text(value.toStdString());
    (void)config->put_Value(key.get(), text.get());
}

// A folder that exists for reading and writing, or is made (one level).
bool FolderReady(const QString& folder)
{
    // A folder that exists but is not readable or writable goes on to mkdir, which then fails
    // because the path exists.
    const QFileInfo info(folder);
    if (info.isDir() && info.isReadable() && info.isWritable())
        return true;
    // Only the last level is made, so a folder whose parent is missing gives false.
    return QDir().mkdir(folder);
}

} // namespace

void CMainFrame::OnOptions()
{
    if (!m_serviceReady)
        return;
    options::ServiceFileOptions files;
    // When the section cannot be opened, the dialog starts from default-constructed file options.
    if (ComPtr<IConfigStore> config = OpenWardenhostSection())
        files = options::ServiceFileOptions::FromConfig(ConfigText(config.get(), "LogFile"),
                                                        ConfigText(config.get(), "BackupFile"));
    options::COptionsDlg dialog(files, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    StoreOptions(dialog.page().proxy, dialog.page().files);
}

bool CMainFrame::StoreOptions(const options::ProxyOptions& proxy,
                              const options::ServiceFileOptions& files)
{
    // The proxy is written and applied before the configuration is opened, so it stays changed
    // even when the service settings below cannot be stored.
    proxy.Write();
    m_view->applyProxyOptions();

    ComPtr<IConfigStore> config = OpenWardenhostSection();
    if (!config)
        return false;
    // A log folder that cannot be made only warns; LogFile keeps its old value and the backup file
    // is still handled.
    if (FolderReady(files.logFolder)) {
        PutConfig(config.get(), "LogFile", files.LogFile());
    } else {
        ui::MessageBox(files.logFolder + QStringLiteral(" can not be created") +
                           QStringLiteral(", change it to another!"),
                       ui::MessageIcon::Error);
    }
    // For example, "/var/ospreon/b.Mnt" gives the folder "/var/ospreon", while "/b.Mnt" gives an
    // empty folder, and the check below is skipped.
    const qsizetype slash = files.backupFile.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        // Nothing is saved: the values put above are dropped with the object.
        ui::MessageBox(QStringLiteral("Please enter backup file name"),
                       ui::MessageIcon::Information);
        return false;
    }
    const QString backupFolder = files.backupFile.left(slash);
    if (!backupFolder.isEmpty() && !FolderReady(backupFolder)) {
        ui::MessageBox(QStringLiteral("can not create backup file directory ") + backupFolder +
                           QStringLiteral(", try again later"),
                       ui::MessageIcon::Error);
        return false;
    }
    PutConfig(config.get(), "BackupFile", files.backupFile);
    (void)config->Save();
    ReloadService(config.get());
    return true;
}

} // namespace ospreon::console
