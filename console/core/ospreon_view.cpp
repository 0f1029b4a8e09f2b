#include "console/core/ospreon_view.h"

#include <algorithm>
#include <optional>

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QShortcut>
#include <QTimerEvent>

#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/monitor_icons.h"
#include "platform/com/activation.h"

namespace ospreon::console {

namespace {

// Room around a column heading: the header's own margins and its sort mark.
constexpr int kHeadingPadding = 16;

} // namespace

COspreonView::COspreonView(CMainFrame* frame, QWidget* parent) : CListViewEx(parent), m_frame(frame)
{
    // The rows' view is what screen readers read; the list around it is named too.
    SetListAccessibleName(QStringLiteral("Monitors"));
    setAccessibleName(QStringLiteral("Monitor list"));
    connect(this, &CListViewEx::itemChanged, this, &COspreonView::OnItemChanged);
    connect(this, &CListViewEx::doubleClicked, this, [this] { OnDoubleClick(); });
    setUpKeyboard();
}

void COspreonView::setUpKeyboard()
{
    // The keys of the rows act while the list has the focus, never on a field of
    // the settings pane.
    const auto listKey = [this](const QKeySequence& key, auto handler) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    listKey(QKeySequence::Delete, [this] { m_frame->router().execute(ID_DELETE_MONITOR); });
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        listKey(QKeySequence(key), [this] {
            int row = GetFocusedItem();
            if (row < 0)
                row = GetNextSelected();
            if (row < 0)
                return;
            if (!(GetItemState(row) & controls::ItemSelected))
                SetItemState(row, controls::ItemSelected, controls::ItemSelected);
            emit rowActivated(row);
        });
    }
    // The menu key comes as a context menu event; Shift+F10 is its other key.
    listKey(QKeySequence(Qt::SHIFT | Qt::Key_F10),
            [this] { emit rowMenuRequested(rowMenuPoint()); });
}

QPoint COspreonView::rowMenuPoint() const
{
    QAbstractItemView* view = itemView();
    int row = GetFocusedItem();
    if (row < 0)
        row = GetNextSelected();
    const QRect rect = row >= 0 ? view->visualRect(view->model()->index(row, 0)) : QRect();
    const QPoint local = rect.isValid() && view->viewport()->rect().intersects(rect)
                             ? rect.bottomLeft() + QPoint(rect.height(), 0)
                             : QPoint(0, 0);
    return view->viewport()->mapToGlobal(local);
}

void COspreonView::contextMenuEvent(QContextMenuEvent* event)
{
    // The views leave the event to the list: a right click (which has selected the
    // row under it) opens the menu there, the menu key at the focused row.
    emit rowMenuRequested(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                      : rowMenuPoint());
    event->accept();
}

COspreonView::~COspreonView()
{
    // The list goes with the main window, at the end of the console.
    BackupOnExit();
}

void COspreonView::OnInitialUpdate()
{
    const QList<QIcon> typeIcons = TypeIcons();
    SetNormalImages(typeIcons);
    SetSmallImages(typeIcons);
    SetStateImages(StateIcons());
    SetStateImageTexts({QStringLiteral("Error: the last check failed")});

    // The widths are those of the classic 8-point dialog font; a wider desktop
    // font still shows every heading whole.
    const struct
    {
        Column column;
        const char* heading;
        Qt::Alignment alignment;
        int width;
    } columns[] = {
        {kNameColumn, "MonitorName", Qt::AlignLeft, 200},
        {kPointColumn, "MonitoringPoint", Qt::AlignLeft, 200},
        {kStatusColumn, "Status", Qt::AlignRight, 60},
        {kErrorColumn, "Error", Qt::AlignRight, 40},
        {kIntervalColumn, "Interval", Qt::AlignRight, 40},
        {kActionColumn, "Action", Qt::AlignRight, 30},
        {kLastCheckColumn, "LastCheck", Qt::AlignLeft, 0},
        {kFailuresColumn, "Failures", Qt::AlignRight, 50},
        {kReasonColumn, "Reason", Qt::AlignLeft, 600},
    };
    const QFontMetrics metrics(itemView()->font());
    // A time shows whole: "2023-11-14 22:13:20".
    const int timeWidth =
        metrics.horizontalAdvance(QStringLiteral("8888-88-88 88:88:88")) + kHeadingPadding;
    for (const auto& c : columns) {
        const QString heading = QString::fromLatin1(c.heading);
        const int width = c.column == kLastCheckColumn ? timeWidth : c.width;
        InsertColumn(c.column, heading, c.alignment,
                     std::max(width, metrics.horizontalAdvance(heading) + kHeadingPadding));
    }
    // "|", "/", "--", "\\" only show that the refresh runs: nothing to read aloud.
    SetColumnSpoken(kActionColumn, false);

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

namespace {

// The list style a view-mode command chooses; none for arrange and by-name.
std::optional<controls::CListViewEx::ViewMode> ModeOf(unsigned id)
{
    switch (id) {
    case ID_VIEW_SMALLICON:
        return controls::CListViewEx::ViewMode::SmallIcon;
    case ID_VIEW_LARGEICON:
        return controls::CListViewEx::ViewMode::Icon;
    case ID_VIEW_LIST:
        return controls::CListViewEx::ViewMode::List;
    case ID_VIEW_DETAILS:
        return controls::CListViewEx::ViewMode::Report;
    default:
        return std::nullopt;
    }
}

} // namespace

void COspreonView::OnViewMode(unsigned id)
{
    if (std::optional<ViewMode> mode = ModeOf(id))
        SetViewMode(*mode);
    else if (id == ID_VIEW_LINEUP)
        Arrange();
    // ID_VIEW_BYNAME does nothing.
}

void COspreonView::OnUpdateViewMode(ui::CommandUi& ui) const
{
    ui.Enable();
    if (std::optional<ViewMode> mode = ModeOf(ui.id()))
        ui.SetCheck(viewMode() == *mode); // arrange and by-name are never marked
}

void COspreonView::OnItemChanged(int row, unsigned, unsigned newState)
{
    // Only a row that became exactly selected and focused is loaded; a refill
    // putting the selection back loads nothing over what the pages hold.
    if (!m_restoring && newState == (controls::ItemSelected | controls::ItemFocused))
        m_frame->LoadChosenMonitor(row);
}

void COspreonView::OnDoubleClick()
{
    m_frame->toggleSettingsWindow();
    m_frame->RecalcLayout();
}

} // namespace ospreon::console
