#pragma once
// What a new monitor starts with, for every front end that creates one: the keys
// its type's own settings go under, and the settings of the service around its
// checks (interval, time-out, failures, repeats, notification, log file) as a new
// monitor is prepared with them. The console's creation wizard and `wardenctl add`
// both build on this, so the same answers give the same record.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/user.h"
#include "interfaces/user_store.h"
#include "platform/base/result.h"
#include "platform/com/com_ptr.h"

namespace ospreon::client {

// Record keys and their values, in the order they are written.
using RecordValues = std::vector<std::pair<std::string, std::string>>;

inline constexpr int kNewInterval = 120;
inline constexpr int kNewTimeout = 20;
inline constexpr int kNewFailures = 3;
inline constexpr int kNewRepeats = 1;
// What the service takes at least: a smaller interval or time-out is raised.
inline constexpr int kMinInterval = 20;
inline constexpr int kMinTimeout = 10;
// The largest byte sum a web monitor expects.
inline constexpr long long kMaxByteSum = 2147483647;

// The fixed sender of alarm mails.
inline constexpr char kNotifySender[] = "ospreon@localhost";

// The record name of monitor `name` of type `type`: "Pagewarden of Intranet".
std::string RecordName(const std::string& type, const std::string& name);

// A log file name holds a date pattern the plug-in replaces each time it writes.
enum LogPeriod
{
    Daily = 1,
    Monthly = 2,
    Weekly = 3
};

// "%d%m%y", "%m%y" or "%w".
std::string LogPattern(int period);

// The name to store for a log file `field` and `period`: empty for an empty field;
// otherwise the pattern goes before the first dot of the file name (the part after
// the last "/"), or before ".log" appended when the file name has no dot past its
// first character. A final "/" is dropped first. `field` is left cut before the
// extension.
std::string StoredLogName(std::string& field, int period);

// $OSPREON_HOME/log.
std::string DefaultLogFolder();

// "SMTP://server;ospreon@localhost": e-mail notification through `server`.
std::string MailNotifyMode(const std::string& server);

// The settings of the service around a new monitor's checks.
struct NewMonitorSettings
{
    int interval = kNewInterval;
    int timeout = kNewTimeout;
    int failures = kNewFailures;
    int repeats = kNewRepeats;
    std::string logFolder = DefaultLogFolder();
    int period = Daily;

    // Takes the folder and period of the service's default log file `value`: the
    // part before its last "/" is the folder, and the name after it gives the
    // period ("%d%m%y" daily, else "%m%y" monthly, else "%w" weekly, else daily).
    // A value without "/" changes nothing.
    void takeServiceLogFile(const std::string& value);

    // The values written after the type's, as the console's Notification and
    // Advanced pages write them: e-mail notification to nobody, the interval and
    // time-out raised to their floors, failures and failures + repeats, no
    // commands. The log file name is not among them: see logFileName.
    RecordValues values() const;
    // The stored log file name: the folder with the period's pattern and ".log".
    std::string logFileName() const;
};

// The prepared settings, with the service's default log file read from its
// configuration. An Error when the configuration cannot be opened.
Result<NewMonitorSettings> PrepareNewMonitor();

// The keys of the four types with settings of their own, in the order the
// creation pages write them.
RecordValues Pop3Parameters(const std::string& server, const std::string& account,
                            const std::string& password);
RecordValues SmtpParameters(const std::string& server, const std::string& from,
                            const std::string& to);
RecordValues DiskParameters(const std::string& path, const std::string& threshold);

// A proxy for a new web monitor; `url` empty for none.
struct NewMonitorProxy
{
    std::string url; // "http://server:port"
    std::string user;
    std::string password;
};
// `successFlag` as stored: "SIZE:1500", "SUM:12", "STR:Welcome". Without a proxy
// "ProxyServer" is empty and no proxy credential is written.
RecordValues WebParameters(const std::string& url, const std::string& successFlag,
                           const std::string& user, const std::string& password,
                           const NewMonitorProxy& proxy);

// A web monitor's success flag from its command-line form, checked: "STR:text",
// "SIZE:bytes" (a whole number) or "SUM:sum" (0 to 2147483647). An Error that says
// what is wrong otherwise.
Result<std::string> ParseSuccessFlag(const std::string& text);

// Adds the record `recordName` to `store` and writes `typeValues` into it. A write
// that fails removes the record again, so nothing half made stays; the Error names
// the key and the service's reason.
Result<com::ComPtr<IUser>> AddMonitor(IUserStore* store, const std::string& recordName,
                                      const RecordValues& typeValues);

// Writes `settings` into the new record `recordName`: its values, then the log file
// name through UpdateLogFile, so the plug-in object opens it (and declares its own
// parameters). A log folder that does not exist is an Error naming it; the record
// keeps the rest.
Result<void> WriteNewMonitorSettings(IUser* record, const std::string& recordName,
                                     const NewMonitorSettings& settings);

} // namespace ospreon::client
