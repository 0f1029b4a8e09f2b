// The commands the frame carries out itself: the settings window, the New button's
// menu, Log File, Updates, About and Help.

#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "console/core/about_dialog.h"
#include "console/core/command_ids.h"
#include "console/core/main_frame.h"
#include "console/core/ospreon_app.h"
#include "console/core/ospreon_view.h"
#include "console/core/service_objects.h"
#include "console/ui/prompter.h"
#include "web/open_in_browser.h"

namespace ospreon::console {

// Showing needs a selected row; with none the window stays hidden and even the actions are not
// updated. The hidden flag is cleared before LoadMonitorIntoPages, which returns at once while it
// is set.
void CMainFrame::toggleSettingsWindow()
{
    if (m_settingsHidden) {
        const int row = m_view->GetNextSelected();
        if (row < 0)
            return;
        m_settings->widget()->show();
        m_settingsHidden = false;
        RecalcLayout();
        m_view->SetItemState(row, controls::ItemSelected, controls::ItemSelected);
        LoadMonitorIntoPages(row);
    } else {
        m_settings->widget()->hide();
        m_settingsHidden = true;
    }
    // Updates the check marks that follow the hidden flag, such as the Explorer Bar item.
    m_router.updateActions();
}

// When the window was hidden, showing it first loads the first selected row, and then `row` is
// loaded in its place.
void CMainFrame::showSettingsFor(int row)
{
    if (m_settingsHidden)
        toggleSettingsWindow();
    LoadChosenMonitor(row);
}

void CMainFrame::LoadChosenMonitor(int row)
{
    // Another monitor chosen while the pages hold edits not yet applied: the user
    // says whether they go into the monitor shown, rather than losing them unseen.
    const int shown = m_view->shownPosition();
    // Asks only when the window is shown, some position is shown, a different row was chosen and
    // edits are pending. Answering No lets the load below overwrite them.
    if (!m_settingsHidden && shown >= 0 && row != shown && m_settings->hasUnappliedEdits()) {
        const ui::Answer answer = ui::MessageBox(
            QStringLiteral("The settings of %1 have changes that are not applied. Apply them now?")
                .arg(m_settings->shownMonitor()),
            ui::MessageIcon::Question, ui::MessageButtons::YesNo);
        if (answer == ui::Answer::Yes)
            (void)SaveMonitorFromPages(shown);
    }
    LoadMonitorIntoPages(row);
}

// The caller owns the returned menu. A 0 in `ids` is a separator, and an id the router has no
// action for is skipped. The actions are the ones shared with the menus and toolbar, so their
// enabled state is the router's.
std::unique_ptr<QMenu> CMainFrame::createRowMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setAccessibleName(tr("Monitor commands"));
    // 0: a separator.
    const unsigned ids[] = {
        ID_START_MONITOR,        ID_STOP_MONITOR, ID_TEST_MONITOR, 0, ID_DELETE_MONITOR, 0,
        ID_VIEW_SETTINGS_WINDOW, ID_REFRESH};
    for (unsigned id : ids) {
        if (id == 0)
            menu->addSeparator();
        else if (QAction* action = m_router.action(id))
            menu->addAction(action);
    }
    m_router.watch(menu.get());
    return menu;
}

void CMainFrame::showRowMenu(const QPoint& global)
{
    std::unique_ptr<QMenu> menu = createRowMenu();
    // Refreshes enabled and checked states for the current selection before the menu opens.
    m_router.updateActions();
    menu->exec(global);
}

void CMainFrame::LoadMonitorIntoPages(int row)
{
    // An out-of-range row or a hidden window loads nothing and leaves the shown position as it
    // was.
    if (m_settingsHidden || row < 0 || row >= m_view->GetItemCount())
        return;
    const QString name = m_view->GetItemText(row, kNameColumn);
    ComPtr<IUser> record = OpenRecord(name.toStdString());
    if (!record)
        return;
    // The shown position changes only after the record opened, so a failed open keeps the previous
    // monitor as the shown one.
    m_view->setShownPosition(row);
    (void)m_settings->loadMonitor(record.get(), name);
}

void CMainFrame::ReloadSelectedMonitor()
{
    const int row = m_view->GetNextSelected();
    if (row >= 0)
        LoadMonitorIntoPages(row);
}

QStringList CMainFrame::intervalColumn() const
{
    QStringList column;
    for (int row = 0; row < m_view->GetItemCount(); ++row)
        column << m_view->GetItemText(row, kIntervalColumn);
    return column;
}

int CMainFrame::shownPosition() const
{
    return m_view->shownPosition();
}

// With the service unreachable, or when discovery fills nothing, no menu appears. Otherwise the
// popup opens just below the toolbar's first button, or at the frame's top-left corner if that
// button has no widget.
void CMainFrame::OnNewMonitor()
{
    if (!m_serviceReady)
        return;
    QMenu popup(this);
    popup.setAccessibleName(tr("New monitor"));
    if (!m_app.typeDiscovery(&popup))
        return;
    QWidget* button = m_toolBar->widgetForAction(m_toolBar->actions().value(0));
    const QPoint where =
        button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(QPoint(0, 0));
    popup.exec(where);
}

// With no rows nothing happens; with no selection row 0 is selected and focused. The settings
// window is shown if hidden, the row is loaded and the advanced page becomes the active one.
void CMainFrame::OnLogFile()
{
    if (!m_serviceReady || m_view->GetItemCount() == 0)
        return;
    int row = m_view->GetNextSelected();
    if (row < 0) {
        row = 0;
        m_view->SetItemState(row, controls::ItemSelected | controls::ItemFocused,
                             controls::ItemSelected | controls::ItemFocused);
    }
    if (m_settingsHidden)
        toggleSettingsWindow();
    LoadMonitorIntoPages(row);
    if (m_settings->activePageIndex() != m_settings->advancedPageIndex())
        m_settings->setActivePage(m_settings->advancedPageIndex());
}

void CMainFrame::OnUpdates()
{
    (void)web::OpenInBrowser(kProductPage);
}

void CMainFrame::OnAppAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CMainFrame::OnHelp()
{
    web::ShowHelpPage(web::HelpFilePath());
}

} // namespace ospreon::console
