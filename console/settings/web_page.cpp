/*
 * Builds the web monitor's type page: a URL row with Check, a group that chooses how success is
 * detected, a credentials group, and the page buttons below. The values live in m_fields, a
 * WebSettings, and reach the edits through DoDataExchange. The three radio buttons are the
 * exception: each writes m_fields.choice directly when it turns on, and showChoice makes the
 * buttons and the enabled edits follow that choice. Check fetches the URL with the current
 * credentials, shows the body, and fills the size and sum edits from it.
 */
#include "console/settings/web_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "console/settings/page_check.h"
#include "console/ui/page_form.h"
#include "console/ui/prompter.h"

namespace ospreon::settings {

namespace {

// How long Check waits for the fetch, in milliseconds, which is three seconds.
constexpr unsigned kCheckTimeoutMs = 3000;

} // namespace

CUdfPage_Web::CUdfPage_Web(QWidget* parent)
    : SettingsTypePage(QStringLiteral("Pagewarden"), parent), m_url(new QLineEdit(this)),
      m_byFlag(new QRadioButton(QStringLiteral("By Flag String"))),
      m_bySize(new QRadioButton(QStringLiteral("By Size"))),
      m_bySum(new QRadioButton(QStringLiteral("By ASCII Summation"))), m_size(new QLineEdit),
      m_flag(new QLineEdit), m_sum(new QLineEdit), m_user(new QLineEdit), m_password(new QLineEdit)
{
    // The URL's length cap is set only here; the credential caps are set again and checked by
    // DDV_MaxChars in DoDataExchange.
    m_url->setMaxLength(WebSettings::kUrlLimit);
    m_user->setMaxLength(WebSettings::kCredentialLimit);
    m_password->setMaxLength(WebSettings::kCredentialLimit);
    m_password->setEchoMode(QLineEdit::Password);
    auto* check = new QPushButton(QStringLiteral("Check"), this);

    auto* urlRow = new QGridLayout;
    urlRow->addWidget(
        ui::LabelFor(m_url, QStringLiteral("Full URL of the target web page to be monitored"),
                     this),
        0, 0, 1, 2);
    urlRow->addWidget(m_url, 1, 0);
    urlRow->addWidget(check, 1, 1);
    urlRow->setColumnStretch(0, 1);

    // MakeGroup hands back the group's grid through `grid`, and the same variable is reused for
    // the credentials group below.
    QGridLayout* grid = nullptr;
    QGroupBox* flag = ui::MakeGroup(QStringLiteral("Successful Flag"), this, grid);
    ui::NameControl(m_flag, QStringLiteral("Flag string"));
    ui::NameControl(m_size, QStringLiteral("Size in bytes"));
    ui::NameControl(m_sum, QStringLiteral("ASCII summation"));
    grid->addWidget(m_byFlag, 0, 0);
    grid->addWidget(m_flag, 0, 1, 1, 2);
    grid->addWidget(m_bySize, 1, 0);
    grid->addWidget(m_size, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("byte(s)"), flag), 1, 2);
    grid->addWidget(m_bySum, 2, 0);
    grid->addWidget(m_sum, 2, 1);
    auto* note = new QLabel(QStringLiteral("Any discrepancy between the values detected by "
                                           "Ospreon and the following value specified indicates "
                                           "a possibility that the file has been tampered with."),
                            flag);
    note->setWordWrap(true);
    grid->addWidget(note, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    QGroupBox* auth = ui::MakeGroup(QStringLiteral("Website Authorization "), this, grid);
    ui::AddLabelledRow(grid, 0, m_user, QStringLiteral("UserName"), auth);
    ui::AddLabelledRow(grid, 1, m_password, QStringLiteral("Password"), auth);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(urlRow);
    layout->addWidget(flag);
    layout->addWidget(auth);
    layout->addStretch();
    layout->addLayout(makePageButtons(QStringLiteral("&Test Monitor")));

    // Toggled, not clicked: a screen reader's action toggles a button without a click.
    for (int choice : {WebSettings::ByFlagString, WebSettings::BySize, WebSettings::BySum}) {
        // Only the button that turns on acts, so the button turning off in the same click does not
        // overwrite the choice.
        connect(choiceButton(choice), &QRadioButton::toggled, this, [this, choice](bool on) {
            if (!on)
                return;
            m_fields.choice = choice;
            showChoice();
        });
    }
    connect(check, &QPushButton::clicked, this, [this] { OnCheck(); });
    watchEdits(this);
}

// Any number other than ByFlagString or BySize maps to the sum button, and that includes the
// initial -1.
QRadioButton* CUdfPage_Web::choiceButton(int choice) const
{
    switch (choice) {
    case WebSettings::ByFlagString:
        return m_byFlag;
    case WebSettings::BySize:
        return m_bySize;
    default:
        return m_bySum;
    }
}

void CUdfPage_Web::DoDataExchange(ui::DataExchange& dx)
{
    // The order matters: once an exchange fails, the later DDX and DDV calls do nothing, so a
    // non-numeric size stops the flag, sum, user and password from being read. The choice is not
    // exchanged here; the radio handlers set it.
    ui::DDX_Text(dx, m_url, m_fields.url);
    ui::DDX_Text(dx, m_size, m_fields.size);
    ui::DDX_Text(dx, m_flag, m_fields.flag);
    ui::DDX_Text(dx, m_sum, m_fields.sum);
    // DDX_Text already rejects text beyond an int, and kMaxSum is the largest int, so this check
    // in effect catches negative sums.
    ui::DDV_MinMaxInt(dx, m_sum, m_fields.sum, 0, WebSettings::kMaxSum);
    ui::DDX_Text(dx, m_user, m_fields.user);
    ui::DDV_MaxChars(dx, m_user, m_fields.user, WebSettings::kCredentialLimit);
    ui::DDX_Text(dx, m_password, m_fields.password);
    ui::DDV_MaxChars(dx, m_password, m_fields.password, WebSettings::kCredentialLimit);
}

void CUdfPage_Web::OnSetActive()
{
    // The base runs first, and then the buttons and edits are redrawn from m_fields.choice, which
    // a load changes through ReadFlag without any toggle.
    TypePage::OnSetActive();
    showChoice();
}

void CUdfPage_Web::showChoice()
{
    {
        // Blocking the three buttons keeps their toggled handlers from running, so checking one
        // here never writes back into m_fields.choice.
        const QSignalBlocker a(m_byFlag), b(m_bySize), c(m_bySum);
        choiceButton(m_fields.choice)->setChecked(true);
    }
    // Exactly one edit is enabled: for choice 0 the flag edit, for 1 the size edit, and for 2 or
    // any other value the sum edit.
    m_flag->setEnabled(m_fields.choice == WebSettings::ByFlagString);
    m_size->setEnabled(m_fields.choice == WebSettings::BySize);
    m_sum->setEnabled(m_fields.choice != WebSettings::ByFlagString &&
                      m_fields.choice != WebSettings::BySize);
}

void CUdfPage_Web::OnCheck()
{
    // An empty URL does nothing: there is no message and no fetch.
    if (m_url->text().isEmpty())
        return;
    (void)UpdateData(true);
    // The fetch takes the URL from the edit but the credentials from m_fields, as they stand after
    // the UpdateData call above.
    const PageCheck check =
        FetchForCheck(m_url->text(), m_fields.user, m_fields.password, kCheckTimeoutMs);
    // An error text that sorts after a single space counts as a failure; an empty text or a lone
    // space passes, and the body is then shown.
    if (check.error.compare(QStringLiteral(" ")) > 0) {
        ui::MessageBox(QStringLiteral("Unable to connect to server, please check your URL!"));
        return;
    }
    const QByteArray& content = check.body;
    // The body is shown, decoded as UTF-8, even when it is empty; only a non-empty body goes on to
    // fill the size and sum.
    ui::CurrentPrompter().showText({m_url->text(), QString::fromUtf8(content)});
    if (content.isEmpty())
        return;
    // The size comes from the fetch result and the sum from the bytes themselves: a body of "AB"
    // puts 131 in the sum edit.
    m_size->setText(QString::number(check.size));
    m_sum->setText(QString::number(ByteSum(content)));
    // The edits were changed by code, so the page is marked modified here; m_fields gets the new
    // numbers only at the next saving exchange.
    SetModified(true);
}

} // namespace ospreon::settings
