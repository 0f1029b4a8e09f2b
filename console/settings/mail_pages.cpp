/*
 * Builds the two mail monitor type pages, each a grid of labelled line edits with a note and the
 * page's Test Monitor button. Each page binds every edit to one field of its settings through
 * DoDataExchange. Each constructor calls watchEdits only after every edit exists as a child of the
 * page.
 */
#include "console/settings/mail_pages.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "console/ui/page_form.h"

namespace ospreon::settings {

namespace {

// A note below the fields, wrapped to the page's width.
QLabel* Note(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    return note;
}

} // namespace

CUdfPage_Pop3::CUdfPage_Pop3(QWidget* parent)
    : SettingsTypePage(QStringLiteral("Mailboxwarden"), parent), m_server(new QLineEdit(this)),
      m_password(new QLineEdit(this)), m_account(new QLineEdit(this))
{
    // Only the display is masked; the typed text still goes to m_fields.password unchanged through
    // the exchange.
    m_password->setEchoMode(QLineEdit::Password);
    auto* grid = new QGridLayout;
    ui::AddLabelledRow(grid, 0, m_server, QStringLiteral("Pop3 Server Address"), this);
    ui::AddLabelledRow(grid, 1, m_account, QStringLiteral("Pop3 Account"), this);
    ui::AddLabelledRow(grid, 2, m_password, QStringLiteral("Pop3 Password"), this);
    // Only the edit column stretches, so the labels keep their width when the page widens.
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Note(QStringLiteral("The test account stated above must contain at least "
                                          "one email message in order for Ospreon to verify that "
                                          "the email retrieval process is successful."),
                           this));
    // The stretch pushes the buttons to the bottom of the page, however tall it is.
    layout->addStretch();
    layout->addLayout(makePageButtons(QStringLiteral("&Test Monitor")));
    watchEdits(this);
}

void CUdfPage_Pop3::DoDataExchange(ui::DataExchange& dx)
{
    // The direction is carried by dx, so this one list of bindings both fills the edits from
    // m_fields and reads them back into it.
    ui::DDX_Text(dx, m_server, m_fields.server);
    ui::DDX_Text(dx, m_password, m_fields.password);
    ui::DDX_Text(dx, m_account, m_fields.account);
}

CUdfPage_Smtp::CUdfPage_Smtp(QWidget* parent)
    : SettingsTypePage(QStringLiteral("Relaywarden"), parent), m_from(new QLineEdit(this)),
      m_to(new QLineEdit(this)), m_server(new QLineEdit(this))
{
    auto* grid = new QGridLayout;
    ui::AddLabelledRow(grid, 0, m_server, QStringLiteral("SMTP Server Address"), this);
    ui::AddLabelledRow(grid, 1, m_from, QStringLiteral("From Account"), this);
    // The note goes in column 1 only, under the From edit, leaving the label column empty on that
    // row.
    grid->addWidget(Note(QStringLiteral("The \"from\" account must be one that belongs to the "
                                        "above mentioned SMTP Server "),
                         this),
                    2, 1);
    ui::AddLabelledRow(grid, 3, m_to, QStringLiteral("To Account"), this);
    // Like the From note, this sits under its edit in row 4 rather than across both columns.
    grid->addWidget(Note(QStringLiteral("Any valid email account"), this), 4, 1);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(makePageButtons(QStringLiteral("&Test Monitor")));
    watchEdits(this);
}

void CUdfPage_Smtp::DoDataExchange(ui::DataExchange& dx)
{
    ui::DDX_Text(dx, m_from, m_fields.from);
    ui::DDX_Text(dx, m_to, m_fields.to);
    ui::DDX_Text(dx, m_server, m_fields.server);
}

} // namespace ospreon::settings
