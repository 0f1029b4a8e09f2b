#include "console/settings/log_file_name.h"

#include "platform/os/clock.h"

namespace ospreon::settings {

namespace {

const QString kDaily = QStringLiteral("%d%m%y");
const QString kMonthly = QStringLiteral("%m%y");
const QString kWeekly = QStringLiteral("%w");
const QChar kSlash = QLatin1Char('/');

} // namespace

QString LogPattern(int period)
{
    switch (period) {
    case Daily:
        return kDaily;
    case Monthly:
        return kMonthly;
    default:
        return kWeekly;
    }
}

EditedLogName EditLogName(const QString& stored)
{
    for (int period : {Daily, Monthly, Weekly}) {
        const QString pattern = LogPattern(period);
        if (stored.contains(pattern))
            return {QString(stored).remove(pattern), period};
    }
    return {QString(), std::nullopt};
}

QString StoredLogName(QString& field, int period)
{
    if (field.compare(QStringLiteral(" ")) <= 0)
        return QString();
    if (field.endsWith(kSlash))
        field.chop(1);
    const qsizetype nameStart = field.lastIndexOf(kSlash) + 1;
    const qsizetype dot = field.indexOf(QLatin1Char('.'), nameStart);
    QString extension = QStringLiteral(".log");
    // A dot that starts the file name (".hidden") begins no extension.
    if (dot > nameStart) {
        extension = field.mid(dot);
        field.truncate(dot);
    }
    return field + LogPattern(period) + extension;
}

QString CurrentLogFile(const QString& stored, const std::tm& when)
{
    return QString::fromStdString(os::ExpandTimePatterns(stored.toStdString(), when));
}

} // namespace ospreon::settings
