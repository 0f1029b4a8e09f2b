/*
 * Implements the record commands list, show, get, set and remove, plus types, import and export,
 * over the user store and the monitor file object. Each command creates its COM object afresh,
 * reads or writes through the shared access helpers, and returns an Outcome: an exit status, or an
 * Error that Report turns into a message. list and show add what the daemon keeps of each monitor,
 * read through IServiceStatus by CheckOf. Import and export sort failed HRESULTs through
 * FileFailure into bad input or unavailable.
 */
#include "service/ctl/record_commands.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "interfaces/guids.h"
#include "interfaces/service_errors.h"
#include "interfaces/user_file.h"
#include "platform/base/ascii.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "service/ctl/output_format.h"
#include "service/ctl/service_access.h"

namespace ospreon::ctl {

namespace {

Result<ComPtr<IUserStore>> Store()
{
    return Create<IUserStore>(CLSID_UserStore, "the user store");
}

// The file's path made absolute against our working folder: the service objects
// run in this process, but a path handed across COM should not depend on that.
std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If absolute fails, the path is handed on unchanged. lexically_normal drops "." and "x/.."
    // parts, so "a/./b/../c" becomes "a/c" under the working folder.
    return ec ? path : absolute.lexically_normal().string();
}

Result<ComPtr<IUserFile>> MonitorFiles()
{
    return Create<IUserFile>(CLSID_UserFile, "the monitor file object");
}

// A failed IUserFile Import or Export (`action` names it and the file), told by the
// description the call left, else by its code. The file's
// own faults, as IUserFile reports them (service/objects/file_errors.h,
// monitor_file.h), are bad input; any other failure (the store, the registry)
// leaves the store unavailable.
Error FileFailure(const std::string& action, HRESULT hr)
{
    struct Cause
    {
        HRESULT hr;
        const char* text;
        bool fileFault;
    };
    // Each entry gives a code, its fallback text and whether it counts as the file's own fault.
    // The first entry whose code matches is used.
    static constexpr Cause kCauses[] = {
        {WARDEN_E_BADFILE, "not a usable monitor file", true},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "no such file", true},
        {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "no such folder", true},
        {HRESULT_FROM_WIN32(ERROR_CANTREAD), "the file cannot be read", true},
        {HRESULT_FROM_WIN32(ERROR_CANTWRITE), "the file cannot be written", true},
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), "the disk is full", true},
        {E_ACCESSDENIED, "access denied", true},
        {E_INVALIDARG, "not a usable file name", true},
        {WARDEN_E_STORE, "the monitor store cannot be used", false},
        {WARDEN_E_BUSY, "the monitor store stayed locked by another process", false},
    };
    const std::string code = com::DescribeHResult(hr);
    // The error info is taken once, so the description belongs to the failed Import or Export
    // call.
    const com::ErrorText info = com::TakeErrorText();
    for (const Cause& cause : kCauses) {
        if (cause.hr != hr)
            continue;
        std::string message =
            action + ": " +
            (info.description.empty() ? cause.text + (" (" + code + ")") : info.description);
        return cause.fileFault ? BadInput(std::move(message)) : Unavailable(std::move(message));
    }
    // Codes not in the table count as unavailable, not as bad input.
    return Unavailable(action + ": " + (info.description.empty() ? code : info.description));
}

// What the daemon keeps of the monitor `name`, through the service's status.
Result<CheckSummary> CheckOf(IServiceStatus* status, const std::string& name)
{
    Result<std::optional<MonitorCheck>> kept = ReadMonitorCheck(status, name);
    if (!kept)
        return Unavailable("cannot read the monitors' last checks: " + kept.error().message);
    // Without a kept check, the record reads as never checked, with 0 failures and no reason.
    if (!*kept)
        return CheckSummary{};
    return CheckSummary{CheckTime((*kept)->lastCheckMs), (*kept)->failures, (*kept)->reason};
}

} // namespace

Outcome ListRecords(Console& console, bool json)
{
    Result<ComPtr<IUserStore>> store = Store();
    if (!store)
        return store.error();
    // This order fixes the indexes used below: values[0] is Status and values[3] is the interval.
    const std::vector<std::string> keys = {"Status", "Monitor_Result", "Monitor_Parameter",
                                           "Monitor_InterVal (s)"};
    Result<std::vector<ListedRecord>> records = client::ListRecords(store->get(), keys);
    if (!records)
        return records.error();
    Result<ComPtr<IServiceStatus>> status = OpenStatus();
    if (!status)
        return status.error();
    // A record that cannot be read is listed with what could be read and the
    // reason, which also goes to standard error; the others are listed as usual.
    ExitStatus outcome = kExitDone;
    std::vector<RecordSummary> summaries;
    summaries.reserve(records->size());
    for (ListedRecord& read : *records) {
        // resize makes indexes 0 to 3 exist even when a problem stopped the read early.
        read.values.resize(keys.size());
        CheckSummary check;
        if (read.problem) {
            // Each problem record overwrites outcome, so the last one reported gives the exit
            // status.
            outcome = static_cast<ExitStatus>(Report(console, *read.problem));
            check.reason = read.problem->message;
        } else {
            Result<CheckSummary> kept = CheckOf(status->get(), read.name);
            // A failure to read the checks ends the whole listing. Nothing has been printed yet,
            // because output waits for the loop.
            if (!kept)
                return kept.error();
            check = std::move(*kept);
        }
        summaries.push_back({std::move(read.name), std::move(read.type), std::move(read.values[0]),
                             std::move(read.values[1]), std::move(read.values[2]),
                             std::move(read.values[3]), std::move(check.lastCheck), check.failures,
                             std::move(check.reason)});
    }
    if (json)
        console.out << SummaryJson(summaries);
    else
        for (const RecordSummary& summary : summaries)
            console.out << SummaryLine(summary);
    return outcome;
}

Outcome ShowRecord(Console& console, const std::string& name, bool json)
{
    Result<ComPtr<IUserStore>> store = Store();
    if (!store)
        return store.error();
    Result<ComPtr<IUser>> record = OpenRecord(store->get(), name);
    if (!record)
        return record.error();
    Result<std::vector<Parameter>> parameters = Parameters(record->get(), name);
    if (!parameters)
        return parameters.error();
    // Read with no keys, only for the name, type and problem. Its name, not the one typed, is used
    // to look up the checks.
    std::optional<ListedRecord> head = ReadListed(*record, {});
    if (!head)
        return Unavailable("no monitor named " + Quoted(name));
    if (head->problem)
        return *head->problem;
    Result<ComPtr<IServiceStatus>> status = OpenStatus();
    if (!status)
        return status.error();
    Result<CheckSummary> check = CheckOf(status->get(), head->name);
    if (!check)
        return check.error();
    if (!json) {
        console.out << ParameterLines(*parameters, *check);
        return kExitDone;
    }
    console.out << RecordJson(head->name, head->type, *parameters, *check);
    return kExitDone;
}

Outcome GetValue(Console& console, const std::string& name, const std::string& key)
{
    Result<ComPtr<IUserStore>> store = Store();
    if (!store)
        return store.error();
    Result<ComPtr<IUser>> record = OpenRecord(store->get(), name);
    if (!record)
        return record.error();
    Result<std::optional<std::string>> value = ReadValue(record->get(), name, key);
    if (!value)
        return value.error();
    // A missing value is an error, while an empty one prints an empty line.
    if (!*value)
        return Unavailable("the monitor " + Quoted(name) + " has no value " + Quoted(key));
    console.out << **value << '\n';
    return kExitDone;
}

Outcome SetValue(Console&, const std::string& name, const std::string& key,
                 const std::string& value)
{
    if (key.empty())
        return BadInput("the key is empty");
    Result<ComPtr<IUserStore>> store = Store();
    if (!store)
        return store.error();
    Result<ComPtr<IUser>> record = OpenRecord(store->get(), name);
    if (!record)
        return record.error();
    if (Result<void> written = WriteValue(record->get(), name, key, value); !written)
        return written.error();
    return kExitDone;
}

Outcome RemoveRecord(Console&, const std::string& name)
{
    Result<ComPtr<IUserStore>> store = Store();
    if (!store)
        return store.error();
    // The record's existence is checked only after the remove fails, to tell a missing name from
    // any other failure.
    if (Result<void> removed = client::RemoveRecord(store->get(), name); !removed) {
        Result<bool> exists = RecordExists(store->get(), name);
        if (!exists)
            return exists.error();
        if (!*exists)
            return Unavailable("no monitor named " + Quoted(name));
        return removed.error();
    }
    return kExitDone;
}

Outcome ListTypes(Console& console)
{
    Result<std::vector<std::string>> types = MonitorTypes();
    if (!types)
        return types.error();
    for (const std::string& type : *types)
        console.out << type << '\n';
    return kExitDone;
}

Outcome ImportFile(Console& console, const std::string& path)
{
    std::error_code ec;
    // Checked before the COM object is created, so a missing path or a directory gets a plain
    // message.
    if (!std::filesystem::is_regular_file(path, ec))
        return BadInput("cannot import " + Quoted(path) + ": no such file");
    Result<ComPtr<IUserFile>> files = MonitorFiles();
    if (!files)
        return files.error();
    com::Bstr file(AbsolutePath(path));
    const HRESULT hr = (*files)->Import(file.get());
    if (FAILED(hr))
        return FileFailure("cannot import " + Quoted(path), hr);
    // S_FALSE is a success in which some records were skipped.
    if (hr != S_FALSE)
        return kExitDone;
    // Some records were skipped: the service's summary names them.
    const std::string summary = com::TakeErrorText().description;
    console.out << EscapeField(summary.empty() ? "some records of unregistered types were skipped"
                                               : summary)
                << '\n';
    return kExitDone;
}

Outcome ExportFile(Console&, const std::string& path)
{
    // No existence check here, since export creates the file; only an empty name is refused early.
    if (path.empty())
        return BadInput("cannot export: the file name is empty");
    Result<ComPtr<IUserFile>> files = MonitorFiles();
    if (!files)
        return files.error();
    com::Bstr file(AbsolutePath(path));
    if (HRESULT hr = (*files)->Export(file.get()); FAILED(hr))
        return FileFailure("cannot export to " + Quoted(path), hr);
    return kExitDone;
}

} // namespace ospreon::ctl
