// The monitor list's contents: the fill from the service and the status refresh.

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
        LONG count = 0;
        if (FAILED(store->get_Count(&count)))
            count = 0;
        BeginUpdate();
        for (LONG index = 1; index <= count; ++index) {
            com::Variant item;
            if (FAILED(store->get_Item(index, item.put())))
                continue;
            ComPtr<IUser> record = com::FromVariant<IUser>(item.get());
            if (!record)
                continue;
            std::string name;
            (void)ReadUserName(record.get(), name); // unreadable: the row has no text
            std::string status;
            const bool started =
                SUCCEEDED(ReadInfoText(record.get(), "Status", status)) && status == "Enable";
            std::string type;
            if (FAILED(ReadServiceType(record.get(), type)))
                continue;
            const int icon = IconFor(type, started);
            std::optional<QString> result = ReadValue(record.get(), "Monitor_Result");
            const bool marked = started && result && *result != QLatin1String("Ok");

            const int row = InsertItem(GetItemCount(), QString::fromStdString(name),
                                       icon - kFirstTypeIcon, quintptr(icon), marked ? 1 : 0);
            if (std::optional<QString> point = ReadValue(record.get(), "Monitor_Parameter"))
                SetItemText(row, kPointColumn, *point);
            SetItemText(row, kStatusColumn, started ? kEnable : kDisable);
            if (started)
                ++m_enabledCount;
            SetItemText(row, kErrorColumn, marked ? kError : QString());
            if (std::optional<QString> interval = ReadValue(record.get(), "Monitor_InterVal (s)"))
                SetItemText(row, kIntervalColumn, *interval);
        }
        EndUpdate();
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
        ComPtr<IUserRef> ref = CreateLocalObject<IUserRef>(CLSID_UserRef);
        if (!ref) {
            busy = false;
            return;
        }
        SetItemText(row, kActionColumn, NextIndicator(GetItemText(row, kActionColumn)));
        com::Variant object;
        if (FAILED(NameRecord(ref.get(), GetItemText(row, kNameColumn).toStdString())) ||
            FAILED(store->Open(ref.get())) || FAILED(ref->get_Object(object.put()))) {
            busy = false;
            return;
        }
        ComPtr<IUser> record = com::FromVariant<IUser>(object.get());
        if (!record)
            continue;
        std::optional<QString> result = ReadValue(record.get(), "Monitor_Result");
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
