/*
 * Implements start, stop, test and notify on records of the user store. Start and stop pass
 * through SetStatusOfEach, which opens every named record first and then changes "Status" and
 * "Monitor_Result" of each through SetStatus. Test and notify pass through WithPlugin, which opens
 * one record, gets its plug-in object as IServiceMonitor and hands both to a closure that calls
 * Monitor or Notify. A check or notification that fails prints "Error", the reason and the log
 * file, and returns kExitTrouble as a status rather than an error.
 */
#include "service/ctl/control_commands.h"

#include "interfaces/service_monitor.h"
#include "interfaces/user_values.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "service/ctl/output_format.h"
#include "service/ctl/service_access.h"

namespace ospreon::ctl {

namespace {

constexpr char kEnable[] = "Enable";
constexpr char kDisable[] = "Disable";

// Changes one record's "Status"; an already matching status is left alone, with
// "Monitor_Result" untouched, as the console skips such a row.
Result<bool> SetStatus(IUser* record, const std::string& name, const char* status)
{
    Result<std::optional<std::string>> current = ReadValue(record, name, "Status");
    if (!current)
        return current.error();
    // A record with no "Status" at all (nullopt) counts as different, so the status is written.
    if (*current && **current == status)
        return false;
    if (Result<void> written = WriteValue(record, name, "Status", status); !written)
        return written.error();
    // This is written after "Status", so a failure here leaves the new status in place with the
    // old result.
    if (Result<void> written = WriteValue(record, name, "Monitor_Result", "Ok"); !written)
        return written.error();
    return true;
}

// Every record is opened before any is changed, so a missing name changes nothing.
// A failure after that (a record removed meanwhile) is reported and the others are
// still handled.
Outcome SetStatusOfEach(Console& console, const std::vector<std::string>& names, bool start)
{
    Result<ComPtr<IUserStore>> store = Create<IUserStore>(CLSID_UserStore, "the user store");
    if (!store)
        return store.error();
    // The first failure's code becomes the result; later failures are still reported but do not
    // change it.
    ExitStatus outcome = kExitDone;
    const auto failed = [&](const Error& error) {
        const int code = Report(console, error);
        if (outcome == kExitDone)
            outcome = static_cast<ExitStatus>(code);
    };
    std::vector<ComPtr<IUser>> records;
    for (const std::string& name : names) {
        Result<ComPtr<IUser>> record = OpenRecord(store->get(), name);
        if (!record) {
            failed(record.error());
            continue;
        }
        records.push_back(std::move(*record));
    }
    // The second loop runs only when every record opened, so records and names line up index by
    // index.
    if (outcome != kExitDone)
        return outcome;

    const char* status = start ? kEnable : kDisable;
    const char* done = start ? "started" : "stopped";
    for (std::size_t i = 0; i < names.size(); ++i) {
        Result<bool> changed = SetStatus(records[i].get(), names[i], status);
        if (!changed) {
            failed(changed.error());
            continue;
        }
        // For example, "already started: web" is printed when the status was already Enable.
        console.out << (*changed ? "" : "already ") << done << ": " << names[i] << '\n';
    }
    return outcome;
}

// The plug-in object that serves the record, as IServiceMonitor.
Result<ComPtr<IServiceMonitor>> PluginOf(IUser* record, const std::string& name)
{
    ComPtr<IDispatch> object;
    HRESULT hr = record->get_UserFunc(object.put());
    // A call that succeeds but hands back no object is refused too; the message then describes
    // E_POINTER.
    if (FAILED(hr) || !object)
        return Unavailable("the monitor " + Quoted(name) +
                           " has no plug-in object: " + FailureReason(FAILED(hr) ? hr : E_POINTER));
    ComPtr<IServiceMonitor> monitor;
    // As queries the object for IServiceMonitor. Both a failed query and a null result are
    // refused.
    if (HRESULT queried = object.As(monitor); FAILED(queried) || !monitor)
        return Unavailable("the plug-in object of " + Quoted(name) +
                           " is not a monitor (no IServiceMonitor): " +
                           com::DescribeHResult(FAILED(queried) ? queried : E_POINTER));
    return monitor;
}

// Opens the record and runs `call` with it and its plug-in object.
template <class Call> Outcome WithPlugin(const std::string& name, Call call)
{
    Result<ComPtr<IUserStore>> store = Create<IUserStore>(CLSID_UserStore, "the user store");
    if (!store)
        return store.error();
    Result<ComPtr<IUser>> record = OpenRecord(store->get(), name);
    if (!record)
        return record.error();
    Result<ComPtr<IServiceMonitor>> monitor = PluginOf(record->get(), name);
    if (!monitor)
        return monitor.error();
    return call(record->get(), monitor->get());
}

// After "Error": why, in the failing part's own words, and the log file where the
// plug-in wrote what it found.
void TellFailure(Console& console, IUser* record, const std::string& reason)
{
    console.out << "reason: " << EscapeField(reason) << '\n';
    if (const std::string log = MonitorLogFile(record); !log.empty())
        console.out << "log: " << EscapeField(log) << '\n';
}

} // namespace

Outcome StartRecords(Console& console, const std::vector<std::string>& names)
{
    return SetStatusOfEach(console, names, true);
}

Outcome StopRecords(Console& console, const std::vector<std::string>& names)
{
    return SetStatusOfEach(console, names, false);
}

Outcome TestRecord(Console& console, const std::string& name)
{
    return WithPlugin(name, [&](IUser* record, IServiceMonitor* monitor) -> Outcome {
        // The thread's error info is cleared, so the reason taken below is only what Monitor left.
        com::ClearErrorInfo();
        const HRESULT hr = monitor->Monitor(record);
        // The reason is taken before WriteValue, whose own calls could replace the error info.
        const std::string reason = FAILED(hr) ? com::TakeFailureText(hr) : "";
        const char* result = SUCCEEDED(hr) ? "Ok" : "Error";
        // The result is written on failure too, so the record then shows "Error".
        if (Result<void> written = WriteValue(record, name, "Monitor_Result", result); !written)
            return written.error();
        console.out << result << '\n';
        if (SUCCEEDED(hr))
            return kExitDone;
        TellFailure(console, record, reason);
        return kExitTrouble;
    });
}

Outcome NotifyRecord(Console& console, const std::string& name)
{
    return WithPlugin(name, [&](IUser* record, IServiceMonitor* monitor) -> Outcome {
        com::ClearErrorInfo();
        // Unlike test, notify writes nothing to the record.
        const HRESULT hr = monitor->Notify(record);
        console.out << (SUCCEEDED(hr) ? "Ok" : "Error") << '\n';
        if (SUCCEEDED(hr))
            return kExitDone;
        TellFailure(console, record, com::TakeFailureText(hr));
        return kExitTrouble;
    });
}

} // namespace ospreon::ctl
