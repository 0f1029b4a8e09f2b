// The commands that act on the selected rows' monitors: Start, Stop and Delete,
// and the log file change that the Advanced page applies.

#include <cstdio>
#include <vector>

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStatusBar>

#include "console/core/bulk_run.h"
#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/monitor_icons.h"
#include "console/core/ospreon_view.h"
#include "console/core/service_objects.h"
#include "console/ui/prompter.h"
#include "interfaces/guids.h"
#include "interfaces/user_values.h"
#include "platform/base/ascii.h"
#include "service/client/service_client.h"

namespace ospreon::console {

namespace {

const char kSelectMessage[] = "Select One or More Monitor From The List Please!";
const char kDeleteQuestion[] = "Proceed to delete all selected monitors?";
const char kDeleteCaption[] = "attention";
// How many names the delete question lists before it counts the rest.
constexpr int kNamesShown = 3;

// The rows' monitor names.
QStringList NamesOf(const COspreonView& view, const QList<int>& rows)
{
    QStringList names;
    for (int row : rows)
        names << view.GetItemText(row, kNameColumn);
    return names;
}

// The rows' monitor names as the service takes them.
std::vector<std::string> ServiceNames(const COspreonView& view, const QList<int>& rows)
{
    std::vector<std::string> names;
    names.reserve(size_t(rows.size()));
    for (int row : rows)
        names.push_back(view.GetItemText(row, kNameColumn).toStdString());
    return names;
}

// The question, then what it deletes: the monitor's name, or how many and the
// first few names.
QString DeleteQuestion(const COspreonView& view, const QList<int>& rows)
{
    const QStringList names = NamesOf(view, rows.mid(0, kNamesShown));
    QString what;
    if (rows.size() == 1) {
        what = names.first();
    } else {
        what = QStringLiteral("%1 monitors: %2")
                   .arg(rows.size())
                   .arg(names.join(QStringLiteral(", ")));
        if (rows.size() > kNamesShown)
            what += QStringLiteral(" and %1 more").arg(rows.size() - kNamesShown);
    }
    return QString::fromLatin1(kDeleteQuestion) + QStringLiteral("\n\n") + what;
}

// A batch the service refused as a whole: nothing of it was changed, and the
// command stops there.
void ShowBatchFailure(const Error& error)
{
    ui::MessageBoxWithDetails(QStringLiteral("The monitors could not be changed."),
                              QString::fromStdString(error.message), ui::MessageIcon::Warning);
}

// Selected monitors the service no longer holds (removed elsewhere): their rows
// stay as they are until the list is filled anew, and the status bar says why
// nothing happened to them.
void NoteMissing(CMainFrame& frame, int missing)
{
    if (missing > 0)
        frame.statusBar()->showMessage(
            missing == 1
                ? QStringLiteral("One of the selected monitors no longer exists.")
                : QStringLiteral("%1 of the selected monitors no longer exist.").arg(missing));
}

// A bulk command while it runs: the progress, the commands held, and the list's
// refills kept off the rows it is changing.
struct BulkScope
{
    BulkScope(CMainFrame* frame, const QString& doing, int total, int delayMs, CBulkRun*& running)
        : run(frame, doing, total, delayMs), m_frame(frame), m_running(running)
    {
        m_running = &run;
        m_frame->router().setHeld(true);
    }
    ~BulkScope()
    {
        m_frame->router().setHeld(false);
        m_running = nullptr;
        m_frame->router().updateActions();
        m_frame->closeIfPending();
    }
    BulkScope(const BulkScope&) = delete;
    BulkScope& operator=(const BulkScope&) = delete;

    CBulkRun run;

private:
    CMainFrame* m_frame;
    CBulkRun*& m_running;
};

} // namespace

void COspreonView::OnStartMonitor()
{
    startOrStopSelected(true);
}

void COspreonView::OnStopMonitor()
{
    startOrStopSelected(false);
}

void COspreonView::startOrStopSelected(bool enable)
{
    const QList<int> rows = GetSelectedRows();
    if (rows.isEmpty()) {
        ui::MessageBox(QString::fromLatin1(kSelectMessage), ui::MessageIcon::Information);
        return;
    }
    ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore);
    if (!store)
        return;
    BulkScope bulk(
        m_frame, enable ? QStringLiteral("Starting monitors") : QStringLiteral("Stopping monitors"),
        int(rows.size()), m_bulkDelayMs, m_bulk);
    int missing = 0;
    for (qsizetype first = 0; first < rows.size(); first += m_bulkBatch) {
        emit bulkProgress(int(first), int(rows.size()));
        if (!bulk.run.proceed(int(first)))
            break;
        const QList<int> batch = rows.mid(first, m_bulkBatch);
        Result<std::vector<client::BatchOutcome>> done =
            client::SetStatusOfMany(store.get(), ServiceNames(*this, batch), enable);
        if (!done) {
            ShowBatchFailure(done.error());
            break;
        }
        QList<int> changed;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if ((*done)[size_t(i)] == client::BatchOutcome::Done)
                changed.append(batch[i]);
            else if ((*done)[size_t(i)] == client::BatchOutcome::Missing)
                ++missing;
        }
        showStartedOrStopped(changed, enable);
    }
    NoteMissing(*m_frame, missing);
}

void COspreonView::showStartedOrStopped(const QList<int>& rows, bool enable)
{
    if (rows.isEmpty())
        return;
    const int scroll = itemView()->verticalScrollBar()->value();
    BeginUpdate();
    for (int row : rows) {
        // As setMonitorEnabled shows one row.
        m_enabledCount += enable ? 1 : -1;
        if (!enable)
            SetItemStateImage(row, 0);
        showRowEnabled(row, enable);
    }
    EndUpdate();
    itemView()->verticalScrollBar()->setValue(scroll);
}

void COspreonView::cancelBulk()
{
    if (m_bulk)
        m_bulk->cancel();
}

bool COspreonView::setMonitorEnabled(int row, bool enable)
{
    ComPtr<IUser> record = OpenRecord(GetItemText(row, kNameColumn).toStdString());
    if (!record)
        return false;
    std::string status;
    if (FAILED(ReadInfoText(record.get(), "Status", status)))
        status.clear();

    const char* newStatus = enable ? kEnableText : kDisableText;
    if (status == newStatus)
        return false;
    if (enable) {
        ++m_enabledCount;
    } else {
        --m_enabledCount;
        SetItemStateImage(row, 0);
        if (!window()->isMinimized())
            update();
    }
    // The service resets the result with the state; a failed write shows at the
    // next refresh.
    (void)WriteInfoText(record.get(), "Status", newStatus);
    (void)WriteInfoText(record.get(), "Monitor_Result", "Ok");
    record.reset();
    showRowEnabled(row, enable);
    return true;
}

void COspreonView::showRowEnabled(int row, bool enable)
{
    SetItemText(row, kStatusColumn, QString::fromLatin1(enable ? kEnableText : kDisableText));
    SetItemText(row, kErrorColumn, QString());
    SetItemText(row, kActionColumn, QString());
    // Odd icons are the started ones.
    const quintptr icon = enable ? GetItemData(row) + 1 : GetItemData(row) - 1;
    SetItemData(row, icon);
    SetItemImage(row, int(icon) - kFirstTypeIcon);
    // The refresh timer runs exactly while a monitor is started.
    if (m_enabledCount == 1)
        SetTimer(kRefreshTimer, kRefreshPeriodMs);
    else if (m_enabledCount == 0)
        KillTimer(kRefreshTimer);
}

void COspreonView::OnDeleteMonitor()
{
    const QList<int> rows = GetSelectedRows();
    if (rows.isEmpty())
        return;
    if (ui::MessageBox(DeleteQuestion(*this, rows), ui::MessageIcon::Warning,
                       ui::MessageButtons::OkCancel,
                       QString::fromLatin1(kDeleteCaption)) != ui::Answer::Ok)
        return;
    ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore);
    if (!store)
        return;

    // Batch by batch, the monitors and then their rows: the rows before a batch's
    // are gone when it runs, so each index moves up by the rows removed so far.
    BulkScope bulk(m_frame, QStringLiteral("Deleting monitors"), int(rows.size()), m_bulkDelayMs,
                   m_bulk);
    int removedCount = 0;
    int missing = 0;
    int lastRemoved = -1; // as numbered before the command
    for (qsizetype first = 0; first < rows.size(); first += m_bulkBatch) {
        emit bulkProgress(int(first), int(rows.size()));
        if (!bulk.run.proceed(int(first)))
            break;
        QList<int> batch = rows.mid(first, m_bulkBatch);
        for (int& row : batch)
            row -= removedCount;
        Result<std::vector<client::BatchOutcome>> done =
            client::RemoveMany(store.get(), ServiceNames(*this, batch));
        if (!done) {
            ShowBatchFailure(done.error());
            break;
        }
        QList<int> removed;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if ((*done)[size_t(i)] != client::BatchOutcome::Done) {
                ++missing;
                continue;
            }
            if (GetItemText(batch[i], kStatusColumn) == QLatin1String(kEnableText))
                --m_enabledCount;
            removed.append(batch[i]);
            lastRemoved = batch[i] + removedCount;
        }
        removeRows(removed);
        removedCount += int(removed.size());
    }
    NoteMissing(*m_frame, missing);
    if (removedCount == 0)
        return;
    if (m_enabledCount == 0)
        KillTimer(kRefreshTimer);

    if (bulk.run.cancelled()) {
        // The monitors left undeleted stay selected, for the user to go on with;
        // no other row joins them.
        update();
    } else if (GetItemCount() > 0) {
        // The row that followed the last one removed, or the first when that was
        // the end of the list.
        int select = lastRemoved - (removedCount - 1);
        if (select >= GetItemCount())
            select = 0;
        const unsigned both = controls::ItemSelected | controls::ItemFocused;
        SetItemState(select, both, both);
        m_frame->LoadMonitorIntoPages(select);
        update();
    } else if (!m_frame->settingsHidden()) {
        m_frame->toggleSettingsWindow();
    }
}

void COspreonView::removeRows(const QList<int>& removed)
{
    if (removed.isEmpty())
        return;
    const int scroll = itemView()->verticalScrollBar()->value();
    BeginUpdate();
    for (qsizetype i = 0; i < removed.size(); ++i)
        DeleteItem(removed[i] - int(i));
    EndUpdate();
    itemView()->verticalScrollBar()->setValue(scroll);
}

bool COspreonView::deleteMonitorRow(int row)
{
    ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore);
    if (!store)
        return false;
    if (Result<void> removed =
            client::RemoveRecord(store.get(), GetItemText(row, kNameColumn).toStdString());
        !removed) {
        std::fprintf(stderr, "ospreon: %s\n", removed.error().message.c_str());
        return false;
    }
    if (GetItemText(row, kStatusColumn) == QLatin1String(kEnableText))
        --m_enabledCount;
    return true;
}

int COspreonView::deleteMonitorsOfType(const QString& typeName)
{
    // The type's own prefix, " of " included: removing "Page" leaves "Pagewarden of
    // ..." alone.
    const std::string prefix = typeName.toStdString() + " of ";
    QList<int> removed;
    for (int row = 0; row < GetItemCount(); ++row) {
        if (StartsWithNoCase(GetItemText(row, kNameColumn).toStdString(), prefix) &&
            deleteMonitorRow(row))
            removed.append(row);
    }
    if (removed.isEmpty())
        return 0;
    removeRows(removed);
    if (m_enabledCount == 0)
        KillTimer(kRefreshTimer);
    if (GetItemCount() > 0) {
        int row = removed.last() - int(removed.size() - 1);
        if (row == GetItemCount())
            row = 0;
        // The row takes the focus, its own selection as it is, and shows as if the
        // user had chosen it.
        m_restoring = true;
        SetItemState(row, controls::ItemFocused, controls::ItemFocused);
        m_restoring = false;
        m_frame->LoadMonitorIntoPages(row);
        update();
    } else if (!m_frame->settingsHidden()) {
        m_frame->toggleSettingsWindow();
    }
    return int(removed.size());
}

} // namespace ospreon::console
