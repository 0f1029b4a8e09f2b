// The monitor list's contents: the fill from the service and the status refresh.

#include <cstdio>

#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/monitor_icons.h"
#include "console/core/ospreon_view.h"
#include "console/core/service_objects.h"
#include "interfaces/config_store.h"
#include "interfaces/guids.h"
#include "interfaces/user_values.h"
#include "platform/com/variant.h"
#include "platform/com/variant_interface.h"
#include "service/client/service_client.h"

namespace ospreon::console {

namespace {

const QString kEnable = QString::fromLatin1(kEnableText);
const QString kDisable = QString::fromLatin1(kDisableText);
const QString kError = QString::fromLatin1(kErrorText);

int IconFor(const std::string& type, bool started)
{
    int icon = kOtherIcon;
    if (type == "Mailboxwarden")
        icon = kPop3Icon;
    else if (type == "Pagewarden")
        icon = kWebIcon;
    else if (type == "Relaywarden")
        icon = kSmtpIcon;
    return started ? icon + 1 : icon;
}

// "|" -> "/" -> "--" -> "\" -> "|"; anything else starts the cycle.
QString NextIndicator(const QString& current)
{
    if (current == QLatin1String("|"))
        return QStringLiteral("/");
    if (current == QLatin1String("/"))
        return QStringLiteral("--");
    if (current == QLatin1String("--"))
        return QStringLiteral("\\");
    return QStringLiteral("|");
}

std::optional<QString> ReadValue(IUser* record, std::string_view key)
{
    std::string text;
    if (FAILED(ReadInfoText(record, key, text)))
        return std::nullopt;
    return QString::fromStdString(text);
}

} // namespace

bool COspreonView::fillMonitorList(bool forImport)
{
    m_frame->showDaemonState();
    m_enabledCount = 0;
    KillTimer(kRefreshTimer);
    DeleteAllItems();

    // Creating the configuration store is the test that the service can be reached.
    if (!CreateServiceObject<IConfigStore>(CLSID_ConfigStore)) {
        m_frame->clearServiceReady();
        return false;
    }

    if (ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore)) {
        Result<std::vector<client::ListedRecord>> records = client::ListRecords(
            store.get(), {"Status", "Monitor_Result", "Monitor_Parameter", "Monitor_InterVal (s)"});
        BeginUpdate();
        for (client::ListedRecord& record :
             records ? *records : std::vector<client::ListedRecord>{}) {
            record.values.resize(4);
            const bool started = !record.problem && record.values[0] == "Enable";
            const int icon = IconFor(record.type, started);
            const bool marked = started && record.values[1] != "Ok";
            const int row = InsertItem(GetItemCount(), QString::fromStdString(record.name),
                                       icon - kFirstTypeIcon, quintptr(icon), marked ? 1 : 0);
            if (record.problem) {
                // Listed, with why it cannot be shown whole.
                SetItemText(row, kPointColumn, QString::fromStdString(record.problem->message));
                continue;
            }
            SetItemText(row, kPointColumn, QString::fromStdString(record.values[2]));
            SetItemText(row, kStatusColumn, started ? kEnable : kDisable);
            if (started)
                ++m_enabledCount;
            SetItemText(row, kErrorColumn, marked ? kError : QString());
            SetItemText(row, kIntervalColumn, QString::fromStdString(record.values[3]));
        }
        EndUpdate();
        if (!records)
            std::fprintf(stderr, "ospreon: %s\n", records.error().message.c_str());
    }

    if (forImport)
        applyProxyOptions();
    if (m_enabledCount > 0)
        SetTimer(kRefreshTimer, kRefreshPeriodMs);
    return true;
}

void COspreonView::statusRefresh()
{
    // Guards against re-entry while a refresh waits in a nested message loop.
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    m_frame->showDaemonState();
    const int rows = GetItemCount();
    ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore);
    if (!store) {
        busy = false;
        return;
    }
    for (int row = 0; row < rows; ++row) {
        if (GetItemText(row, kStatusColumn) != kEnable)
            continue;
        SetItemText(row, kActionColumn, NextIndicator(GetItemText(row, kActionColumn)));
        Result<ComPtr<IUser>> record =
            client::OpenRecord(store.get(), GetItemText(row, kNameColumn).toStdString());
        if (!record) {
            busy = false;
            return;
        }
        std::optional<QString> result = ReadValue(record->get(), "Monitor_Result");
        if (!result)
            continue;
        const bool shownError = !GetItemText(row, kErrorColumn).isEmpty();
        if (*result != QLatin1String("Ok") && !shownError) {
            SetItemText(row, kErrorColumn, kError);
            SetItemStateImage(row, 1);
        } else if (*result == QLatin1String("Ok") && shownError) {
            SetItemText(row, kErrorColumn, QString());
            SetItemStateImage(row, 0);
        }
    }
    if (!window()->isMinimized())
        update();
    busy = false;
}

} // namespace ospreon::console
