#pragma once
// CSnapView: the settings window, the right pane of the main window. A sheet of
// pages for the monitor last loaded from the list: the Notification and Advanced
// pages, made once and reused for every monitor shown. Their page buttons go to
// the frame through its SettingsHost.

#include <memory>
#include <vector>

#include <QWidget>

#include "console/ui/settings_pane.h"

namespace ospreon::ui {
class PropertySheet;
class PropertyPage;
} // namespace ospreon::ui

namespace ospreon::settings {

class CUdfPage_Advance;
class CUdfPage_Notify;
class TypePage;

// The type page for a monitor named `name` (its type name, " of ", its own name):
// the page of the first key its name starts with, in any letter case, else the
// generic page.
std::unique_ptr<TypePage> MakeTypePage(const QString& name);

class CSnapView : public QWidget, public ui::SettingsPane
{
    Q_OBJECT

public:
    CSnapView(ui::SettingsHost& host, QWidget* parent = nullptr);
    ~CSnapView() override;

    // The maker the program and the tests give the main frame.
    static ui::SettingsPane* Make(ui::SettingsHost& host, QWidget* parent);

    QWidget* widget() override { return this; }
    int sheetWidth() const override;
    bool loadMonitor(IUser* record, const QString& name) override;
    QString shownMonitor() const override { return m_shown; }
    int activePageIndex() const override;
    void setActivePage(int index) override;
    int advancedPageIndex() const override;
    bool hasUnappliedEdits() const override;
    ui::PaneSave saveMonitor(IUser* record, const QString& name,
                             const QString& listedParameter) override;
    void adviseInterval() override;
    void showIntervalForChange() override;

    ui::PropertySheet* sheet() const { return m_sheet; }
    TypePage* typePage() const { return m_type.get(); }
    CUdfPage_Notify* notifyPage() const { return m_notify.get(); }
    CUdfPage_Advance* advancePage() const { return m_advance.get(); }

private:
    void connectButtons(ui::PropertyPage* page);
    std::vector<ui::PropertyPage*> pages() const;

    ui::SettingsHost& m_host;
    ui::PropertySheet* m_sheet;
    // Owned here, not by the sheet: a page leaves the sheet and comes back with
    // each monitor loaded.
    std::unique_ptr<TypePage> m_type;
    std::unique_ptr<CUdfPage_Notify> m_notify;
    std::unique_ptr<CUdfPage_Advance> m_advance;
    QString m_shown;
};

} // namespace ospreon::settings
