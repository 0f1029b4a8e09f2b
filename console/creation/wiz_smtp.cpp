/*
 * Builds the SMTP monitor's first page: the name, server, sender and recipient edits in one grid,
 * with wrapped notes under the two accounts, and moves them to and from m_fields. typeValues turns
 * the fields into SMTP parameters, and copyFrom fills them from an existing record before showing
 * them again.
 */
#include "console/creation/wiz_smtp.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "console/settings/record_text.h"
#include "console/ui/page_form.h"

namespace ospreon::creation {

namespace {

// A note below a field, wrapped.
QLabel* Note(const QString& text, QWidget* parent)
{
    // Word wrap lets the long notes break inside column 1 instead of widening the grid.
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    return note;
}

} // namespace

CWizSmtp::CWizSmtp(CreationHost& host, QWidget* parent)
    : CreationPage(QStringLiteral("Add SMTP Monitor"), QStringLiteral("Relaywarden"), 30, host,
                   parent),
      m_server(new QLineEdit(this)), m_from(new QLineEdit(this)), m_to(new QLineEdit(this))
{
    setDuplicateMessage(QStringLiteral(
        "this monitor reference name already exists in the list, change it to another one"));
    // The server takes up to 30 characters and both accounts 40, the same limits DoDataExchange
    // checks again.
    m_server->setMaxLength(kServerLimit);
    m_from->setMaxLength(kAccountLimit);
    m_to->setMaxLength(kAccountLimit);

    auto* grid = new QGridLayout;
    ui::AddLabelledRow(grid, 0, nameEdit(), QStringLiteral("Monitor Name"), this);
    ui::AddLabelledRow(grid, 1, m_server,
                       QStringLiteral("Smtp server address/IP. (e.g. mail.example.com)"), this);
    ui::AddLabelledRow(grid, 2, m_from, QStringLiteral("From account"), this);
    // The note sits in column 1 of its own row with nothing in column 0, so it lines up under the
    // From edit; the To note does the same in row 5.
    grid->addWidget(
        Note(QStringLiteral("Email address of an account that belongs to the SMTP server. "), this),
        3, 1);
    ui::AddLabelledRow(grid, 4, m_to, QStringLiteral("To account"), this);
    grid->addWidget(
        Note(QStringLiteral("Any valid email address. Note that this account is only used for "
                            "testing the receipt of virtual messages. Actual email messages will "
                            "not be sent to this account."),
             this),
        5, 1);
    grid->setColumnStretch(1, 1);
    layOutWithCopyButton(grid);
}

void CWizSmtp::DoDataExchange(ui::DataExchange& dx)
{
    exchangeName(dx);
    ui::DDX_Text(dx, m_server, m_fields.server);
    ui::DDV_MaxChars(dx, m_server, m_fields.server, kServerLimit);
    ui::DDX_Text(dx, m_from, m_fields.from);
    ui::DDV_MaxChars(dx, m_from, m_fields.from, kAccountLimit);
    ui::DDX_Text(dx, m_to, m_fields.to);
    ui::DDV_MaxChars(dx, m_to, m_fields.to, kAccountLimit);
}

client::RecordValues CWizSmtp::typeValues() const
{
    return client::SmtpParameters(m_fields.server.toStdString(), m_fields.from.toStdString(),
                                  m_fields.to.toStdString());
}

// Copies only the server and both accounts; the monitor's name stays as typed. The closing
// UpdateData(false) puts the copied fields back into the edits, and its result is dropped.
void CWizSmtp::copyFrom(IUser* record)
{
    // A key that cannot be read leaves its field as it is.
    if (std::optional<QString> server = settings::ReadText(record, "Monitor_Parameter"))
        m_fields.server = *server;
    if (std::optional<QString> from = settings::ReadText(record, "MonitorExt_From"))
        m_fields.from = *from;
    if (std::optional<QString> to = settings::ReadText(record, "MonitorExt_To"))
        m_fields.to = *to;
    (void)UpdateData(false);
}

} // namespace ospreon::creation
