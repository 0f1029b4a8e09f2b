#pragma once
// What the monitor service does around a monitor's checks, as the Advanced page
// edits it: the commands on error and on recovery, failures tolerated and command
// repeats, the interval and time-out, and the log file with its period.
//
//   "Monitor_InterVal (s)"  interval, at least 20      "Monitor_Command"       on error
//   "Monitor_Timeout (s)"   time-out, at least 10      "Monitor_Command_Succ"  on recovery
//   "Monitor_FailTimes"     failures tolerated         "Monitor_LogFile"       name with pattern
//   "Monitor_MaxFailTimes"  failures tolerated + repeats

#include <ctime>
#include <optional>

#include <QString>

#include "console/settings/log_file_name.h"
#include "console/settings/record_text.h"
#include "interfaces/user.h"

namespace ospreon::settings {

// The built-in command on error of web monitors: restarts the local web server.
inline constexpr char kBuiltInCommand[] = "webbounce";

struct AdvancedSettings
{
    static constexpr int kMinInterval = client::kMinInterval;
    static constexpr int kMinTimeout = client::kMinTimeout;

    bool webFlag = false;
    int period = Daily;
    QString monitorName;
    QString currentLogFile;
    QString commandOnError;
    int interval = client::kNewInterval;
    int failures = client::kNewFailures;
    int repeats = client::kNewRepeats;
    int timeout = client::kNewTimeout;
    QString commandOnRecovery;
    QString logFile = DefaultLogFolder();
    bool builtInCommand = false;

    // A read that stopped the load: the key, and whether it is one of the keys
    // whose message is "Get Monitor Information Error".
    struct LoadFault
    {
        QString key;
        bool information = false;
    };

    // Loads from `record` in the page's order, stopping at the first key that
    // cannot be read (the fields after it keep their values); a key the record
    // lacks loads as the value the service uses without it. `today` dates the
    // current log file.
    [[nodiscard]] std::optional<LoadFault> load(IUser* record, const std::tm& today);
    // Writes into `record`: the interval and time-out raised to their floors, the
    // log file name with its period's pattern (the field left cut before its
    // extension) stored through UpdateLogFile when it changed, unless its folder
    // does not exist. Every put that fails is kept in `faults`; the save goes on.
    void save(IUser* record, RecordFaults& faults);

    // Command repeats from the stored "Monitor_MaxFailTimes".
    static int RepeatsFrom(int maxFailures, int failures);

    // The folder of log files a new monitor starts with: $OSPREON_HOME/log.
    static QString DefaultLogFolder();
};

// Stores `name` as the record's "Monitor_LogFile" when it differs from the stored
// one in more than letter case, and has the plug-in object open it at once (its
// Init). A failed read or write goes into `faults`; false then.
bool UpdateLogFile(IUser* record, const QString& name, RecordFaults& faults);

} // namespace ospreon::settings
