/*
 * Builds the values a new monitor record starts with and writes them through the service client
 * helpers. PrepareNewMonitor fills NewMonitorSettings from the defaults and the service's LogFile
 * setting. AddMonitor creates the record with its type's values, and WriteNewMonitorSettings
 * follows on that record, writing the service values and then the log file name through
 * UpdateLogFile.
 */
#include "service/client/new_monitor.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "interfaces/user_values.h"
#include "platform/com/error_info.h"
#include "platform/os/paths.h"
#include "service/client/monitor_log.h"
#include "service/client/service_client.h"

namespace ospreon::client {

namespace {

// These patterns are both written into log names and searched for in them, so changing one changes
// which stored names takeServiceLogFile recognises.
constexpr char kDaily[] = "%d%m%y";
constexpr char kMonthly[] = "%m%y";
constexpr char kWeekly[] = "%w";

// A whole decimal number, nothing before or after it; nullopt otherwise.
std::optional<long long> WholeNumber(const std::string& text)
{
    // Only signs and digits pass, so leading blanks that strtoll would skip are refused. A
    // misplaced sign is caught by the end check: "12-3" stops at the '-', and a lone "-" converts
    // nothing; errno catches a value out of long long's range.
    if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

} // namespace

std::string RecordName(const std::string& type, const std::string& name)
{
    return type + " of " + name;
}

std::string LogPattern(int period)
{
    switch (period) {
    case Daily:
        return kDaily;
    case Monthly:
        return kMonthly;
    // Any period other than Daily or Monthly, including 0, gives the weekly pattern.
    default:
        return kWeekly;
    }
}

std::string StoredLogName(std::string& field, int period)
{
    // Empty text, a single blank, or text that starts below a blank in byte order compares at or
    // below " " and gives no name; past this the field is non-empty, so back() is valid.
    if (field.compare(" ") <= 0)
        return std::string();
    if (field.back() == '/')
        field.pop_back();
    const std::size_t slash = field.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The dot is searched for from the file name on, so dots in folder names are ignored:
    // "/var/a.b/app.txt" with Daily gives "/var/a.b/app%d%m%y.txt", and "/home/osp/log" gives
    // "/home/osp/log%d%m%y.log".
    const std::size_t dot = field.find('.', nameStart);
    std::string extension = ".log";
    // A dot that starts the file name (".hidden") begins no extension.
    if (dot != std::string::npos && dot > nameStart) {
        extension = field.substr(dot);
        field.resize(dot);
    }
    return field + LogPattern(period) + extension;
}

std::string DefaultLogFolder()
{
    return (os::Home() / "log").string();
}

std::string MailNotifyMode(const std::string& server)
{
    return "SMTP://" + server + ";" + kNotifySender;
}

void NewMonitorSettings::takeServiceLogFile(const std::string& value)
{
    const std::string text = value.substr(0, 259);
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return;
    logFolder = text.substr(0, slash);
    const std::string name = text.substr(slash + 1);
    // Daily is tested first because "%d%m%y" also contains "%m%y", so "app%d%m%y.log" would
    // otherwise be read as monthly.
    if (name.find(kDaily) != std::string::npos)
        period = Daily;
    else if (name.find(kMonthly) != std::string::npos)
        period = Monthly;
    else if (name.find(kWeekly) != std::string::npos)
        period = Weekly;
    else
        period = Daily;
}

RecordValues NewMonitorSettings::values() const
{
    // Values below the service's floors are raised before they are stored: an interval of 5 is
    // stored as 20, a time-out of 3 as 10.
    const int storedInterval = std::max(interval, kMinInterval);
    const int storedTimeout = std::max(timeout, kMinTimeout);
    // The maximum is failures plus repeats, summed as long long so that two large ints cannot
    // overflow; the defaults give 3 and 4.
    return {
        {"Monitor_Voice", ""},
        {"Monitor_Notify Mode", MailNotifyMode("")},
        {"Monitor_Notify Pager", ""},
        {"Monitor_Notify Msg", ""},
        {"Monitor_InterVal (s)", std::to_string(storedInterval)},
        {"Monitor_Timeout (s)", std::to_string(storedTimeout)},
        {"Monitor_FailTimes", std::to_string(failures)},
        {"Monitor_MaxFailTimes", std::to_string(static_cast<long long>(failures) + repeats)},
        {"Monitor_Command_Succ", ""},
        {"Monitor_Command", ""},
    };
}

std::string NewMonitorSettings::logFileName() const
{
    std::string field = logFolder;
    return StoredLogName(field, period);
}

Result<NewMonitorSettings> PrepareNewMonitor()
{
    Result<ComPtr<IConfigStore>> config = OpenConfig();
    if (!config)
        return config.error();
    // A LogFile value that is missing or unreadable keeps the default folder and the daily period;
    // only a configuration that cannot be opened is an error.
    NewMonitorSettings settings;
    // A default that cannot be read leaves the prepared folder and period.
    if (Result<std::optional<std::string>> logFile = ReadConfig(config->get(), "LogFile");
        logFile && *logFile)
        settings.takeServiceLogFile(**logFile);
    return settings;
}

RecordValues Pop3Parameters(const std::string& server, const std::string& account,
                            const std::string& password)
{
    return {{"Monitor_Parameter", server},
            {"MonitorExt_PopAccount", account},
            {"MonitorExt_PopPass", password}};
}

RecordValues SmtpParameters(const std::string& server, const std::string& from,
                            const std::string& to)
{
    return {{"Monitor_Parameter", server}, {"MonitorExt_From", from}, {"MonitorExt_To", to}};
}

RecordValues DiskParameters(const std::string& path, const std::string& threshold)
{
    return {{"Monitor_Parameter", path}, {"Ext_Free space threshold (Mb)", threshold}};
}

RecordValues WebParameters(const std::string& url, const std::string& successFlag,
                           const std::string& user, const std::string& password,
                           const NewMonitorProxy& proxy)
{
    RecordValues values = {{"Monitor_Parameter", url},
                           {"MonitorExt_SuccessFlag", successFlag},
                           {"AuthUserName", user},
                           {"AuthPassword", password},
                           {"ProxyServer", proxy.url}};
    if (!proxy.url.empty()) {
        values.emplace_back("ProxyUserName", proxy.user);
        values.emplace_back("ProxyPassword", proxy.password);
    }
    return values;
}

Result<std::string> ParseSuccessFlag(const std::string& text)
{
    // Without a colon, kind is the whole text and no branch matches, so the text falls through to
    // the final error.
    const std::size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    // The kind is matched with exact case. STR is kept as given, while SIZE and SUM are rewritten
    // from the parsed number, so "SIZE:+0015" is stored as "SIZE:15".
    if (colon != std::string::npos && kind == "STR")
        return text;
    if (colon != std::string::npos && kind == "SIZE") {
        const std::optional<long long> size = WholeNumber(value);
        if (!size || *size < 0 || *size > kMaxByteSum)
            return Error::Plain("the size in \"" + text +
                                "\" is not a whole number of bytes from 0 to 2147483647");
        return "SIZE:" + std::to_string(*size);
    }
    if (colon != std::string::npos && kind == "SUM") {
        const std::optional<long long> sum = WholeNumber(value);
        if (!sum || *sum < 0 || *sum > kMaxByteSum)
            return Error::Plain("the sum in \"" + text + "\" is not a number from 0 to 2147483647");
        return "SUM:" + std::to_string(*sum);
    }
    return Error::Plain("\"" + text + "\" is none of STR:text, SIZE:bytes and SUM:sum");
}

Result<com::ComPtr<IUser>> AddMonitor(IUserStore* store, const std::string& recordName,
                                      const RecordValues& typeValues)
{
    // A record that could not be added was never created, so there is nothing to remove.
    if (Result<void> added = AddRecord(store, recordName); !added)
        return added.error();
    Result<ComPtr<IUser>> record = OpenRecord(store, recordName);
    Error failure;
    if (record) {
        for (const auto& [key, value] : typeValues) {
            if (Result<void> written = WriteValue(record->get(), recordName, key, value);
                !written) {
                failure = written.error();
                break;
            }
        }
        // Success is read as failure still having no message, that is, every write went through.
        if (failure.message.empty())
            return record;
    } else {
        failure = record.error();
    }
    // Half a monitor would check with settings nobody gave it.
    (void)RemoveRecord(store, recordName);
    return failure;
}

Result<void> WriteNewMonitorSettings(IUser* record, const std::string& recordName,
                                     const NewMonitorSettings& settings)
{
    for (const auto& [key, value] : settings.values()) {
        if (Result<void> written = WriteValue(record, recordName, key, value); !written)
            return written;
    }
    const std::string logFile = settings.logFileName();
    // A bare file name has an empty parent and skips the folder test, and so does an empty log
    // name.
    const std::filesystem::path folder = std::filesystem::path(logFile).parent_path();
    std::error_code ec;
    // The error_code overload keeps is_directory from throwing, and a folder that cannot be
    // examined counts as missing. The values above are already written when this fails.
    if (!logFile.empty() && !folder.empty() && !std::filesystem::is_directory(folder, ec))
        return Error::Plain("the log folder " + folder.string() + " does not exist");
    // The name is written last, after the folder check, so the plug-in's Init opens a file only in
    // a folder that exists.
    if (Result<bool> updated = UpdateLogFile(record, logFile); !updated)
        return updated.error();
    return {};
}

} // namespace ospreon::client
