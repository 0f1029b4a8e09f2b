#include "console/settings/snap_view.h"

#include <algorithm>

#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "console/settings/advance_page.h"
#include "console/settings/notify_page.h"
#include "console/ui/property_sheet.h"
#include "console/ui/spin_edit.h"

namespace ospreon::settings {

namespace {

constexpr int kSheetWidth = 380;
constexpr int kFrameAllowance = 28;

} // namespace

CSnapView::CSnapView(ui::SettingsHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_sheet(new ui::PropertySheet(this)),
      m_notify(std::make_unique<CUdfPage_Notify>()), m_advance(std::make_unique<CUdfPage_Advance>())
{
    setAccessibleName(tr("Settings window"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 0, 0);
    layout->addWidget(m_sheet);
    setMinimumWidth(10);
    connectButtons(m_notify.get());
    connectButtons(m_advance.get());
    connect(m_notify.get(), &ui::PropertyPage::testRequested, this,
            [this] { m_host.OnTestNotify(); });
    connect(m_advance.get(), &ui::PropertyPage::viewLogRequested, m_advance.get(),
            &CUdfPage_Advance::OnViewLog);
    m_sheet->AddPage(m_notify.get());
    m_sheet->AddPage(m_advance.get());
}

CSnapView::~CSnapView()
{
    // The pages go before the sheet that shows them.
    while (m_sheet->GetPageCount() > 0)
        m_sheet->RemovePage(0);
}

ui::SettingsPane* CSnapView::Make(ui::SettingsHost& host, QWidget* parent)
{
    return new CSnapView(host, parent);
}

void CSnapView::connectButtons(ui::PropertyPage* page)
{
    connect(page, &ui::PropertyPage::applyRequested, this, [this] { m_host.OnSaveMonitor(); });
    connect(page, &ui::PropertyPage::restoreRequested, this,
            [this] { m_host.ReloadSelectedMonitor(); });
}

int CSnapView::sheetWidth() const
{
    // Wide enough for every page's captions (a group's title does not wrap), with
    // room for the tab frame and a vertical scroll bar.
    int width = kSheetWidth;
    for (const ui::PropertyPage* page : {static_cast<ui::PropertyPage*>(m_notify.get()),
                                         static_cast<ui::PropertyPage*>(m_advance.get())})
        width = std::max(width, page->minimumSizeHint().width() + kFrameAllowance);
    return width;
}

bool CSnapView::loadMonitor(IUser* record, const QString& name)
{
    const int focused = m_sheet->GetActiveIndex();
    while (m_sheet->GetPageCount() > 0)
        m_sheet->RemovePage(0);
    m_shown = name;
    AdvancedSettings& advanced = m_advance->fields();
    advanced.monitorName = name;
    advanced.webFlag = name.startsWith(QLatin1String("pagewarden"), Qt::CaseInsensitive);
    (void)m_notify->ExchangeWithRecord(record, false);
    (void)m_advance->ExchangeWithRecord(record, false);
    m_sheet->AddPage(m_notify.get());
    m_sheet->AddPage(m_advance.get());
    // Every page shows its fields, and the user stays on the tab shown before.
    for (int index = m_sheet->GetPageCount() - 1; index >= 0; --index)
        m_sheet->SetActivePage(index);
    if (focused > 0)
        m_sheet->SetActivePage(std::min(focused, m_sheet->GetPageCount() - 1));
    m_notify->SetModified(false);
    m_advance->SetModified(false);
    return true;
}

int CSnapView::activePageIndex() const
{
    return m_sheet->GetActiveIndex();
}

void CSnapView::setActivePage(int index)
{
    m_sheet->SetActivePage(index);
}

int CSnapView::advancedPageIndex() const
{
    return m_sheet->GetPageIndex(m_advance.get());
}

bool CSnapView::hasUnappliedEdits() const
{
    return m_notify->isModified() || m_advance->isModified();
}

ui::PaneSave CSnapView::saveMonitor(IUser* record, const QString& name)
{
    // Every page's controls into its fields first: a value a page refuses stops the
    // save before anything is written, with the user on that page to mend it.
    for (ui::PropertyPage* page : {static_cast<ui::PropertyPage*>(m_notify.get()),
                                   static_cast<ui::PropertyPage*>(m_advance.get())}) {
        if (!page->UpdateData(true)) {
            const int index = m_sheet->GetPageIndex(page);
            if (m_sheet->GetActiveIndex() != index)
                m_sheet->SetActivePage(index);
            return {};
        }
    }
    RecordFaults faults;
    (void)m_notify->ExchangeWithRecord(record, true, &faults);
    (void)m_advance->ExchangeWithRecord(record, true, &faults);
    // The page shows what was stored (floors applied, the log file cut).
    (void)m_advance->UpdateData(false);

    ReportSaveFaults(name, faults);
    ui::PaneSave saved;
    saved.written = true;
    if (const std::optional<QString> stored = ReadText(record, "Monitor_InterVal (s)"))
        saved.storedInterval = LeadingNumber(*stored);
    if (faults.empty()) {
        m_notify->SetModified(false);
        m_advance->SetModified(false);
    }
    return saved;
}

void CSnapView::adviseInterval()
{
    if (!m_advance->AdviseInterval(m_host.intervalColumn(), m_host.shownPosition()))
        return;
    const int advanced = advancedPageIndex();
    if (m_sheet->GetActiveIndex() != advanced)
        m_sheet->SetActivePage(advanced);
    m_advance->intervalSpin()->setFocus(Qt::OtherFocusReason);
}

} // namespace ospreon::settings
