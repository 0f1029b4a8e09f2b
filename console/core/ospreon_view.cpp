#include "console/core/ospreon_view.h"

#include <QAbstractItemView>
#include <QTimerEvent>

#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/monitor_icons.h"
#include "platform/com/activation.h"

namespace ospreon::console {

COspreonView::COspreonView(CMainFrame* frame, QWidget* parent) : CListViewEx(parent), m_frame(frame)
{
    m_comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // The table inside is what screen readers read.
    itemView()->setAccessibleName(QStringLiteral("Monitors"));
    connect(this, &CListViewEx::itemChanged, this, &COspreonView::OnItemChanged);
    connect(this, &CListViewEx::doubleClicked, this, [this] { OnDoubleClick(); });
}

COspreonView::~COspreonView()
{
    if (m_comInitialised)
        CoUninitialize();
}

void COspreonView::OnInitialUpdate()
{
    const QList<QIcon> typeIcons = TypeIcons();
    SetNormalImages(typeIcons);
    SetSmallImages(typeIcons);
    SetStateImages(StateIcons());

    InsertColumn(kNameColumn, QStringLiteral("MonitorName"), Qt::AlignLeft, 200);
    InsertColumn(kPointColumn, QStringLiteral("MonitoringPoint"), Qt::AlignLeft, 200);
    InsertColumn(kStatusColumn, QStringLiteral("Status"), Qt::AlignRight, 60);
    InsertColumn(kErrorColumn, QStringLiteral("Error"), Qt::AlignRight, 40);
    InsertColumn(kIntervalColumn, QStringLiteral("Interval"), Qt::AlignRight, 40);
    InsertColumn(kActionColumn, QStringLiteral("Action"), Qt::AlignRight, 30);

    ImportMonitors(QString(), false);
}

void COspreonView::SetTimer(int id, int periodMs)
{
    if (id == kRefreshTimer)
        m_refreshTimer.start(periodMs, this);
}

void COspreonView::KillTimer(int id)
{
    if (id == kRefreshTimer)
        m_refreshTimer.stop();
}

bool COspreonView::isTimerRunning(int id) const
{
    return id == kRefreshTimer && m_refreshTimer.isActive();
}

void COspreonView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_refreshTimer.timerId()) {
        OnTimer(kRefreshTimer);
        return;
    }
    CListViewEx::timerEvent(event);
}

void COspreonView::OnTimer(int id)
{
    if (id == kRefreshTimer)
        statusRefresh();
}

void COspreonView::OnViewMode(unsigned id)
{
    switch (id) {
    case ID_VIEW_SMALLICON:
        SetViewMode(ViewMode::SmallIcon);
        break;
    case ID_VIEW_LARGEICON:
        SetViewMode(ViewMode::Icon);
        break;
    case ID_VIEW_LIST:
        SetViewMode(ViewMode::List);
        break;
    case ID_VIEW_DETAILS:
        SetViewMode(ViewMode::Report);
        break;
    case ID_VIEW_LINEUP:
        Arrange();
        break;
    default: // ID_VIEW_BYNAME does nothing
        break;
    }
}

void COspreonView::OnUpdateViewMode(ui::CommandUi& ui) const
{
    ui.Enable();
    ViewMode chosen;
    switch (ui.id()) {
    case ID_VIEW_SMALLICON:
        chosen = ViewMode::SmallIcon;
        break;
    case ID_VIEW_LARGEICON:
        chosen = ViewMode::Icon;
        break;
    case ID_VIEW_LIST:
        chosen = ViewMode::List;
        break;
    case ID_VIEW_DETAILS:
        chosen = ViewMode::Report;
        break;
    default:
        return; // arrange and by-name are never marked
    }
    ui.SetCheck(viewMode() == chosen);
}

void COspreonView::OnItemChanged(int row, unsigned, unsigned newState)
{
    // Only a row that became exactly selected and focused is loaded.
    if (newState == (controls::ItemSelected | controls::ItemFocused))
        m_frame->LoadMonitorIntoPages(row);
}

void COspreonView::OnDoubleClick()
{
    m_frame->toggleSettingsWindow();
    m_frame->RecalcLayout();
}

} // namespace ospreon::console
