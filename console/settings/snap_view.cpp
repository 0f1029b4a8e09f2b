#include "console/settings/snap_view.h"

#include <algorithm>

#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "console/settings/advance_page.h"
#include "console/settings/disk_page.h"
#include "console/settings/generic_page.h"
#include "console/settings/mail_pages.h"
#include "console/settings/notify_page.h"
#include "console/settings/web_page.h"
#include "console/ui/property_sheet.h"
#include "console/ui/spin_edit.h"
#include "interfaces/user_values.h"

namespace ospreon::settings {

namespace {

constexpr int kSheetWidth = 380;
constexpr int kFrameAllowance = 28;

bool NameStartsWith(const QString& name, const char* key)
{
    return name.startsWith(QLatin1String(key), Qt::CaseInsensitive);
}

} // namespace

std::unique_ptr<TypePage> MakeTypePage(const QString& name)
{
    if (NameStartsWith(name, "mailboxwarden"))
        return std::make_unique<CUdfPage_Pop3>();
    if (NameStartsWith(name, "relaywarden"))
        return std::make_unique<CUdfPage_Smtp>();
    if (NameStartsWith(name, "pagewarden"))
        return std::make_unique<CUdfPage_Web>();
    if (NameStartsWith(name, "Volumewarden"))
        return std::make_unique<CUdfPage_Disk>();
    return std::make_unique<CUdfMonitor>();
}

CSnapView::CSnapView(ui::SettingsHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_sheet(new ui::PropertySheet(this)),
      m_type(std::make_unique<CUdfPage_Pop3>()), m_notify(std::make_unique<CUdfPage_Notify>()),
      m_advance(std::make_unique<CUdfPage_Advance>())
{
    setAccessibleName(tr("Settings window"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 0, 0);
    layout->addWidget(m_sheet);
    setMinimumWidth(10);
    connectButtons(m_type.get());
    connectButtons(m_notify.get());
    connectButtons(m_advance.get());
    connect(m_notify.get(), &ui::PropertyPage::testRequested, this,
            [this] { m_host.OnTestNotify(); });
    connect(m_advance.get(), &ui::PropertyPage::viewLogRequested, m_advance.get(),
            &CUdfPage_Advance::OnViewLog);
    // Until a monitor is loaded: an empty page of the first type and the two others.
    for (ui::PropertyPage* page : pages())
        m_sheet->AddPage(page);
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

std::vector<ui::PropertyPage*> CSnapView::pages() const
{
    return {m_type.get(), m_notify.get(), m_advance.get()};
}

void CSnapView::connectButtons(ui::PropertyPage* page)
{
    connect(page, &ui::PropertyPage::applyRequested, this, [this] { m_host.OnSaveMonitor(); });
    connect(page, &ui::PropertyPage::restoreRequested, this,
            [this] { m_host.ReloadSelectedMonitor(); });
    if (page == m_type.get())
        connect(page, &ui::PropertyPage::testRequested, this, [this] { m_host.OnTestMonitor(); });
}

int CSnapView::sheetWidth() const
{
    // Wide enough for every page's captions (a group's title does not wrap), with
    // room for the tab frame and a vertical scroll bar.
    int width = kSheetWidth;
    for (const ui::PropertyPage* page : pages())
        width = std::max(width, page->minimumSizeHint().width() + kFrameAllowance);
    return width;
}

bool CSnapView::loadMonitor(IUser* record, const QString& name)
{
    const int focused = m_sheet->GetActiveIndex();
    while (m_sheet->GetPageCount() > 0)
        m_sheet->RemovePage(0);
    m_shown = name;

    m_type = MakeTypePage(name);
    connectButtons(m_type.get());
    if (dynamic_cast<CUdfMonitor*>(m_type.get())) {
        std::string type;
        if (SUCCEEDED(ReadServiceType(record, type)))
            m_type->setCaption(QString::fromStdString(type));
    }
    AdvancedSettings& advanced = m_advance->fields();
    advanced.monitorName = name;
    advanced.webFlag = dynamic_cast<CUdfPage_Web*>(m_type.get()) != nullptr;
    (void)m_notify->ExchangeWithRecord(record, false);
    (void)m_advance->ExchangeWithRecord(record, false);
    // A read that fails stops the load: the pages show what was read, so that what
    // Apply writes is what the user sees.
    (void)m_type->LoadFromRecord(record);
    for (ui::PropertyPage* page : pages())
        m_sheet->AddPage(page);
    // Every page shows its fields, and the user stays on the tab shown before.
    for (int index = m_sheet->GetPageCount() - 1; index >= 0; --index)
        m_sheet->SetActivePage(index);
    if (focused > 0)
        m_sheet->SetActivePage(std::min(focused, m_sheet->GetPageCount() - 1));
    for (ui::PropertyPage* page : pages())
        page->SetModified(false);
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
    const std::vector<ui::PropertyPage*> all = pages();
    return std::any_of(all.begin(), all.end(),
                       [](const ui::PropertyPage* page) { return page->isModified(); });
}

ui::PaneSave CSnapView::saveMonitor(IUser* record, const QString& name,
                                    const QString& listedParameter)
{
    // Every page's controls into its fields first: a value a page refuses stops the
    // save before anything is written, with the user on that page to mend it.
    for (ui::PropertyPage* page : pages()) {
        if (!page->UpdateData(true)) {
            const int index = m_sheet->GetPageIndex(page);
            if (m_sheet->GetActiveIndex() != index)
                m_sheet->SetActivePage(index);
            return {};
        }
    }
    RecordFaults faults;
    ui::PaneSave saved;
    // The parameter is written when it changed (letter case counts); the list's
    // column follows. A page without it leaves the column as it was.
    const std::optional<QString> parameter = m_type->parameter();
    if (parameter && *parameter != listedParameter) {
        saved.parameter = parameter;
        if (!m_type->writesParameter())
            (void)PutText(record, "Monitor_Parameter", *parameter, faults);
    }
    m_type->SaveToRecord(record, faults);
    (void)m_notify->ExchangeWithRecord(record, true, &faults);
    (void)m_advance->ExchangeWithRecord(record, true, &faults);
    // The page shows what was stored (floors applied, the log file cut).
    (void)m_advance->UpdateData(false);

    ReportSaveFaults(name, faults);
    saved.written = true;
    if (const std::optional<QString> stored = ReadText(record, "Monitor_InterVal (s)"))
        saved.storedInterval = LeadingNumber(*stored);
    if (faults.empty()) {
        for (ui::PropertyPage* page : pages())
            page->SetModified(false);
    }
    return saved;
}

void CSnapView::adviseInterval()
{
    if (m_advance->AdviseInterval(m_host.intervalColumn(), m_host.shownPosition()))
        showIntervalForChange();
}

void CSnapView::showIntervalForChange()
{
    const int advanced = advancedPageIndex();
    if (m_sheet->GetActiveIndex() != advanced)
        m_sheet->SetActivePage(advanced);
    m_advance->intervalSpin()->setFocus(Qt::OtherFocusReason);
}

} // namespace ospreon::settings
