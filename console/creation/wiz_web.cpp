/*
 * Builds the web monitor's first page. The page keeps the URL, credentials, size, flag text and
 * byte sum in m_fields, while three radio buttons choose which of size, flag or sum marks a good
 * page. Toggled handlers write that choice, showChoice writes it back with signals blocked, and
 * OnCheckUrl fetches the page and fills in its size and sum.
 */
#include "console/creation/wiz_web.h"

#include <climits>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "console/creation/creation_host.h"
#include "console/options/proxy_options.h"
#include "console/settings/page_check.h"
#include "console/settings/record_text.h"
#include "console/ui/page_form.h"
#include "console/ui/prompter.h"

namespace ospreon::creation {

namespace {

constexpr unsigned kCheckTimeoutMs = 20000;

} // namespace

using settings::WebSettings;

CWizWeb::CWizWeb(CreationHost& host, QWidget* parent)
    : CreationPage(QStringLiteral("Add Web Monitor"), QStringLiteral("Pagewarden"), 20, host,
                   parent),
      m_url(new QLineEdit(this)), m_user(new QLineEdit), m_password(new QLineEdit),
      m_bySize(new QRadioButton(QStringLiteral("By size"))),
      m_byFlag(new QRadioButton(QStringLiteral("By flag"))),
      m_bySum(new QRadioButton(QStringLiteral("By ASCII Summation"))), m_size(new QLineEdit),
      m_flag(new QLineEdit), m_sum(new QLineEdit),
      m_check(new QPushButton(QStringLiteral("Check URL"), this))
{
    setDuplicateMessage(
        QStringLiteral("This monitor name already exists, please enter a unique name"));
    m_fields.url = QStringLiteral("http://");
    m_fields.choice = WebSettings::BySize;
    m_url->setMaxLength(kUrlLimit);
    m_user->setMaxLength(kUserLimit);
    m_password->setMaxLength(kPasswordLimit);
    m_password->setEchoMode(QLineEdit::Password);
    m_flag->setMaxLength(kFlagLimit);
    // With auto-default off, neither button becomes the default button that Enter would press.
    m_check->setAutoDefault(false);
    auto* proxy = new QPushButton(QStringLiteral("Proxy Setting"), this);
    proxy->setAutoDefault(false);

    auto* top = new QGridLayout;
    top->addWidget(ui::LabelFor(nameEdit(), QStringLiteral("Monitor Name"), this), 0, 0);
    top->addWidget(nameEdit(), 0, 1);
    top->addWidget(proxy, 0, 2);
    top->addWidget(ui::LabelFor(m_url,
                                QStringLiteral("Full URL of the target web page to be monitored"),
                                this),
                   1, 0, 1, 3);
    top->addWidget(m_url, 2, 0, 1, 2);
    top->addWidget(m_check, 2, 2);
    top->setColumnStretch(1, 1);

    // MakeGroup hands back each group's grid through this pointer, so the same variable is reused
    // for the next group.
    QGridLayout* grid = nullptr;
    QGroupBox* auth = ui::MakeGroup(QStringLiteral("Website Authorization "), this, grid);
    ui::AddLabelledRow(grid, 0, m_user, QStringLiteral("UserName"), auth);
    ui::AddLabelledRow(grid, 1, m_password, QStringLiteral("Password"), auth);
    grid->setColumnStretch(1, 1);

    QGroupBox* flag = ui::MakeGroup(QStringLiteral("Successful flag"), this, grid);
    ui::NameControl(m_size, QStringLiteral("Size in bytes"));
    ui::NameControl(m_flag, QStringLiteral("Flag string"));
    ui::NameControl(m_sum, QStringLiteral("ASCII summation"));
    grid->addWidget(m_bySize, 0, 0);
    grid->addWidget(m_size, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("bytes"), flag), 0, 2);
    grid->addWidget(m_byFlag, 1, 0);
    grid->addWidget(m_flag, 1, 1, 1, 2);
    grid->addWidget(m_bySum, 2, 0);
    grid->addWidget(m_sum, 2, 1);
    grid->setColumnStretch(1, 1);

    auto* fields = new QVBoxLayout;
    fields->addLayout(top);
    fields->addWidget(auth);
    fields->addWidget(flag);
    layOutWithCopyButton(fields);

    // Toggled, not clicked: a screen reader's action toggles a button without a click.
    for (int choice : {WebSettings::BySize, WebSettings::ByFlagString, WebSettings::BySum}) {
        connect(choiceButton(choice), &QRadioButton::toggled, this, [this, choice](bool on) {
            // Only the button turning on writes, so the one turning off at the same moment changes
            // nothing; toggles that happen while controls are being updated are ignored.
            if (on && !updatingControls())
                m_fields.choice = choice;
        });
    }
    connect(m_check, &QPushButton::clicked, this, [this] { OnCheckUrl(); });
    connect(proxy, &QPushButton::clicked, this, [this] { this->host().OnOptions(); });
}

// Maps a choice to its button. Any value other than BySize or BySum gets the flag button, so
// ByFlagString and any unknown value both land there.
QRadioButton* CWizWeb::choiceButton(int choice) const
{
    switch (choice) {
    case WebSettings::BySize:
        return m_bySize;
    case WebSettings::BySum:
        return m_bySum;
    default:
        return m_byFlag;
    }
}

void CWizWeb::DoDataExchange(ui::DataExchange& dx)
{
    exchangeName(dx);
    ui::DDX_Text(dx, m_url, m_fields.url);
    ui::DDV_MaxChars(dx, m_url, m_fields.url, kUrlLimit);
    ui::DDX_Text(dx, m_user, m_fields.user);
    ui::DDV_MaxChars(dx, m_user, m_fields.user, kUserLimit);
    ui::DDX_Text(dx, m_password, m_fields.password);
    ui::DDV_MaxChars(dx, m_password, m_fields.password, kPasswordLimit);
    ui::DDX_Text(dx, m_size, m_fields.size);
    // Size takes any non-negative int and the sum 0 to WebSettings::kMaxSum; the text limits match
    // the setMaxLength calls in the constructor.
    ui::DDV_MinMaxInt(dx, m_size, m_fields.size, 0, INT_MAX);
    ui::DDX_Text(dx, m_flag, m_fields.flag);
    ui::DDV_MaxChars(dx, m_flag, m_fields.flag, kFlagLimit);
    ui::DDX_Text(dx, m_sum, m_fields.sum);
    ui::DDV_MinMaxInt(dx, m_sum, m_fields.sum, 0, WebSettings::kMaxSum);
}

// Only the size choice with a size of 0 is refused: BySize with 0 warns, puts focus on the size
// edit and returns false, while a size of 512 or another choice returns true.
bool CWizWeb::checkInput()
{
    // A size never measured would fail every check of any page but an empty one.
    if (m_fields.choice != WebSettings::BySize || m_fields.size != 0)
        return true;
    ui::MessageBox(QStringLiteral("A size of 0 bytes fits only an empty page, so every check of "
                                  "this page would fail. Press Check URL to measure the page, or "
                                  "choose another successful flag."),
                   ui::MessageIcon::Warning);
    m_size->setFocus();
    return false;
}

void CWizWeb::OnSetActive()
{
    CreationPage::OnSetActive();
    showChoice();
}

void CWizWeb::showChoice()
{
    // Blocking the three buttons' signals keeps setChecked from running the toggled handlers.
    // Because all three sit in one group box, the other two buttons turn off on their own.
    const QSignalBlocker a(m_bySize), b(m_byFlag), c(m_bySum);
    choiceButton(m_fields.choice)->setChecked(true);
}

client::RecordValues CWizWeb::typeValues() const
{
    // The proxy is read again from the profile on each call with the Monitors defaults, and
    // newProxy stays default-constructed when no proxy is used.
    const options::ProxyOptions proxy = options::ProxyOptions::Read(options::ProxyReader::Monitors);
    client::NewMonitorProxy newProxy;
    if (proxy.byProxy)
        newProxy = {proxy.url().toStdString(), proxy.user.toStdString(),
                    proxy.password.toStdString()};
    return client::WebParameters(m_fields.url.toStdString(), m_fields.FlagText().toStdString(),
                                 m_fields.user.toStdString(), m_fields.password.toStdString(),
                                 newProxy);
}

// Copies the URL, credentials and flag from an existing record, then calls OnSetActive so that
// showChoice checks the button for the current choice.
void CWizWeb::copyFrom(IUser* record)
{
    // A key that cannot be read leaves its field as it is.
    if (std::optional<QString> url = settings::ReadText(record, "Monitor_Parameter"))
        m_fields.url = *url;
    if (std::optional<QString> user = settings::ReadText(record, "AuthUserName"))
        m_fields.user = *user;
    if (std::optional<QString> password = settings::ReadText(record, "AuthPassword"))
        m_fields.password = *password;
    if (std::optional<QString> flag = settings::ReadText(record, "MonitorExt_SuccessFlag"))
        m_fields.ReadFlag(*flag);
    OnSetActive();
}

void CWizWeb::OnCheckUrl()
{
    // An empty URL returns without a message or a fetch.
    if (m_url->text().isEmpty())
        return;
    (void)UpdateData(true);
    // The UpdateData(true) just before this brings the typed user and password into m_fields, with
    // its result ignored; the URL itself is taken straight from the edit.
    const settings::PageCheck check =
        settings::FetchForCheck(m_url->text(), m_fields.user, m_fields.password, kCheckTimeoutMs);
    if (!check.error.isEmpty()) {
        ui::MessageBox(QStringLiteral("Connect to server failure, check your URL! Reason:") +
                       check.error);
        return;
    }
    // The fetched body is shown before its size is tested, so an empty reply is shown too.
    ui::CurrentPrompter().showText({m_url->text(), QString::fromUtf8(check.body)});
    if (check.size == 0) {
        ui::MessageBox(QStringLiteral("Unable to connect to server, please check your URL!"));
        return;
    }
    // Only the edits change here; m_fields.size and m_fields.sum take the new numbers at the next
    // exchange.
    m_size->setText(QString::number(check.size));
    m_sum->setText(QString::number(settings::ByteSum(check.body)));
}

} // namespace ospreon::creation
