/*
 * Wraps the record's InfoVal text access for the settings pages. Reads give nullopt on any
 * failure. Puts append the key and the reason to a fault list, and ReportSaveFaults turns that
 * list into one error message. LeadingNumber parses a number from stored text.
 */
#include "console/settings/record_text.h"

#include <algorithm>
#include <climits>

#include <QStringList>

#include "console/ui/prompter.h"
#include "interfaces/user_values.h"
#include "platform/com/error_info.h"

namespace ospreon::settings {

std::optional<QString> ReadText(IUser* record, const char* key, bool* missing)
{
    std::string text;
    const HRESULT hr = ReadInfoText(record, key, text);
    // A missing key is told apart by DISP_E_UNKNOWNNAME, yet it still fails below and gives
    // nullopt.
    if (missing)
        *missing = hr == DISP_E_UNKNOWNNAME;
    if (FAILED(hr)) {
        (void)com::TakeErrorText();
        return std::nullopt;
    }
    return QString::fromStdString(text);
}

bool PutText(IUser* record, const char* key, const QString& value, RecordFaults& faults)
{
    const HRESULT hr = WriteInfoText(record, key, value.toStdString());
    if (SUCCEEDED(hr))
        return true;
    faults.push_back({QString::fromLatin1(key), QString::fromStdString(com::TakeFailureText(hr))});
    return false;
}

void ReportSaveFaults(const QString& monitor, const RecordFaults& faults)
{
    if (faults.empty())
        return;
    QStringList keys;
    QStringList reasons;
    for (const RecordFault& fault : faults) {
        keys << QStringLiteral("\"%1\"").arg(fault.key);
        // Every key is listed, but each distinct reason only once.
        if (!reasons.contains(fault.reason))
            reasons << fault.reason;
    }
    ui::MessageBoxWithDetails(
        QStringLiteral("Unable to save %1 of %2.").arg(keys.join(QStringLiteral(", ")), monitor),
        reasons.join(QLatin1Char('\n')), ui::MessageIcon::Error);
}

int LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    // Only spaces and tabs are skipped before an optional sign: "  -42s" gives -42, and "x5" gives
    // 0.
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // The unicode() check keeps only ASCII digits, since isDigit also accepts the digits of other
    // scripts.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    bool ok = false;
    const long long value = text.mid(start, i - start).toLongLong(&ok);
    if (!ok)
        return 0;
    // Values beyond int are clamped; a run of digits too long for toLongLong fails its parse and
    // gives 0.
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace ospreon::settings
