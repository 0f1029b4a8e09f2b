/*
 * Reads and writes the Advanced page's settings as text keys of a monitor record. load reads each
 * key in turn through one lambda that turns a missing key into the service's default, and it stops
 * at the first failed read. save floors the interval and time-out, then writes every key. It
 * stores the log name last, through UpdateLogFile, which hands the name to the client library and
 * turns its error into a fault.
 */
#include "console/settings/advanced_settings.h"

#include <algorithm>

#include <QFileInfo>

#include "interfaces/user_values.h"
#include "service/client/monitor_log.h"

namespace ospreon::settings {

int AdvancedSettings::RepeatsFrom(int maxFailures, int failures)
{
    // For example, 5 stored with 3 failures gives 2 repeats. A stored 3 or 2 with 3 failures is
    // not above the failures, so the stored value itself is returned.
    return maxFailures > failures ? maxFailures - failures : maxFailures;
}

QString AdvancedSettings::DefaultLogFolder()
{
    return QString::fromStdString(client::DefaultLogFolder());
}

std::optional<AdvancedSettings::LoadFault> AdvancedSettings::load(IUser* record,
                                                                  const std::tm& today)
{
    // A key the record lacks (a monitor made without the console) reads as the
    // value the service uses for it; only a read that fails stops the load.
    const AdvancedSettings defaults;
    bool failed = false;
    const auto read = [&](const char* key, const QString& fallback) {
        bool missing = false;
        std::optional<QString> value = ReadText(record, key, &missing);
        // failed is reset on every read, so each check below sees only the read just before it.
        failed = !value && !missing;
        return value.value_or(fallback);
    };
    const auto fault = [](const char* key, bool information) {
        return LoadFault{QString::fromLatin1(key), information};
    };
    QString text = read("Monitor_InterVal (s)", QString::number(defaults.interval));
    if (failed)
        return fault("Monitor_InterVal (s)", false);
    interval = LeadingNumber(text);
    text = read("Monitor_Timeout (s)", QString::number(defaults.timeout));
    if (failed)
        return fault("Monitor_Timeout (s)", false);
    timeout = LeadingNumber(text);
    text = read("Monitor_Command", QString());
    if (failed)
        return fault("Monitor_Command", false);
    commandOnError = text;
    bool noLogFile = false;
    // Read directly so that a missing name leaves stored unset and both the current file and the
    // edited name can tell it apart.
    std::optional<QString> stored = ReadText(record, "Monitor_LogFile", &noLogFile);
    if (!stored && !noLogFile)
        return fault("Monitor_LogFile", true);
    // Without a name the plug-in writes to its type's default file.
    currentLogFile =
        stored ? CurrentLogFile(*stored, today) : QString::fromStdString(MonitorLogFile(record));
    const EditedLogName edited = EditLogName(stored.value_or(QString()));
    logFile = edited.field;
    // A name without a period pattern keeps the period already in the field.
    if (edited.period)
        period = *edited.period;
    text = read("Monitor_FailTimes", QString::number(defaults.failures));
    if (failed)
        return fault("Monitor_FailTimes", false);
    failures = LeadingNumber(text);
    // This fallback makes a missing key load the default repeats. For example, with 3 failures and
    // a default of 2, it reads 5 and RepeatsFrom gives 2.
    text = read("Monitor_MaxFailTimes", QString::number(failures + defaults.repeats));
    if (failed)
        return fault("Monitor_MaxFailTimes", true);
    repeats = RepeatsFrom(LeadingNumber(text), failures);
    text = read("Monitor_Command_Succ", QString());
    if (failed)
        return fault("Monitor_Command_Succ", false);
    commandOnRecovery = text;
    return std::nullopt;
}

void AdvancedSettings::save(IUser* record, RecordFaults& faults)
{
    // The raised values stay in the fields: an interval of 5 is both written and kept as
    // kMinInterval.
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
        // Returning here skips only the log name, because every other key has already been put.
        return;
    }
    (void)UpdateLogFile(record, name, faults);
}

bool UpdateLogFile(IUser* record, const QString& name, RecordFaults& faults)
{
    // Only a failed result adds a fault; success returns true whatever the bool inside says.
    Result<bool> updated = client::UpdateLogFile(record, name.toStdString());
    if (updated)
        return true;
    faults.push_back(
        {QStringLiteral("Monitor_LogFile"), QString::fromStdString(updated.error().message)});
    return false;
}

} // namespace ospreon::settings
