/*
 * Builds the POP3 monitor's first page, a four-row grid of the shared name edit, server, account
 * and password, and moves those values between the edits and m_fields. typeValues then builds the
 * new record's POP3 parameters from m_fields.
 */
#include "console/creation/wiz_pop.h"

#include <QGridLayout>
#include <QLineEdit>

#include "console/ui/page_form.h"

namespace ospreon::creation {

CWizPop::CWizPop(CreationHost& host, QWidget* parent)
    : CreationPage(QStringLiteral("Add Pop3 Monitor"), QStringLiteral("Mailboxwarden"), 20, host,
                   parent),
      m_server(new QLineEdit(this)), m_account(new QLineEdit(this)), m_password(new QLineEdit(this))
{
    setDuplicateMessage(
        QStringLiteral("This monitor name already exists, please enter a unique name"));
    // Each edit refuses typing past the same limit that DoDataExchange checks again: 40, 40 and 20
    // characters.
    m_server->setMaxLength(kServerLimit);
    m_account->setMaxLength(kAccountLimit);
    m_password->setMaxLength(kPasswordLimit);
    m_password->setEchoMode(QLineEdit::Password);

    auto* grid = new QGridLayout;
    ui::AddLabelledRow(grid, 0, nameEdit(), QStringLiteral("Monitor Name"), this);
    ui::AddLabelledRow(grid, 1, m_server,
                       QStringLiteral("Pop3 server address/IP. (e.g. pop.example.com)"), this);
    ui::AddLabelledRow(grid, 2, m_account, QStringLiteral("Test account served by above server"),
                       this);
    ui::AddLabelledRow(grid, 3, m_password, QStringLiteral("Password for the account"), this);
    // Only column 1, the edits, takes extra width; the labels keep their size.
    grid->setColumnStretch(1, 1);
    layOutWithCopyButton(grid);
}

void CWizPop::DoDataExchange(ui::DataExchange& dx)
{
    exchangeName(dx);
    ui::DDX_Text(dx, m_server, m_fields.server);
    ui::DDV_MaxChars(dx, m_server, m_fields.server, kServerLimit);
    ui::DDX_Text(dx, m_account, m_fields.account);
    ui::DDV_MaxChars(dx, m_account, m_fields.account, kAccountLimit);
    ui::DDX_Text(dx, m_password, m_fields.password);
    ui::DDV_MaxChars(dx, m_password, m_fields.password, kPasswordLimit);
}

client::RecordValues CWizPop::typeValues() const
{
    // The three strings go over as std::string through toStdString, which encodes UTF-8; the
    // monitor name is not part of these values.
    return client::Pop3Parameters(m_fields.server.toStdString(), m_fields.account.toStdString(),
                                  m_fields.password.toStdString());
}

} // namespace ospreon::creation
