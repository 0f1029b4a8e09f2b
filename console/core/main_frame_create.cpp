// Creating a monitor: the wizard of the command's type, the new record in the
// service with the type's values and the wizard's settings, and its row at the end
// of the list, selected alone.

#include <QMenu>

#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/ospreon_app.h"
#include "console/core/ospreon_view.h"
#include "console/core/service_objects.h"
#include "console/creation/create_wizard.h"
#include "console/ui/prompter.h"
#include "interfaces/guids.h"
#include "platform/com/bstr.h"
#include "service/client/new_monitor.h"
#include "service/client/service_client.h"

namespace ospreon::console {

namespace {

struct CreatedType
{
    creation::CreationKind kind;
    QString type;
};

// The kind of wizard and the record name's type of a create command; nullopt for
// a type registered after the console started, whose name it does not know.
std::optional<CreatedType> TypeOfCommand(unsigned id,
                                         const std::map<unsigned, QString>& pluginTypeNames)
{
    using creation::CreationKind;
    switch (id) {
    case ID_CREATE_MAILBOXWARDEN:
        return CreatedType{CreationKind::Pop3, QStringLiteral("Mailboxwarden")};
    case ID_CREATE_RELAYWARDEN:
        return CreatedType{CreationKind::Smtp, QStringLiteral("Relaywarden")};
    case ID_CREATE_PAGEWARDEN:
        return CreatedType{CreationKind::Web, QStringLiteral("Pagewarden")};
    case ID_CREATE_VOLUMEWARDEN:
        return CreatedType{CreationKind::Disk, QStringLiteral("Volumewarden")};
    default:
        break;
    }
    const auto named = pluginTypeNames.find(id);
    if (named == pluginTypeNames.end())
        return std::nullopt;
    return CreatedType{CreationKind::Plugin, named->second};
}

} // namespace

bool CMainFrame::IsMonitorNameInList(const QString& recordName) const
{
    return m_view->IsMonitorNameInList(recordName);
}

QStringList CMainFrame::monitorNames() const
{
    QStringList names;
    for (int row = 0; row < m_view->GetItemCount(); ++row)
        names << m_view->GetItemText(row, kNameColumn);
    return names;
}

com::ComPtr<IUser> CMainFrame::FindMonitorRecord(const QString& recordName)
{
    return OpenRecord(recordName.toStdString());
}

void CMainFrame::OnCreateMonitor(unsigned id)
{
    // The plug-in types' names come with the menus' discovery; a command run before
    // any menu was opened learns them now.
    if (id > ID_CREATE_VOLUMEWARDEN && m_app.pluginTypeNames.empty()) {
        QMenu scratch;
        (void)m_app.typeDiscovery(&scratch);
    }
    const std::optional<CreatedType> created = TypeOfCommand(id, m_app.pluginTypeNames);
    if (!created) {
        ui::MessageBox(tr("This monitor type is no longer registered. Open the Create menu again "
                          "for the types there are now."),
                       ui::MessageIcon::Information);
        return;
    }

    // The service's default log file gives the new monitor its log folder and period.
    client::NewMonitorSettings prepared;
    {
        ComPtr<IConfigStore> config = CreateServiceObject<IConfigStore>(CLSID_ConfigStore);
        if (!config) {
            ui::MessageBox(QStringLiteral("Ospreon service is not running!"),
                           ui::MessageIcon::Error);
            return;
        }
        com::Bstr section("Wardenhost");
        if (FAILED(config->OpenSection(section.get()))) {
            ui::MessageBox(QStringLiteral("Ospreon service is not running"),
                           ui::MessageIcon::Error);
            return;
        }
        std::string logFile;
        if (SUCCEEDED(ReadConfigText(config.get(), "LogFile", logFile)))
            prepared.takeServiceLogFile(logFile);
    }

    creation::CCreateWizard wizard(created->kind, created->type, *this, this);
    wizard.prepare(prepared);
    if (!wizard.exec())
        return;

    const QString recordName = wizard.recordName();
    ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore);
    if (!store)
        return;
    Result<ComPtr<IUser>> record =
        client::AddMonitor(store.get(), recordName.toStdString(), wizard.typeValues());
    if (!record) {
        ui::MessageBoxWithDetails(tr("The monitor %1 could not be created.").arg(recordName),
                                  QString::fromStdString(record.error().message),
                                  ui::MessageIcon::Warning);
        return;
    }

    const int row = m_view->appendMonitorRow(recordName, created->type);
    wizard.saveSettings(record->get());
    m_view->showRecordColumns(row, record->get());

    // The new row alone is selected; selecting it loads it into a shown settings window.
    for (int selected = m_view->GetNextSelected(); selected >= 0;
         selected = m_view->GetNextSelected(selected))
        m_view->SetItemState(selected, 0, controls::ItemSelected);
    m_view->SetItemState(row, controls::ItemSelected | controls::ItemFocused,
                         controls::ItemSelected | controls::ItemFocused);
    m_view->EnsureVisible(row);

    // The new row is the shown position, so it is not compared with itself.
    if (wizard.adviseInterval(intervalColumn(), row)) {
        if (m_settingsHidden)
            toggleSettingsWindow();
        m_settings->showIntervalForChange();
    }
}

} // namespace ospreon::console
