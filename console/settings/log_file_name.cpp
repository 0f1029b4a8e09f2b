/*
 * Converts a monitor's log file name between its stored form, which holds a date pattern for its
 * period, and the form the page edits without it, leaving pattern placement and expansion to the
 * client and OS helpers.
 */
#include "console/settings/log_file_name.h"

#include "platform/os/clock.h"
#include "service/client/new_monitor.h"

namespace ospreon::settings {

QString LogPattern(int period)
{
    return QString::fromStdString(client::LogPattern(period));
}

EditedLogName EditLogName(const QString& stored)
{
    // The first period whose pattern occurs anywhere in the name wins, so this order decides the
    // period of a name holding more than one pattern.
    for (int period : {Daily, Monthly, Weekly}) {
        const QString pattern = LogPattern(period);
        if (stored.contains(pattern))
            return {QString(stored).remove(pattern), period};
    }
    return {QString(), std::nullopt};
}

QString StoredLogName(QString& field, int period)
{
    std::string text = field.toStdString();
    const std::string name = client::StoredLogName(text, period);
    field = QString::fromStdString(text);
    return QString::fromStdString(name);
}

QString CurrentLogFile(const QString& stored, const std::tm& when)
{
    return QString::fromStdString(os::ExpandTimePatterns(stored.toStdString(), when));
}

} // namespace ospreon::settings
