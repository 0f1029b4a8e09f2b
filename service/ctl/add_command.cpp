/*
 * Turns `wardenctl add` into a new monitor record. The type must be one the plug-in catalogue
 * lists, and its options are checked against the kind of monitor it is. Password files and
 * KEY=VALUE pairs are then read, and only after all of that is the user store opened and the
 * record added. Once the record exists, the new-monitor settings and then the --set pairs are
 * written to it, and any failure there says that the record was created.
 */
#include "service/ctl/add_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "interfaces/guids.h"
#include "platform/base/ascii.h"
#include "platform/os/drive_type.h"
#include "service/client/new_monitor.h"
#include "service/ctl/service_access.h"

namespace ospreon::ctl {

namespace {

using client::RecordValues;

// The kinds of monitor that take options of their own; Plugin stands for any other catalogue type,
// which takes none of them and gets its values only through --set.
enum TypeKind
{
    Web,
    Smtp,
    Pop3,
    Disk,
    Plugin
};

// Maps a catalogue type name to its kind, ignoring letter case; any name outside the four in the
// table is Plugin.
TypeKind KindOf(const std::string& type)
{
    static constexpr std::pair<const char*, TypeKind> kKinds[] = {
        {"Pagewarden", Web},
        {"Relaywarden", Smtp},
        {"Mailboxwarden", Pop3},
        {"Volumewarden", Disk},
    };
    for (const auto& [name, kind] : kKinds) {
        if (EqualsNoCase(type, name))
            return kind;
    }
    return Plugin;
}

// The options that belong to one kind of monitor, with the kinds that take them.
struct TypeOption
{
    const char* name;
    // Refers to the member of the AddOptions being checked, so a table of these must not outlive
    // those options; a value that is set means the user gave the option.
    const std::optional<std::string>& value;
    std::initializer_list<TypeKind> kinds;
    const char* typeNames;
};

// Rejects the first option, in table order, that the kind does not take. For example, --from with
// Pagewarden has kinds {Smtp}, which does not include Web, so the message reads "--from is for
// Relaywarden monitors, not Pagewarden ...". Plugin is in no list, so every typed option fails for
// it.
Result<void> CheckOptionsFit(TypeKind kind, const std::string& type, const AddOptions& o)
{
    const TypeOption options[] = {
        {"--url", o.url, {Web}, "Pagewarden"},
        {"--expect", o.expect, {Web}, "Pagewarden"},
        {"--user", o.user, {Web}, "Pagewarden"},
        {"--proxy", o.proxy, {Web}, "Pagewarden"},
        {"--proxy-user", o.proxyUser, {Web}, "Pagewarden"},
        {"--proxy-password-file", o.proxyPasswordFile, {Web}, "Pagewarden"},
        {"--server", o.server, {Smtp, Pop3}, "Relaywarden and Mailboxwarden"},
        {"--from", o.from, {Smtp}, "Relaywarden"},
        {"--to", o.to, {Smtp}, "Relaywarden"},
        {"--account", o.account, {Pop3}, "Mailboxwarden"},
        {"--password-file", o.passwordFile, {Web, Pop3}, "Pagewarden and Mailboxwarden"},
        {"--path", o.path, {Disk}, "Volumewarden"},
        {"--threshold", o.threshold, {Disk}, "Volumewarden"},
    };
    for (const TypeOption& option : options) {
        if (option.value &&
            std::find(option.kinds.begin(), option.kinds.end(), kind) == option.kinds.end())
            return BadInput(std::string(option.name) + " is for " + option.typeNames +
                            " monitors, not " + type + " (its settings go with --set KEY=VALUE)");
    }
    // TypeValues reads the proxy user and password only under --proxy, so without this check they
    // would be dropped silently; it runs after the kind test, so a non-web type gets the type
    // message first.
    if ((o.proxyUser || o.proxyPasswordFile) && !o.proxy)
        return BadInput("--proxy-user and --proxy-password-file go with --proxy");
    return {};
}

// The first line of a password file (a final line break is not part of it).
Result<std::string> ReadPasswordFile(const std::string& path)
{
    // Binary mode keeps a \r, so the cut below stops at CRLF as well as LF: "pw\r\nnext" gives
    // "pw", and an empty file gives an empty password.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return BadInput("cannot read the password file " + Quoted(path) + ": " +
                        std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return BadInput("cannot read the password file " + Quoted(path) + ": " +
                        std::strerror(errno));
    if (const std::size_t end = text.find_first_of("\r\n"); end != std::string::npos)
        text.resize(end);
    return text;
}

Result<std::string> OptionalPassword(const std::optional<std::string>& file)
{
    if (!file)
        return std::string();
    return ReadPasswordFile(*file);
}

// Splits each pair at its first '=', so the value may contain more: "Note=a=b" gives key "Note"
// and value "a=b", and "KEY=" gives an empty value. "=x" and text with no '=' are refused, and
// pairs keep their order, duplicates included.
Result<RecordValues> ParseSets(const std::vector<std::string>& sets)
{
    RecordValues values;
    for (const std::string& set : sets) {
        const std::size_t equals = set.find('=');
        if (equals == std::string::npos || equals == 0)
            return BadInput("--set " + Quoted(set) + " is not KEY=VALUE");
        values.emplace_back(set.substr(0, equals), set.substr(equals + 1));
    }
    return values;
}

// The type's own values from the options, as the wizard's first page writes them.
Result<RecordValues> TypeValues(TypeKind kind, const AddOptions& o)
{
    auto text = [](const std::optional<std::string>& value, const char* otherwise = "") {
        return value.value_or(otherwise);
    };
    // Read before the switch for every kind; CheckOptionsFit has already refused --password-file
    // for all but web and POP3, and no file means an empty password.
    Result<std::string> password = OptionalPassword(o.passwordFile);
    if (!password)
        return password.error();
    switch (kind) {
    case Web: {
        // A missing --expect means "STR:"; a flag the parser refuses is reported with an
        // "--expect: " prefix.
        Result<std::string> flag = client::ParseSuccessFlag(text(o.expect, "STR:"));
        if (!flag)
            return BadInput("--expect: " + flag.error().message);
        client::NewMonitorProxy proxy;
        if (o.proxy) {
            if (o.proxy->empty())
                return BadInput("--proxy is empty; leave it out for no proxy");
            Result<std::string> proxyPassword = OptionalPassword(o.proxyPasswordFile);
            if (!proxyPassword)
                return proxyPassword.error();
            proxy = {*o.proxy, text(o.proxyUser), *proxyPassword};
        }
        return client::WebParameters(text(o.url), *flag, text(o.user), *password, proxy);
    }
    case Smtp:
        return client::SmtpParameters(text(o.server), text(o.from), text(o.to));
    case Pop3:
        return client::Pop3Parameters(text(o.server), text(o.account), *password);
    case Disk:
        // The folder watched must be there, as the console's wizard requires; one
        // left out is set later (wardenctl set).
        switch (o.path ? os::GetDriveType(*o.path) : os::DriveType::Fixed) {
        // Without --path the switch sees Fixed and passes, leaving the path empty; only Unknown
        // and NoRootDir are refused.
        case os::DriveType::Unknown:
            return BadInput("--path " + Quoted(text(o.path)) + " is not an absolute path");
        case os::DriveType::NoRootDir:
            return BadInput("--path " + Quoted(text(o.path)) + " is not a folder that exists");
        default:
            break;
        }
        // The threshold defaults to "10" and must be plain digits: "250" passes, while "", "-5"
        // and "1.5" fail.
        if (const std::string threshold = text(o.threshold, "10");
            threshold.empty() || threshold.find_first_not_of("0123456789") != std::string::npos)
            return BadInput("--threshold " + Quoted(threshold) + " is not a whole number of MB");
        return client::DiskParameters(text(o.path), text(o.threshold, "10"));
    case Plugin:
        break;
    }
    return RecordValues();
}

} // namespace

Outcome AddMonitor(Console& console, const std::string& type, const std::string& name,
                   const AddOptions& options)
{
    if (name.empty())
        return BadInput("the monitor name is empty");
    // The type is matched without letter case, and *known keeps the catalogue's spelling, so
    // "pagewarden" yields a "Pagewarden of NAME" record.
    Result<std::vector<std::string>> types = client::MonitorTypes();
    if (!types)
        return types.error();
    auto known = std::find_if(types->begin(), types->end(), [&](const std::string& candidate) {
        return EqualsNoCase(candidate, type);
    });
    if (known == types->end())
        return BadInput("no monitor type named " + Quoted(type) + " (see `wardenctl types`)");
    const TypeKind kind = KindOf(*known);
    if (Result<void> fits = CheckOptionsFit(kind, *known, options); !fits)
        return fits.error();
    Result<RecordValues> typeValues = TypeValues(kind, options);
    if (!typeValues)
        return typeValues.error();
    Result<RecordValues> sets = ParseSets(options.set);
    if (!sets)
        return sets.error();
    // Every input check is done before the defaults are fetched and the store is opened, so bad
    // input creates nothing; --interval and --timeout replace the defaults only when given.
    Result<client::NewMonitorSettings> settings = client::PrepareNewMonitor();
    if (!settings)
        return settings.error();
    settings->interval = options.interval.value_or(settings->interval);
    settings->timeout = options.timeout.value_or(settings->timeout);

    const std::string recordName = client::RecordName(*known, name);
    Result<ComPtr<IUserStore>> store =
        client::Create<IUserStore>(CLSID_UserStore, "the user store");
    if (!store)
        return store.error();
    // The store compares names without letter case.
    Result<bool> exists = client::RecordExists(store->get(), recordName);
    if (!exists)
        return exists.error();
    if (*exists)
        return BadInput("a monitor named " + Quoted(recordName) +
                        " exists already (names are compared without letter case)");
    // E_INVALIDARG: a name the store does not take (a control character in it, or
    // too long), reported as bad input.
    Result<ComPtr<IUser>> record = client::AddMonitor(store->get(), recordName, *typeValues);
    // From here on the record exists: later failures are prefixed "NAME was created, but " and the
    // record stays in the store.
    if (!record)
        return record.error();
    if (Result<void> written =
            client::WriteNewMonitorSettings(record->get(), recordName, *settings);
        !written)
        return written.error().Prefixed(recordName + " was created, but ");
    // The --set pairs are written last, after the type's values and the settings, in the order
    // given.
    for (const auto& [key, value] : *sets) {
        if (Result<void> written = client::WriteValue(record->get(), recordName, key, value);
            !written)
            return written.error().Prefixed(recordName + " was created, but ");
    }
    console.out << recordName << '\n';
    return kExitDone;
}

} // namespace ospreon::ctl
