/*
 * Reads and writes the settings of each monitor type as text keys of a record, and turns the web
 * monitor's success check into one stored text and back. Each load reads Monitor_Parameter first,
 * into the field the list shows, then the type's own keys, all through Read. Each save writes only
 * the type's own keys, passing every PutText the shared faults.
 */
#include "console/settings/type_settings.h"

#include <QByteArray>

namespace ospreon::settings {

namespace {

// Reads `key` into `value`; false when the read fails.
bool Read(IUser* record, const char* key, QString& value)
{
    std::optional<QString> text = ReadText(record, key);
    // On a failed read `value` keeps whatever it held before, since it is assigned only after the
    // check.
    if (!text)
        return false;
    value = std::move(*text);
    return true;
}

} // namespace

bool Pop3Settings::load(IUser* record)
{
    // The && stops at the first failed read, so later keys are not read and keep their earlier
    // values: a missing MonitorExt_PopAccount leaves password untouched.
    return Read(record, "Monitor_Parameter", server) &&
           Read(record, "MonitorExt_PopAccount", account) &&
           Read(record, "MonitorExt_PopPass", password);
}

// The results of the writes are dropped, so a failed write does not stop the ones after it; each
// write is handed the same `faults`.
void Pop3Settings::save(IUser* record, RecordFaults& faults) const
{
    (void)PutText(record, "MonitorExt_PopAccount", account, faults);
    (void)PutText(record, "MonitorExt_PopPass", password, faults);
}

bool SmtpSettings::load(IUser* record)
{
    return Read(record, "Monitor_Parameter", server) && Read(record, "MonitorExt_From", from) &&
           Read(record, "MonitorExt_To", to);
}

void SmtpSettings::save(IUser* record, RecordFaults& faults) const
{
    (void)PutText(record, "MonitorExt_From", from, faults);
    (void)PutText(record, "MonitorExt_To", to, faults);
}

bool DiskSettings::load(IUser* record)
{
    return Read(record, "Monitor_Parameter", path) &&
           Read(record, "Ext_Free space threshold (Mb)", threshold);
}

void DiskSettings::save(IUser* record, RecordFaults& faults) const
{
    (void)PutText(record, "Ext_Free space threshold (Mb)", threshold, faults);
}

bool WebSettings::load(IUser* record)
{
    if (!Read(record, "Monitor_Parameter", url))
        return false;
    // Credentials a record lacks leave their fields empty.
    (void)Read(record, "AuthUserName", user);
    (void)Read(record, "AuthPassword", password);
    QString stored;
    // A record without the flag key fails the load even though the URL and credentials were
    // already read into the fields.
    if (!Read(record, "MonitorExt_SuccessFlag", stored))
        return false;
    ReadFlag(stored);
    return true;
}

void WebSettings::save(IUser* record, RecordFaults& faults) const
{
    (void)PutText(record, "MonitorExt_SuccessFlag", FlagText(), faults);
    (void)PutText(record, "AuthUserName", user, faults);
    (void)PutText(record, "AuthPassword", password, faults);
}

QString WebSettings::FlagText() const
{
    // Any choice other than BySize and BySum, the initial -1 included, stores the flag string:
    // choice -1 with flag "OK" gives "STR:OK".
    switch (choice) {
    case BySize:
        return QStringLiteral("SIZE:%1").arg(size);
    case BySum:
        return QStringLiteral("SUM:%1").arg(static_cast<quint32>(sum));
    default:
        return QStringLiteral("STR:") + flag;
    }
}

void WebSettings::ReadFlag(const QString& text)
{
    // The prefixes are matched case-sensitively, and only the value of the matched choice changes;
    // the other two values keep theirs.
    if (text.startsWith(QLatin1String("SIZE:"))) {
        choice = BySize;
        size = LeadingNumber(text.mid(5));
    } else if (text.startsWith(QLatin1String("SUM:"))) {
        choice = BySum;
        sum = LeadingNumber(text.mid(4));
    } else {
        // The "STR:" prefix is skipped unchecked, as it was always written.
        choice = ByFlagString;
        flag = text.mid(4);
    }
}

QStringList ThresholdChoices()
{
    // Eight values in ascending order, held as text, the same form DiskSettings keeps its
    // threshold in.
    return {QStringLiteral("10"),  QStringLiteral("20"),  QStringLiteral("50"),
            QStringLiteral("70"),  QStringLiteral("100"), QStringLiteral("200"),
            QStringLiteral("300"), QStringLiteral("500")};
}

quint32 ByteSum(const QByteArray& content)
{
    quint32 sum = 0;
    // Each byte is widened as unsigned, so bytes above 127 add 128 to 255 and never a negative
    // amount: "AB" gives 65 + 66 = 131.
    for (char byte : content)
        sum += static_cast<unsigned char>(byte);
    return sum;
}

} // namespace ospreon::settings
