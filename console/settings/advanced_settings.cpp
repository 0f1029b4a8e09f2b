#include "console/settings/advanced_settings.h"

#include <algorithm>

#include <QFileInfo>

#include "platform/os/paths.h"
#include "service/client/monitor_log.h"

namespace ospreon::settings {

int AdvancedSettings::RepeatsFrom(int maxFailures, int failures)
{
    return maxFailures > failures ? maxFailures - failures : maxFailures;
}

QString AdvancedSettings::DefaultLogFolder()
{
    return QString::fromStdString((os::Home() / "log").string());
}

std::optional<AdvancedSettings::LoadFault> AdvancedSettings::load(IUser* record,
                                                                  const std::tm& today)
{
    const auto read = [record](const char* key, QString& text) {
        std::optional<QString> value = ReadText(record, key);
        if (value)
            text = std::move(*value);
        return value.has_value();
    };
    const auto fault = [](const char* key, bool information) {
        return LoadFault{QString::fromLatin1(key), information};
    };
    QString text;
    if (!read("Monitor_InterVal (s)", text))
        return fault("Monitor_InterVal (s)", false);
    interval = LeadingNumber(text);
    if (!read("Monitor_Timeout (s)", text))
        return fault("Monitor_Timeout (s)", false);
    timeout = LeadingNumber(text);
    if (!read("Monitor_Command", commandOnError))
        return fault("Monitor_Command", false);
    if (!read("Monitor_LogFile", text))
        return fault("Monitor_LogFile", true);
    currentLogFile = CurrentLogFile(text, today);
    const EditedLogName edited = EditLogName(text);
    logFile = edited.field;
    if (edited.period)
        period = *edited.period;
    if (!read("Monitor_FailTimes", text))
        return fault("Monitor_FailTimes", false);
    failures = LeadingNumber(text);
    if (!read("Monitor_MaxFailTimes", text))
        return fault("Monitor_MaxFailTimes", true);
    repeats = RepeatsFrom(LeadingNumber(text), failures);
    if (!read("Monitor_Command_Succ", commandOnRecovery))
        return fault("Monitor_Command_Succ", false);
    return std::nullopt;
}

void AdvancedSettings::save(IUser* record, RecordFaults& faults)
{
    interval = std::max(interval, kMinInterval);
    (void)PutText(record, "Monitor_InterVal (s)", QString::number(interval), faults);
    timeout = std::max(timeout, kMinTimeout);
    (void)PutText(record, "Monitor_Timeout (s)", QString::number(timeout), faults);
    (void)PutText(record, "Monitor_FailTimes", QString::number(failures), faults);
    (void)PutText(record, "Monitor_MaxFailTimes",
                  QString::number(static_cast<long long>(failures) + repeats), faults);
    (void)PutText(record, "Monitor_Command_Succ", commandOnRecovery, faults);
    (void)PutText(record, "Monitor_Command", commandOnError, faults);
    const QString name = StoredLogName(logFile, period);
    // A name in a folder that is not there would lose every log line: the stored
    // name stays until the folder exists.
    const QString folder = name.left(name.lastIndexOf(QLatin1Char('/')));
    if (!name.isEmpty() && !folder.isEmpty() && !QFileInfo(folder).isDir()) {
        faults.push_back({QStringLiteral("Monitor_LogFile"),
                          QStringLiteral("The folder %1 does not exist.").arg(folder)});
        return;
    }
    (void)UpdateLogFile(record, name, faults);
}

bool UpdateLogFile(IUser* record, const QString& name, RecordFaults& faults)
{
    Result<bool> updated = client::UpdateLogFile(record, name.toStdString());
    if (updated)
        return true;
    faults.push_back(
        {QStringLiteral("Monitor_LogFile"), QString::fromStdString(updated.error().message)});
    return false;
}

} // namespace ospreon::settings
