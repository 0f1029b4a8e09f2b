// The monitor list's contents: the fill from the service and the status refresh.

#include <cstdio>

#include <QAbstractItemView>
#include <QDateTime>
#include <QScopedValueRollback>
#include <QScrollBar>

#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/monitor_icons.h"
#include "console/core/ospreon_view.h"
#include "console/core/service_objects.h"
#include "console/options/proxy_options.h"
#include "console/ui/prompter.h"
#include "interfaces/config_store.h"
#include "interfaces/guids.h"
#include "interfaces/user_values.h"
#include "platform/base/ascii.h"
#include "platform/com/variant.h"
#include "platform/com/variant_interface.h"
#include "service/client/daemon_status.h"
#include "service/client/service_client.h"

namespace ospreon::console {

namespace {

const QString kEnable = QString::fromLatin1(kEnableText);
const QString kDisable = QString::fromLatin1(kDisableText);
const QString kError = QString::fromLatin1(kErrorText);
const QString kMissing = QString::fromLatin1(kMissingText);

// Maps a record's service type to its list icon; any type other than the three named here gets
// kOtherIcon.
int IconFor(const std::string& type, bool started)
{
    int icon = kOtherIcon;
    if (type == "Mailboxwarden")
        icon = kPop3Icon;
    else if (type == "Pagewarden")
        icon = kWebIcon;
    else if (type == "Relaywarden")
        icon = kSmtpIcon;
    // A type's started image is the one after its stopped image: a started Pagewarden gets
    // kWebIcon + 1, a stopped one kWebIcon.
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

// The record's text under key, or nullopt when the read fails, so callers can tell a failed read
// from an empty value.
std::optional<QString> ReadValue(IUser* record, std::string_view key)
{
    std::string text;
    if (FAILED(ReadInfoText(record, key, text)))
        return std::nullopt;
    return QString::fromStdString(text);
}

} // namespace

int COspreonView::appendMonitorRow(const QString& recordName, const QString& type)
{
    // A new monitor is stopped: the image of its type's stopped monitors.
    const int icon = IconFor(type.toStdString(), false);
    // The image is given relative to kFirstTypeIcon, and the absolute icon number is passed as
    // well.
    return InsertItem(GetItemCount(), recordName, icon - kFirstTypeIcon, quintptr(icon));
}

void COspreonView::showRecordColumns(int row, IUser* record)
{
    // A read that fails leaves its column empty. The error column marks started
    // monitors only, as the list's fill does: a new monitor is stopped.
    const std::pair<int, std::string_view> columns[] = {{kPointColumn, "Monitor_Parameter"},
                                                        {kStatusColumn, "Status"},
                                                        {kIntervalColumn, "Monitor_InterVal (s)"}};
    for (const auto& [column, key] : columns)
        SetItemText(row, column, ReadValue(record, key).value_or(QString()));
}

bool COspreonView::IsMonitorNameInList(const QString& recordName) const
{
    for (int row = 0; row < GetItemCount(); ++row) {
        // Letter case is ignored, so a row named "Web1" matches "WEB1".
        if (GetItemText(row, kNameColumn).compare(recordName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool COspreonView::fillMonitorList(bool forImport)
{
    // m_filling stays set until this call returns on any path, which keeps refillIfChanged from
    // starting a fill inside this one.
    const QScopedValueRollback<bool> filling(m_filling, true);
    m_frame->showDaemonState();
    m_enabledCount = 0;
    // The rows and the timer go before the service is tested, so a failed fill leaves an empty
    // list, no refresh timer and m_monitorsRead false.
    KillTimer(kRefreshTimer);
    DeleteAllItems();
    m_monitorsRead = false;

    // Creating the configuration store is the test that the service can be reached.
    if (!CreateServiceObject<IConfigStore>(CLSID_ConfigStore)) {
        // The service cannot be reached: the frame is told, and false is returned with the list
        // already empty.
        m_frame->clearServiceReady();
        return false;
    }

    // The counter is taken before the records are listed, so a change made during the listing
    // leaves it behind the service's and the next refillIfChanged fills again.
    m_filledAt = changeCount();
    // When the user store cannot be created the list stays empty, yet the call still returns true.
    if (ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore)) {
        Result<std::vector<client::ListedRecord>> records = client::ListRecords(
            store.get(), {"Status", "Monitor_Result", "Monitor_Parameter", "Monitor_InterVal (s)"});
        BeginUpdate();
        for (client::ListedRecord& record :
             records ? *records : std::vector<client::ListedRecord>{}) {
            // Pads the four requested values so the indexes below are valid; a value that did not
            // come back reads as an empty string.
            record.values.resize(4);
            // Only the exact text "Enable" counts as started, and a record with a problem is never
            // started.
            const bool started = !record.problem && record.values[0] == "Enable";
            const int icon = IconFor(record.type, started);
            // Only started monitors are marked, and any result other than "Ok", an empty one
            // included, marks them: Enable with "Timeout" is marked, Disable with "Timeout" is
            // not.
            const bool marked = started && record.values[1] != "Ok";
            // The last argument is the row's state image, 1 for a marked row, the same value
            // statusRefresh passes to SetItemStateImage.
            const int row = InsertItem(GetItemCount(), QString::fromStdString(record.name),
                                       icon - kFirstTypeIcon, quintptr(icon), marked ? 1 : 0);
            // A problem row keeps an empty Status column, so statusRefresh skips it and it is not
            // counted as started.
            if (record.problem) {
                // Listed, with why it cannot be shown whole.
                const QString reason = QString::fromStdString(record.problem->message);
                SetItemText(row, kPointColumn, reason);
                SetItemText(row, kReasonColumn, reason);
                SetItemToolTip(row, reason);
                continue;
            }
            SetItemText(row, kPointColumn, QString::fromStdString(record.values[2]));
            // statusRefresh recognises started rows by this exact kEnable text.
            SetItemText(row, kStatusColumn, started ? kEnable : kDisable);
            if (started)
                ++m_enabledCount;
            SetItemText(row, kErrorColumn, marked ? kError : QString());
            SetItemText(row, kIntervalColumn, QString::fromStdString(record.values[3]));
        }
        // Runs while updates are held; with no rows the range is 0 to -1, and showChecks returns
        // at once.
        showChecks(0, GetItemCount() - 1);
        EndUpdate();
        // A failed listing also leaves an empty list, and this flag tells it apart from an empty
        // store.
        m_monitorsRead = records.ok();
        // A store that cannot be read is no empty list: the file and SQLite's words.
        if (!records)
            ui::MessageBoxWithDetails(
                QStringLiteral("The monitors cannot be read: %1")
                    .arg(QString::fromStdString(records.error().message)),
                QStringLiteral("Restore the monitors from a monitor file (File > Import Monitors), "
                               "or move the store aside and run `wardenctl setup`."),
                ui::MessageIcon::Warning);
    }

    // Runs after the rows exist, because applyProxyOptions walks the rows by name.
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
    // A Start, Stop or Delete between its batches owns the rows.
    if (busy || m_bulk)
        return;
    // busy is a function-level static shared by every list, so each return below must clear it or
    // every later refresh would stop here.
    busy = true;
    m_frame->showDaemonState();
    (void)refillIfChanged();
    const int rows = GetItemCount();
    ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore);
    if (!store) {
        busy = false;
        return;
    }
    for (int row = 0; row < rows; ++row) {
        if (GetItemText(row, kStatusColumn) != kEnable)
            continue;
        // Each tick moves a started row's indicator one step: "|" becomes "/", and four ticks
        // bring it back to "|".
        SetItemText(row, kActionColumn, NextIndicator(GetItemText(row, kActionColumn)));
        Result<ComPtr<IUser>> record =
            client::OpenRecord(store.get(), GetItemText(row, kNameColumn).toStdString());
        if (!record) {
            // Gone or unreadable: marked, with the reason, and the rows below still
            // get their results.
            SetItemText(row, kErrorColumn, kMissing);
            SetItemStateImage(row, 1);
            SetItemToolTip(row, QString::fromStdString(record.error().message));
            continue;
        }
        std::optional<QString> result = ReadValue(record->get(), "Monitor_Result");
        // A result that cannot be read leaves the row as it was.
        if (!result)
            continue;
        // The row changes only on a transition. A "Missing" text counts as a shown error, so such
        // a row is cleared once its record opens with "Ok" again, but it keeps "Missing" while the
        // result is not Ok.
        const bool shownError = !GetItemText(row, kErrorColumn).isEmpty();
        if (*result != QLatin1String("Ok") && !shownError) {
            SetItemText(row, kErrorColumn, kError);
            SetItemStateImage(row, 1);
        } else if (*result == QLatin1String("Ok") && shownError) {
            SetItemText(row, kErrorColumn, QString());
            SetItemStateImage(row, 0);
        }
    }
    showChecks(0, rows - 1);
    if (!window()->isMinimized())
        update();
    busy = false;
}

std::optional<std::int64_t> COspreonView::changeCount() const
{
    Result<ComPtr<IServiceStatus>> status = client::OpenStatus();
    if (!status)
        return std::nullopt;
    Result<std::int64_t> count = client::ChangeCount(status->get());
    return count ? std::optional<std::int64_t>(*count) : std::nullopt;
}

bool COspreonView::refillIfChanged()
{
    // Not within a fill (its message box runs a nested event loop, and the timers
    // with it), nor between the batches of a Start, Stop or Delete.
    if (m_filling || m_bulk)
        return false;
    const std::optional<std::int64_t> count = changeCount();
    // An unreadable counter never refills; a counter that was nullopt at the last fill and is
    // readable now does.
    if (!count || count == m_filledAt)
        return false;
    // Kept by name: the rows may move, appear and vanish.
    QStringList selected;
    for (int row = GetNextSelected(); row >= 0; row = GetNextSelected(row))
        selected << GetItemText(row, kNameColumn);
    const QString shown = m_shownPosition >= 0 && m_shownPosition < GetItemCount()
                              ? GetItemText(m_shownPosition, kNameColumn)
                              : QString();
    const int scroll = itemView()->verticalScrollBar()->value();
    m_restoring = true;
    const bool filled = fillMonitorList();
    // Reset so that a shown monitor which vanished leaves no position.
    m_shownPosition = -1;
    for (int row = 0; row < GetItemCount(); ++row) {
        const QString name = GetItemText(row, kNameColumn);
        // Names are matched with letter case here.
        if (selected.contains(name))
            SetItemState(row, controls::ItemSelected, controls::ItemSelected);
        if (!shown.isEmpty() && name == shown)
            m_shownPosition = row;
    }
    // Set after the rows are back; the scroll bar clamps the old value to its new range.
    itemView()->verticalScrollBar()->setValue(scroll);
    m_restoring = false;
    return filled;
}

void COspreonView::showChecks(int firstRow, int lastRow)
{
    if (firstRow > lastRow)
        return;
    Result<ComPtr<IServiceStatus>> status = client::OpenStatus();
    if (!status)
        return;
    for (int row = firstRow; row <= lastRow; ++row) {
        if (GetItemText(row, kErrorColumn) == kMissing)
            continue;
        Result<std::optional<client::MonitorCheck>> check =
            client::ReadMonitorCheck(status->get(), GetItemText(row, kNameColumn).toStdString());
        // A failed read ends the pass, and the rows after it keep their earlier texts.
        if (!check)
            return;
        if (!*check) {
            SetItemText(row, kLastCheckColumn, QString());
            SetItemText(row, kFailuresColumn, QString());
            SetItemText(row, kReasonColumn, QString());
            continue;
        }
        const client::MonitorCheck& kept = **check;
        SetItemText(row, kLastCheckColumn,
                    kept.lastCheckMs > 0 ? QDateTime::fromMSecsSinceEpoch(kept.lastCheckMs)
                                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                         : QString());
        SetItemText(row, kFailuresColumn, QString::number(kept.failures));
        const QString reason = QString::fromStdString(kept.reason);
        SetItemText(row, kReasonColumn, reason);
        SetItemToolTip(row, reason);
    }
}

void COspreonView::applyProxyOptions()
{
    const options::ProxyOptions proxy = options::ProxyOptions::Read(options::ProxyReader::Monitors);
    for (int row = 0; row < GetItemCount(); ++row) {
        ComPtr<IUser> record = OpenRecord(GetItemText(row, kNameColumn).toStdString());
        std::string type;
        // Only records that open and whose type is Pagewarden, in any letter case, get the proxy;
        // OpenRecord prints open failures to stderr.
        if (!record || FAILED(ReadServiceType(record.get(), type)) ||
            !EqualsNoCase(type, "Pagewarden"))
            continue;
        // Without a proxy only ProxyServer is emptied; the user name and password stay.
        if (!proxy.byProxy) {
            (void)WriteInfoText(record.get(), "ProxyServer", "");
            continue;
        }
        (void)WriteInfoText(record.get(), "ProxyServer", proxy.url().toStdString());
        (void)WriteInfoText(record.get(), "ProxyUserName", proxy.user.toStdString());
        (void)WriteInfoText(record.get(), "ProxyPassword", proxy.password.toStdString());
    }
}

} // namespace ospreon::console
