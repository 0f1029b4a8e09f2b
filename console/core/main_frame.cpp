#include "console/core/main_frame.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QResizeEvent>
#include <QShortcut>
#include <QSizeGrip>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "console/controls/animated_logo.h"
#include "console/core/command_ids.h"
#include "console/core/daemon_status.h"
#include "console/core/frame_resources.h"
#include "console/core/menu_item_names.h"
#include "console/core/ospreon_app.h"
#include "console/core/ospreon_view.h"
#include "console/core/pictures.h"

namespace ospreon::console {

namespace {

// The toolbar's pictures: the icon theme's where it has a fitting one, our own
// drawing otherwise (the Views button's split window has no theme counterpart).
QIcon ToolbarIcon(unsigned id)
{
    switch (id) {
    case ID_NEW_MONITOR:
        return ThemeIcon(QStringLiteral("document-new"), QStringLiteral("new"));
    case ID_SAVE_MONITOR:
        return ThemeIcon(QStringLiteral("document-save"), QStringLiteral("save"));
    case ID_DELETE_MONITOR:
        return ThemeIcon(QStringLiteral("edit-delete"), QStringLiteral("delete"));
    // Themes draw playback and reload in a light grey, paler than a disabled
    // button: ours, in colour, so that enabled looks enabled.
    case ID_START_MONITOR:
        return OwnIcon(QStringLiteral("start"));
    case ID_STOP_MONITOR:
        return OwnIcon(QStringLiteral("stop"));
    case ID_REFRESH:
        return OwnIcon(QStringLiteral("refresh"));
    default:
        return OwnIcon(QStringLiteral("views"));
    }
}

} // namespace

CMainFrame::CMainFrame(COspreonApp& app, const ui::SettingsPaneMaker& makePane, QWidget* parent)
    : QMainWindow(parent), m_app(app)
{
    setWindowTitle(QStringLiteral("Ospreon"));
    setAccessibleName(QStringLiteral("Ospreon"));
    InstallMenuItemNames();

    createMenus();
    createToolBar();
    createStatusBar();

    // The splitter: the monitor list left, the settings window right.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_view = new COspreonView(this, m_splitter);
    m_settings = makePane(*this, m_splitter);
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_settings->widget());
    m_splitter->setSizes({550, 100});
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setAccessibleName(tr("Monitor list and settings"));
    for (int i = 0; i < m_splitter->count(); ++i)
        m_splitter->handle(i)->setAccessibleName(tr("Divider"));
    setCentralWidget(m_splitter);

    bindCommands();
    m_router.updateActions();
}

CMainFrame::~CMainFrame()
{
    // The list goes first, while the frame it backs up through is still whole.
    delete m_splitter;
}

ui::SettingsPane* CMainFrame::GetSettingsView() const
{
    return m_settingsHidden ? nullptr : m_settings;
}

void CMainFrame::createMenus()
{
    menuBar()->setAccessibleName(tr("Menu bar"));
    for (const MenuSpec& spec : MainMenus()) {
        QMenu* menu = menuBar()->addMenu(spec.title);
        menu->setAccessibleName(ui::PlainText(spec.title));
        if (spec.title == QLatin1String("C&reate")) {
            // Discovery refills it each time it opens; the resource's items are
            // placeholders.
            m_createMenu = menu;
            connect(menu, &QMenu::aboutToShow, this, [this] { fillCreateMenu(m_createMenu); });
            continue;
        }
        for (const MenuItem& item : spec.items) {
            if (item.id == 0)
                menu->addSeparator();
            else
                menu->addAction(m_router.add(item));
        }
        m_router.watch(menu);
    }
    for (const ui::CommandInfo& info : OtherCommands())
        m_router.add(info);

    // The logo sits in the menu bar's right corner, clear of the window's edge.
    auto* corner = new QWidget(menuBar());
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 1, 6, 1);
    auto* logo = new controls::CAnimatedLogo(1, corner);
    logo->setObjectName(QStringLiteral("logo-103"));
    cornerLayout->addWidget(logo);
    menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
}

void CMainFrame::createToolBar()
{
    m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolBar->setObjectName(QStringLiteral("toolbar-59392"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Theme icons come in squares (22, 24): drawn at 24 x 24 they stay sharp.
    m_toolBar->setIconSize(QSize(24, 24));
    for (const ToolButtonSpec& button : ToolbarButtons()) {
        // The toolbar's texts differ from the menus' (Save, Views): a button of its
        // own that runs the same command.
        QAction* command = m_router.action(button.id);
        auto* proxy = new QAction(ToolbarIcon(button.id), button.text, m_toolBar);
        proxy->setStatusTip(command->statusTip());
        proxy->setToolTip(command->toolTip());
        connect(proxy, &QAction::triggered, this, [this, id = button.id] { m_router.execute(id); });
        connect(command, &QAction::enabledChanged, proxy, &QAction::setEnabled);
        proxy->setEnabled(command->isEnabled());
        m_toolBar->addAction(proxy);
        QWidget* widget = m_toolBar->widgetForAction(proxy);
        widget->setAccessibleName(button.text);
        if (button.id == ID_VIEW_SETTINGS_WINDOW) {
            auto* views = new QMenu(m_toolBar);
            views->setAccessibleName(button.text);
            for (unsigned id : ViewsDropDown())
                views->addAction(m_router.action(id));
            m_router.watch(views);
            if (auto* tool = qobject_cast<QToolButton*>(widget)) {
                tool->setMenu(views);
                tool->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
    }
    // The button that shows the buttons a narrow window has no room for.
    for (auto* extension : m_toolBar->findChildren<QToolButton*>(
             QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly))
        extension->setAccessibleName(tr("More buttons"));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void CMainFrame::showDaemonState()
{
    m_daemonStatus->refresh();
}

void CMainFrame::createStatusBar()
{
    statusBar()->showMessage(tr("Ready"));
    statusBar()->setAccessibleName(tr("Status bar"));
    for (auto* grip : statusBar()->findChildren<QSizeGrip*>())
        grip->setAccessibleName(tr("Resize"));
    m_daemonStatus = new CDaemonStatus(statusBar());
    statusBar()->addPermanentWidget(m_daemonStatus);
    m_daemonStatus->refresh();
    // Monitors added, removed or changed elsewhere show within one period.
    connect(m_daemonStatus, &CDaemonStatus::ticked, this, [this] {
        if (m_serviceReady && m_view)
            (void)m_view->refillIfChanged();
    });
}

void CMainFrame::bindCommands()
{
    using ui::CommandUi;
    m_router.on(ID_APP_EXIT, [this](unsigned) { close(); });
    m_router.on(ID_VIEW_TOOLBAR,
                [this](unsigned) { m_toolBar->setVisible(!m_toolBar->isVisible()); });
    m_router.onUpdate(ID_VIEW_TOOLBAR,
                      [this](CommandUi& ui) { ui.SetCheck(!m_toolBar->isHidden()); });
    m_router.on(ID_VIEW_STATUS_BAR,
                [this](unsigned) { statusBar()->setVisible(!statusBar()->isVisible()); });
    m_router.onUpdate(ID_VIEW_STATUS_BAR,
                      [this](CommandUi& ui) { ui.SetCheck(!statusBar()->isHidden()); });

    m_router.onRange(ID_VIEW_SMALLICON, ID_VIEW_BYNAME,
                     [this](unsigned id) { m_view->OnViewMode(id); });
    m_router.onUpdateRange(ID_VIEW_SMALLICON, ID_VIEW_BYNAME,
                           [this](CommandUi& ui) { m_view->OnUpdateViewMode(ui); });

    m_router.on(ID_VIEW_SETTINGS_WINDOW, [this](unsigned) { toggleSettingsWindow(); });
    m_router.on(ID_VIEW_EXPLORER_BAR, [this](unsigned) { toggleSettingsWindow(); });
    m_router.onUpdate(ID_VIEW_EXPLORER_BAR,
                      [this](CommandUi& ui) { ui.SetCheck(!m_settingsHidden); });

    m_router.on(ID_REFRESH, [this](unsigned) { m_view->OnTimer(kRefreshTimer); });
    m_router.on(ID_LOG_FILE, [this](unsigned) { OnLogFile(); });
    m_router.on(ID_UPDATES, [this](unsigned) { OnUpdates(); });
    m_router.on(ID_APP_ABOUT, [this](unsigned) { OnAppAbout(); });
    m_router.on(ID_HELP_INDEX, [this](unsigned) { OnHelp(); });

    m_router.on(ID_NEW_MONITOR, [this](unsigned) { OnNewMonitor(); });
    m_router.onUpdate(ID_NEW_MONITOR, [](CommandUi& ui) { ui.Enable(); });
    m_router.onRange(ID_CREATE_FIRST, ID_CREATE_LAST, [this](unsigned id) { OnCreateMonitor(id); });
    m_router.onUpdateRange(ID_CREATE_FIRST, ID_CREATE_LAST, [](CommandUi& ui) { ui.Enable(); });

    m_router.on(ID_START_MONITOR, [this](unsigned) { m_view->OnStartMonitor(); });
    m_router.on(ID_STOP_MONITOR, [this](unsigned) { m_view->OnStopMonitor(); });
    m_router.on(ID_DELETE_MONITOR, [this](unsigned) { m_view->OnDeleteMonitor(); });
    m_router.on(ID_TEST_MONITOR, [this](unsigned) { OnTestMonitor(); });
    m_router.on(ID_SAVE_MONITOR, [this](unsigned) { OnSaveMonitor(); });
    m_router.on(ID_OPTIONS, [this](unsigned) { OnOptions(); });
    m_router.on(ID_IMPORT_MONITORS, [this](unsigned) { OnImportMonitors(); });
    m_router.on(ID_EXPORT_MONITORS, [this](unsigned) { OnExportMonitors(); });
    m_router.on(ID_REGISTER_TYPE, [this](unsigned) { OnRegisterMonitorType(); });
    m_router.on(ID_UNREGISTER_TYPE, [this](unsigned) { OnUnregisterMonitorType(); });

    // The keyboard's way to what the toolbar and a double click do.
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, [this] { m_router.execute(ID_REFRESH); });
    // The menus show those keys beside their commands; the key itself belongs to
    // the list (Delete) or the window (F5), so the action takes it only while the
    // menu that shows it has the focus.
    const std::pair<unsigned, QKeySequence> shown[] = {
        {ID_DELETE_MONITOR, QKeySequence(QKeySequence::Delete)},
        {ID_REFRESH, QKeySequence(Qt::Key_F5)}};
    for (const auto& [id, key] : shown) {
        if (QAction* action = m_router.action(id)) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WidgetShortcut);
        }
    }
    connect(m_view, &COspreonView::rowActivated, this, &CMainFrame::showSettingsFor);
    connect(m_view, &COspreonView::rowMenuRequested, this, &CMainFrame::showRowMenu);

    // Keep the toolbar's buttons current as the selection changes.
    connect(m_view, &controls::CListViewEx::itemChanged, this,
            [this] { m_router.updateActions(); });
}

void CMainFrame::fillCreateMenu(QMenu* menu)
{
    menu->clear();
    (void)m_app.typeDiscovery(menu);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_router.held()) {
        m_closePending = true;
        statusBar()->showMessage(tr("The console closes when the command running ends."));
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::closeIfPending()
{
    if (std::exchange(m_closePending, false))
        QTimer::singleShot(0, this, &QWidget::close);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    RecalcLayout();
}

void CMainFrame::RecalcLayout()
{
    if (m_settingsHidden || isMinimized())
        return;
    const int sheet = m_settings->sheetWidth();
    m_splitter->setSizes({width() - sheet - 20, sheet + 20});
}

} // namespace ospreon::console
