// The commands that act on the selected rows' monitors: Start, Stop and Delete,
// and the log file change that the Advanced page applies.

#include <cstdio>
#include <vector>

#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/monitor_icons.h"
#include "console/core/ospreon_view.h"
#include "console/core/service_objects.h"
#include "console/ui/prompter.h"
#include "interfaces/guids.h"
#include "interfaces/user_values.h"
#include "service/client/service_client.h"

namespace ospreon::console {

namespace {

const char kSelectMessage[] = "Select One or More Monitor From The List Please!";
const char kDeleteQuestion[] = "Proceed to delete all selected monitors?";
const char kDeleteCaption[] = "attention";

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
    int row = GetNextSelected();
    if (row < 0) {
        ui::MessageBox(QString::fromLatin1(kSelectMessage), ui::MessageIcon::Information);
        return;
    }
    while (row >= 0) {
        const int next = GetNextSelected(row);
        (void)setMonitorEnabled(row, enable);
        row = next;
    }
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
    SetItemText(row, kStatusColumn, QString::fromLatin1(newStatus));
    SetItemText(row, kErrorColumn, QString());
    SetItemText(row, kActionColumn, QString());
    record.reset();

    // Odd icons are the started ones.
    const quintptr icon = enable ? GetItemData(row) + 1 : GetItemData(row) - 1;
    SetItemData(row, icon);
    SetItemImage(row, int(icon) - kFirstTypeIcon);

    if (m_enabledCount == 1)
        SetTimer(kRefreshTimer, kRefreshPeriodMs);
    else if (m_enabledCount == 0)
        KillTimer(kRefreshTimer);
    return true;
}

void COspreonView::OnDeleteMonitor()
{
    int row = GetNextSelected();
    if (row < 0)
        return;
    if (ui::MessageBox(QString::fromLatin1(kDeleteQuestion), ui::MessageIcon::Warning,
                       ui::MessageButtons::OkCancel,
                       QString::fromLatin1(kDeleteCaption)) != ui::Answer::Ok)
        return;

    // Every monitor first; the rows go afterwards, so the indexes hold meanwhile.
    std::vector<int> removed;
    while (row >= 0) {
        const int next = GetNextSelected(row);
        if (deleteMonitorRow(row))
            removed.push_back(row);
        row = next;
    }
    if (removed.empty())
        return;
    for (std::size_t i = 0; i < removed.size(); ++i)
        DeleteItem(removed[i] - int(i));
    if (m_enabledCount == 0)
        KillTimer(kRefreshTimer);

    if (GetItemCount() > 0) {
        // The row that followed the last one removed, or the first when that was
        // the end of the list.
        int select = removed.back() - int(removed.size() - 1);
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

} // namespace ospreon::console
