/*
 * Reads and writes a monitor's notification settings as text keys of the record, and converts the
 * three pager rows to and from one stored list. load picks the mode from the prefix of the stored
 * mode key, then reads the keys that mode uses. save writes the sound first, then the mode's three
 * keys in order, stopping at the first one that fails.
 */
#include "console/settings/notify_settings.h"

#include <QStringList>

namespace ospreon::settings {

namespace {

const QString kSmtp = QStringLiteral("SMTP://");
const QString kTel = QStringLiteral("TEL://");
const QChar kSeparator = QLatin1Char(';');
const QChar kMessageMark = QLatin1Char('|');

// Text that sorts above a single blank: not empty, and not only blanks or control
// characters before the first character above it.
bool AboveBlank(const QString& text)
{
    // A plain comparison with one space: "" and " " are not above it, nor "\tx", whose first
    // character sorts below a space, while "5" and "  " are above it.
    return text.compare(QStringLiteral(" ")) > 0;
}

} // namespace

QString NotifySettings::PagerList(const PagerRows& rows)
{
    QString list;
    for (const PagerRow& row : rows) {
        if (!AboveBlank(row.number))
            continue;
        // The list is empty until the first number is added, so a separator goes only between
        // entries.
        if (AboveBlank(list))
            list += kSeparator;
        list += row.number;
        // Rows {"555","hi"}, {"","x"}, {"777",""} give "555|hi;777": the row without a number is
        // dropped, and so is the empty message.
        if (AboveBlank(row.message))
            list += kMessageMark + row.message;
    }
    return list;
}

PagerRows NotifySettings::ParsePagerList(const QString& list)
{
    PagerRows rows;
    // Only the first 1023 characters are read; an empty list splits into one empty entry, so row 0
    // becomes empty and the others keep their defaults.
    const QStringList entries = list.left(1023).split(kSeparator);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& entry = entries[i];
        // Every entry past the third lands in row 2, so the last of them wins.
        PagerRow& row = rows[static_cast<size_t>(std::min<qsizetype>(i, 2))];
        // The search starts at index 1, so a "|" in the first place stays in the number: "|x"
        // gives the number "|x" and no message.
        const qsizetype mark = entry.indexOf(kMessageMark, 1);
        if (mark > 0)
            row = {entry.left(mark), entry.mid(mark + 1)};
        else
            row = {entry, QString()};
    }
    return rows;
}

bool NotifySettings::load(IUser* record)
{
    // The rows are reset before any read, so even a failed load shows no old rows.
    pager = PagerRows{};
    // A sound file that cannot be read loads as empty and does not fail the load.
    soundFile = ReadText(record, "Monitor_Voice").value_or(QString());
    bool missing = false;
    std::optional<QString> stored = ReadText(record, "Monitor_Notify Mode", &missing);
    // Only a failed read of a key that exists fails the load.
    if (!stored && !missing)
        return false;
    // A monitor made without the console may have no notification yet: it shows
    // as e-mail to nobody, not as the monitor shown before.
    if (!stored) {
        mode = Email;
        email.clear();
        mailServer.clear();
        subject.clear();
        return true;
    }
    // Prefixes match ignoring case; a mode with neither prefix leaves mode and the e-mail fields
    // as they were and still returns true.
    if (stored->startsWith(kSmtp, Qt::CaseInsensitive)) {
        mode = Email;
        const QString rest = stored->mid(kSmtp.size());
        mailServer = rest.left(rest.indexOf(kSeparator));
        const std::optional<QString> recipient = ReadText(record, "Monitor_Notify Pager");
        if (!recipient)
            return false;
        email = *recipient;
        const std::optional<QString> title = ReadText(record, "Monitor_Notify Msg");
        if (!title)
            return false;
        subject = *title;
    } else if (stored->startsWith(kTel, Qt::CaseInsensitive)) {
        mode = Pager;
        const std::optional<QString> list = ReadText(record, "Monitor_Notify Pager");
        if (!list)
            return false;
        pager = ParsePagerList(*list);
    }
    return true;
}

bool NotifySettings::save(IUser* record, RecordFaults& faults) const
{
    (void)PutText(record, "Monitor_Voice", soundFile, faults);
    if (mode == Pager) {
        // The && chain stops at the first put that fails, so later keys keep their old values;
        // pager mode writes an empty message key.
        return PutText(record, "Monitor_Notify Mode", kTel, faults) &&
               PutText(record, "Monitor_Notify Pager", PagerList(pager), faults) &&
               PutText(record, "Monitor_Notify Msg", QString(), faults);
    }
    // The stored e-mail mode text is built by client::MailNotifyMode from the server alone.
    return PutText(record, "Monitor_Notify Mode",
                   QString::fromStdString(client::MailNotifyMode(mailServer.toStdString())),
                   faults) &&
           PutText(record, "Monitor_Notify Pager", email, faults) &&
           PutText(record, "Monitor_Notify Msg", subject, faults);
}

} // namespace ospreon::settings
