/*
 * Builds a three-step modal QWizard: a first page chosen by the creation kind, then the
 * Notification and Advanced pages. The first page is told about the other two, so copying settings
 * fills them as well. The caller fills the Advanced page with prepare and runs exec. It then reads
 * recordName and typeValues from the first page and writes the other two pages into the new record
 * with saveSettings.
 */
#include "console/creation/create_wizard.h"

#include <QScreen>
#include <QWizard>

#include "console/creation/wiz_disk.h"
#include "console/creation/wiz_pop.h"
#include "console/creation/wiz_smtp.h"
#include "console/creation/wiz_udf.h"
#include "console/creation/wiz_web.h"
#include "console/creation/wizard_runner.h"
#include "console/settings/advance_page.h"
#include "console/settings/notify_page.h"
#include "console/ui/wizard_step.h"

namespace ospreon::creation {

namespace {

// Around a page: the wizard's title, its buttons and margins.
constexpr QSize kWizardFrame(48, 150);

CreationPage* MakeFirstPage(CreationKind kind, const QString& pluginType, CreationHost& host)
{
    // Plugin, like any other value, falls through to the plug-in page, the only page that is given
    // pluginType.
    switch (kind) {
    case CreationKind::Pop3:
        return new CWizPop(host);
    case CreationKind::Smtp:
        return new CWizSmtp(host);
    case CreationKind::Web:
        return new CWizWeb(host);
    case CreationKind::Disk:
        return new CWizDisk(host);
    case CreationKind::Plugin:
        break;
    }
    return new CWizUDF(pluginType, host);
}

} // namespace

CCreateWizard::CCreateWizard(CreationKind kind, const QString& pluginType, CreationHost& host,
                             QWidget* parent)
    : m_wizard(std::make_unique<QWizard>(parent)), m_first(MakeFirstPage(kind, pluginType, host)),
      m_notify(new settings::CUdfPage_Notify), m_advance(new settings::CUdfPage_Advance)
{
    m_wizard->setWindowTitle(m_first->caption());
    m_wizard->setAccessibleName(m_first->caption());
    m_wizard->setWizardStyle(QWizard::ClassicStyle);
    m_wizard->setOption(QWizard::NoBackButtonOnStartPage);
    // So the first page's copy command also loads the two settings pages.
    m_first->setSettingsPages(m_notify, m_advance);
    m_advance->fields().webFlag = kind == CreationKind::Web;
    m_wizard->addPage(new ui::WizardStep(m_first));
    m_wizard->addPage(new ui::WizardStep(m_notify));
    m_wizard->addPage(new ui::WizardStep(m_advance));

    // Large enough for the largest page without scrolling, where the screen allows.
    QSize wanted;
    // Example: size hints of 400x300, 450x280 and 420x350 give 450x350, which becomes 498x500 with
    // the frame. On an available area of 1280x1000 the bound is 1152x900, so 498x500 is kept.
    for (const QWidget* page : {static_cast<QWidget*>(m_first), static_cast<QWidget*>(m_notify),
                                static_cast<QWidget*>(m_advance)})
        wanted = wanted.expandedTo(page->sizeHint());
    wanted += kWizardFrame;
    if (const QScreen* screen = m_wizard->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    m_wizard->resize(wanted);
}

CCreateWizard::~CCreateWizard() = default;

void CCreateWizard::prepare(const client::NewMonitorSettings& prepared)
{
    settings::AdvancedSettings& fields = m_advance->fields();
    fields.interval = prepared.interval;
    fields.timeout = prepared.timeout;
    fields.failures = prepared.failures;
    fields.repeats = prepared.repeats;
    fields.logFile = QString::fromStdString(prepared.logFolder);
    fields.period = prepared.period;
}

bool CCreateWizard::exec()
{
    // When a wizard runner is current, it runs the wizard in place of the modal loop and its
    // answer is returned.
    if (WizardRunner* runner = CurrentWizardRunner())
        return runner->run(*this);
    return m_wizard->exec() == QDialog::Accepted;
}

QWizard* CCreateWizard::wizard() const
{
    return m_wizard.get();
}

QString CCreateWizard::recordName() const
{
    return m_first->recordName();
}

client::RecordValues CCreateWizard::typeValues() const
{
    return m_first->typeValues();
}

void CCreateWizard::saveSettings(IUser* record)
{
    settings::RecordFaults faults;
    (void)m_notify->ExchangeWithRecord(record, true, &faults);
    (void)m_advance->ExchangeWithRecord(record, true, &faults);
    settings::ReportSaveFaults(recordName(), faults);
}

bool CCreateWizard::adviseInterval(const QStringList& intervals, int shown)
{
    return m_advance->AdviseInterval(intervals, shown);
}

} // namespace ospreon::creation
