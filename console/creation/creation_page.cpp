/*
 * Base of the wizard's first pages. It owns the name edit and turns the typed name into a record
 * name with client::RecordName. On leaving the page it runs the data exchange, then the
 * duplicate-name test, then the subclass's checkInput. Copying settings loads the subclass's
 * fields through copyFrom and the two settings pages registered by setSettingsPages.
 */
#include "console/creation/creation_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/creation/copy_settings_dlg.h"
#include "console/creation/creation_host.h"
#include "console/settings/advance_page.h"
#include "console/settings/notify_page.h"
#include "console/ui/prompter.h"

namespace ospreon::creation {

CreationPage::CreationPage(const QString& caption, const QString& type, int nameLimit,
                           CreationHost& host, QWidget* parent)
    : ui::PropertyPage(caption, parent), m_type(type), m_nameLimit(nameLimit), m_host(host),
      m_nameEdit(new QLineEdit(this))
{
    m_nameEdit->setMaxLength(nameLimit);
}

QString CreationPage::recordName() const
{
    // Built from the name the data exchange last took from the edit, not from the edit's live
    // text.
    return QString::fromStdString(client::RecordName(m_type.toStdString(), m_name.toStdString()));
}

void CreationPage::setSettingsPages(settings::CUdfPage_Notify* notify,
                                    settings::CUdfPage_Advance* advance)
{
    m_notify = notify;
    m_advance = advance;
}

void CreationPage::layOutWithCopyButton(QLayout* fields)
{
    m_copy = new QPushButton(QStringLiteral("Copy Settings From ..."), this);
    // Enter in a field does not open the copy dialog.
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, [this] { OnCopySettings(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_copy);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
}

void CreationPage::OnSetActive()
{
    SetWizardButtons(ui::WizardNext);
    ui::PropertyPage::OnSetActive();
}

void CreationPage::exchangeName(ui::DataExchange& dx)
{
    ui::DDX_Text(dx, m_nameEdit, m_name);
    ui::DDV_MaxChars(dx, m_nameEdit, m_name, m_nameLimit);
}

bool CreationPage::OnKillActive()
{
    // A failed exchange or validation keeps the wizard on the page before any name test runs.
    if (!UpdateData(true))
        return false;
    if (!m_duplicateMessage.isEmpty() && m_host.IsMonitorNameInList(recordName())) {
        ui::MessageBox(m_duplicateMessage, ui::MessageIcon::Warning);
        m_nameEdit->setFocus();
        return false;
    }
    return checkInput();
}

void CreationPage::OnCopySettings()
{
    CCopySettingsDlg dialog(m_type, m_host.monitorNames(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    com::ComPtr<IUser> record = m_host.FindMonitorRecord(dialog.chosenName());
    // What the page holds goes into its fields first: copying shows the fields, and
    // the name and whatever is not copied stay as typed.
    if (!record || !UpdateData(true))
        return;
    copyFrom(record.get());
    // The two pages show what they loaded when they are next shown.
    if (m_notify)
        (void)m_notify->ExchangeWithRecord(record.get(), false);
    if (m_advance)
        (void)m_advance->ExchangeWithRecord(record.get(), false);
}

} // namespace ospreon::creation
