/*
 * Builds the options page, with proxy, log file and backup file groups, and the dialog around it.
 * The dialog loads the profile's proxy, its port as an int and the given file options into the
 * page, then shows them. OK moves the controls back into those fields and closes only when that
 * exchange succeeds. The browse buttons fill the edits through the current prompter.
 */
#include "console/options/options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "console/ui/page_form.h"
#include "console/ui/prompter.h"

namespace ospreon::options {

COptionsPage::COptionsPage(QWidget* parent)
    : ui::PropertyPage(QStringLiteral("Ospreon Options Setting"), parent),
      m_byProxy(new QCheckBox(QStringLiteral("Navigate Internet By Proxy"))),
      m_server(new QLineEdit), m_port(new QLineEdit), m_user(new QLineEdit),
      m_password(new QLineEdit), m_logFolder(new QLineEdit),
      m_daily(new QRadioButton(QStringLiteral("Daily Log File"))),
      m_weekly(new QRadioButton(QStringLiteral("Weekly Log File"))),
      m_monthly(new QRadioButton(QStringLiteral("Monthly Log File"))), m_backup(new QLineEdit)
{
    m_password->setEchoMode(QLineEdit::Password);
    QGridLayout* grid = nullptr;
    QGroupBox* proxyGroup = ui::MakeGroup(QStringLiteral("Proxy Setting"), this, grid);
    ui::NameControl(m_byProxy, m_byProxy->text());
    grid->addWidget(m_byProxy, 0, 0, 1, 2);
    ui::AddLabelledRow(grid, 1, m_server, QStringLiteral("Server"), proxyGroup);
    ui::AddLabelledRow(grid, 2, m_port, QStringLiteral("Port"), proxyGroup);
    ui::AddLabelledRow(grid, 3, m_user, QStringLiteral("UserName"), proxyGroup);
    auto* format = new QLabel(QStringLiteral("Format: domain\\username"), proxyGroup);
    // Disabled, the format hint is drawn greyed as a note rather than as a field.
    format->setEnabled(false);
    grid->addWidget(format, 4, 1);
    ui::AddLabelledRow(grid, 5, m_password, QStringLiteral("Password"), proxyGroup);
    grid->setColumnStretch(1, 1);

    QGroupBox* logGroup = ui::MakeGroup(QStringLiteral("Default LogFile Setting"), this, grid);
    auto* browseLog = new QPushButton(QStringLiteral("Browse"), logGroup);
    browseLog->setAccessibleName(QStringLiteral("Browse for the log file directory"));
    grid->addWidget(ui::LabelFor(m_logFolder, QStringLiteral("Log File Directory"), logGroup), 0, 0,
                    1, 2);
    grid->addWidget(m_logFolder, 1, 0);
    grid->addWidget(browseLog, 1, 1);
    auto* periods = new QHBoxLayout;
    for (QRadioButton* button : {m_daily, m_weekly, m_monthly}) {
        ui::NameControl(button, button->text());
        periods->addWidget(button);
    }
    periods->addStretch();
    grid->addLayout(periods, 2, 0, 1, 2);
    // Column 0 stretches so the edit widens while Browse keeps its size.
    grid->setColumnStretch(0, 1);

    QGroupBox* backupGroup = ui::MakeGroup(QStringLiteral("BackUpFile Setting"), this, grid);
    auto* browseBackup = new QPushButton(QStringLiteral("Browse"), backupGroup);
    browseBackup->setAccessibleName(QStringLiteral("Browse for the backup file"));
    grid->addWidget(ui::LabelFor(m_backup, QStringLiteral("Backup File Name"), backupGroup), 0, 0,
                    1, 2);
    grid->addWidget(m_backup, 1, 0);
    grid->addWidget(browseBackup, 1, 1);
    grid->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(proxyGroup);
    layout->addWidget(logGroup);
    layout->addWidget(backupGroup);

    connect(browseLog, &QPushButton::clicked, this, [this] { OnBrowseLogFolder(); });
    connect(browseBackup, &QPushButton::clicked, this, [this] { OnBrowseBackup(); });
    // Each toggle on stores that button's number in files.logPeriod. periodButton maps 1 to daily,
    // 2 to monthly and anything else to weekly, so 3 is weekly.
    for (int period : {1, 2, 3}) {
        connect(periodButton(period), &QRadioButton::toggled, this, [this, period](bool on) {
            if (on)
                files.logPeriod = period;
        });
    }
}

QRadioButton* COptionsPage::periodButton(int period) const
{
    switch (period) {
    case 1:
        return m_daily;
    case 2:
        return m_monthly;
    default:
        return m_weekly;
    }
}

void COptionsPage::DoDataExchange(ui::DataExchange& dx)
{
    ui::DDX_Check(dx, m_byProxy, proxy.byProxy);
    ui::DDX_Text(dx, m_server, proxy.server);
    // The port is exchanged through the int member port, not through the proxy.port string; the
    // string is rebuilt from it at the end.
    ui::DDX_Text(dx, m_port, port);
    ui::DDX_Text(dx, m_user, proxy.user);
    ui::DDX_Text(dx, m_password, proxy.password);
    ui::DDX_Text(dx, m_logFolder, files.logFolder);
    ui::DDX_Text(dx, m_backup, files.backupFile);
    // A missing period checks no button; the blockers keep loading from running the toggled
    // handlers.
    if (!dx.saving() && files.logPeriod) {
        const QSignalBlocker a(m_daily), b(m_weekly), c(m_monthly);
        periodButton(*files.logPeriod)->setChecked(true);
    }
    // Only a save in which no exchange failed rebuilds the string, so 8080 becomes "8080"; after a
    // refusal proxy.port keeps its old text.
    if (dx.saving() && !dx.failed())
        proxy.port = QString::number(port);
}

void COptionsPage::OnBrowseLogFolder()
{
    const std::optional<QString> chosen = ui::CurrentPrompter().folderName(
        {QStringLiteral("Select a Starting Directory"), QString()});
    // Cancelling, or a name of one character or less, leaves the edit unchanged.
    if (chosen && chosen->size() > 1)
        m_logFolder->setText(*chosen);
}

void COptionsPage::OnBrowseBackup()
{
    ui::FileRequest request;
    request.mode = ui::FileRequest::Mode::Save;
    // The filter pairs each description with its pattern, separated by bars.
    request.filter = QStringLiteral("Monitor Files|*.Mnt|All Files (*.*)|*.*|");
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    request.defaultName = m_backup->text();
    const std::optional<QString> chosen = ui::CurrentPrompter().fileName(request);
    // A cancel or an empty name leaves the edit as it was; otherwise the name passes through
    // BackupFileName first.
    if (chosen && !chosen->isEmpty())
        m_backup->setText(BackupFileName(*chosen));
}

COptionsDlg::COptionsDlg(const ServiceFileOptions& files, QWidget* parent)
    : QDialog(parent), m_page(new COptionsPage(this))
{
    setWindowTitle(QStringLiteral("Ospreon Options Setting"));
    setAccessibleName(windowTitle());
    // The Dialog reader makes a missing port "0". toInt on the trimmed text gives 0 for text that
    // is not a number, so " 8080 " loads as 8080 and "abc" as 0.
    m_page->proxy = ProxyOptions::Read(ProxyReader::Dialog);
    m_page->port = m_page->proxy.port.trimmed().toInt();
    // Once the fields are set, UpdateData(false) fills the controls with them.
    m_page->files = files;
    (void)m_page->UpdateData(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptionsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_page);
    layout->addWidget(buttons);
}

bool COptionsDlg::OnOK()
{
    return m_page->UpdateData(true);
}

// Overrides accept so that the OK button, wired to it, runs OnOK first; any refused value keeps
// the dialog open, not only the port.
void COptionsDlg::accept()
{
    // A port that is not a number keeps the dialog open.
    if (OnOK())
        QDialog::accept();
}

} // namespace ospreon::options
