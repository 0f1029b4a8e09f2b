/*
 * Turns the command line into one call of a command function and an exit status. RunCommandLine
 * first refuses any argument that is not UTF-8, then Run builds a CLI11 tree through CommandTable,
 * whose Build binds every subcommand's options to fields of one shared Arguments and records a
 * closure per runnable subcommand. After the parse, Selected finds the subcommand the parse
 * reached and its closure runs. ParseFailure rewrites CLI11's parse errors to name the offending
 * word, and every failure goes through Report, which prints it and gives the exit status. Last,
 * the output stream is flushed, and a failed write turns a successful status into a failure.
 */
#include "service/ctl/command_line.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/base/utf8.h"
#include "service/ctl/add_command.h"
#include "service/ctl/config_commands.h"
#include "service/ctl/control_commands.h"
#include "service/ctl/record_commands.h"
#include "service/ctl/register_commands.h"
#include "service/ctl/registry_commands.h"
#include "service/ctl/setup_command.h"
#include "service/ctl/status_command.h"

namespace ospreon::ctl {

namespace {

// Shown under the help text, because Run passes it to footer.
constexpr char kFooter[] =
    "Exit status: 0 done, 1 a test or notification found trouble, 2 bad usage or input,\n"
    "3 the store, a record or an object is unavailable. Put -- before a value that\n"
    "starts with a dash.";

// Everything the commands read from the command line.
struct Arguments
{
    // Only one subcommand runs per call, so subcommands can share fields: `list --json` and `show
    // --json` both set this one.
    bool json = false;
    bool rebuild = false;
    // Bound by show, get, set, remove, test and notify.
    std::string record;
    // start and stop take one or more names here.
    std::vector<std::string> records;
    std::string type;
    // Holds a configuration value's name, and also the value name of the registry subcommands.
    std::string name;
    // Holds a record's value name for get and set, and also the key path of the registry
    // subcommands.
    std::string key;
    std::string value;
    std::string data;
    // Holds the file for import and export, and also the MODULE of register.
    std::string file;
    AddOptions add;
};

// Pairs a subcommand's CLI11 node with the closure that runs it; Selected looks for the entry
// whose node the parse reached.
struct Command
{
    // The node belongs to the CLI11 tree that add_subcommand added it to, not to this struct.
    CLI::App* app;
    std::function<Outcome()> run;
};

// Keeps references to the root app, the Arguments and the Console, so all three must outlive it.
// Build must run before the parse, and Selected means something only after it.
class CommandTable
{
public:
    CommandTable(CLI::App& root, Arguments& args, Console& console)
        : m_root(root), m_args(args), m_console(console)
    {}

    // The closures capture `a` and `c` by reference. This holds because Run keeps args and console
    // alive until the selected closure has returned.
    void Build()
    {
        Arguments& a = m_args;
        Console& c = m_console;

        CLI::App* setup =
            Add(m_root, "setup", "Create $OSPREON_HOME, register the service, install the plug-ins",
                [&] { return RunSetup(c, a.rebuild); });
        setup->add_flag("--rebuild", a.rebuild,
                        "Keep an empty or damaged store aside under a dated name and make a new "
                        "one (its monitors can then be imported from the backup file)");
        Add(m_root, "status", "Show the store, whether the daemon runs, and the monitor counts",
            [&c] { return ShowStatus(c); });
        Add(m_root, "types", "List the monitor types", [&c] { return ListTypes(c); });

        CLI::App* list = Add(m_root, "list",
                             "One line per monitor: name, type, status, result, parameter, "
                             "interval, last check, failures, reason of the last failure "
                             "(tab-separated)",
                             [&] { return ListRecords(c, a.json); });
        list->add_flag("--json", a.json, "An array of objects instead");

        CLI::App* add = Add(m_root, "add",
                            "Create the monitor \"TYPE of NAME\" with the settings a new monitor "
                            "starts with (interval 120 s, time-out 20 s, 3 failures tolerated, "
                            "the service's log folder) and print its name",
                            [&] { return AddMonitor(c, a.type, a.name, a.add); });
        Positional(add, "TYPE", a.type, "Monitor type (see `types`)");
        Positional(add, "NAME", a.name, "Name after \"TYPE of \"");
        AddTypeOptions(add, a.add);

        CLI::App* show =
            Add(m_root, "show",
                "The monitor's values, in order, as `key = value`, then its last check, "
                "failure count and the reason of a failure",
                [&] { return ShowRecord(c, a.record, a.json); });
        Positional(show, "RECORD", a.record, "Monitor name, e.g. \"Ramwarden of web\"");
        show->add_flag("--json", a.json, "An object with name, type and parameters instead");

        CLI::App* get = Add(m_root, "get", "Print one value of a monitor",
                            [&] { return GetValue(c, a.record, a.key); });
        Positional(get, "RECORD", a.record, "Monitor name");
        Positional(get, "KEY", a.key, "Value name");

        CLI::App* set = Add(m_root, "set", "Set one value of a monitor",
                            [&] { return SetValue(c, a.record, a.key, a.value); });
        Positional(set, "RECORD", a.record, "Monitor name");
        Positional(set, "KEY", a.key, "Value name");
        Positional(set, "VALUE", a.value, "New value");

        CLI::App* remove =
            Add(m_root, "remove", "Delete a monitor", [&] { return RemoveRecord(c, a.record); });
        Positional(remove, "RECORD", a.record, "Monitor name");

        CLI::App* start = Add(m_root, "start", "Start monitors (\"Status\" Enable, result Ok)",
                              [&] { return StartRecords(c, a.records); });
        // A vector option takes every remaining positional word, so `start A B` fills records with
        // both names. required makes at least one name necessary.
        start->add_option("RECORD", a.records, "Monitor names")->required();
        CLI::App* stop = Add(m_root, "stop", "Stop monitors (\"Status\" Disable, result Ok)",
                             [&] { return StopRecords(c, a.records); });
        stop->add_option("RECORD", a.records, "Monitor names")->required();

        CLI::App* test = Add(m_root, "test", "Run the monitor's check once and record the result",
                             [&] { return TestRecord(c, a.record); });
        Positional(test, "RECORD", a.record, "Monitor name");
        CLI::App* notify = Add(m_root, "notify", "Send the monitor's notification once",
                               [&] { return NotifyRecord(c, a.record); });
        Positional(notify, "RECORD", a.record, "Monitor name");

        CLI::App* import = Add(m_root, "import", "Import the monitors of a monitor file",
                               [&] { return ImportFile(c, a.file); });
        Positional(import, "FILE", a.file, "Monitor file");
        CLI::App* exportCommand = Add(m_root, "export", "Export every monitor to a monitor file",
                                      [&] { return ExportFile(c, a.file); });
        Positional(exportCommand, "FILE", a.file, "Monitor file to write");

        // The group is created directly rather than through Add, so it has no Command entry. A
        // bare `config` is refused by require_subcommand(1), and Selected finds its get or set
        // instead.
        CLI::App* config =
            m_root.add_subcommand("config", "The service configuration \"Wardenhost\"");
        config->require_subcommand(1);
        CLI::App* configGet = Add(*config, "get", "Print a configuration value",
                                  [&] { return GetConfig(c, a.name); });
        Positional(configGet, "NAME", a.name, "LogFile, BackupFile, ControlPass...");
        CLI::App* configSet = Add(*config, "set", "Set and save a configuration value",
                                  [&] { return SetConfig(c, a.name, a.value); });
        Positional(configSet, "NAME", a.name, "Value name");
        Positional(configSet, "VALUE", a.value, "New value");

        Add(m_root, "reload", "Ask the service to reload its configuration",
            [&c] { return Reload(c); });

        CLI::App* registerCommand = Add(m_root, "register", "Register a monitor type module",
                                        [&] { return RegisterModule(c, a.file); });
        Positional(registerCommand, "MODULE", a.file, "Module file (.so)");
        CLI::App* unregister = Add(m_root, "unregister", "Remove a plug-in monitor type",
                                   [&] { return UnregisterType(c, a.type); });
        Positional(unregister, "TYPE", a.type, "Monitor type");

        // Like config, this is a group with no Command of its own; exactly one of set, query or
        // delete must follow it.
        CLI::App* registry = m_root.add_subcommand("registry", "The registry stand-in");
        registry->require_subcommand(1);
        CLI::App* registrySet = Add(*registry, "set", "Write a text value, creating the key",
                                    [&] { return SetRegistryValue(c, a.key, a.name, a.data); });
        Positional(registrySet, "KEY", a.key, "Key path, e.g. HKLM\\SOFTWARE\\x");
        Positional(registrySet, "VALUE", a.name, "Value name (\"\" for the default value)");
        Positional(registrySet, "DATA", a.data, "Text");
        // VALUE is optional here. The closure asks m_queryValue whether the word was given at all,
        // which tells an omitted value (the whole key) from an explicit "" (the default value).
        CLI::App* registryQuery =
            Add(*registry, "query", "Print a key's values and subkeys", [&, this] {
                std::optional<std::string> value;
                // m_queryValue is assigned only after this closure is created. It is read at run
                // time, after Build has set it.
                if (m_queryValue->count() > 0)
                    value = a.name;
                return QueryRegistry(c, a.key, value);
            });
        Positional(registryQuery, "KEY", a.key, "Key path");
        m_queryValue = registryQuery->add_option("VALUE", a.name, "Only this value's data");
        CLI::App* registryDelete = Add(
            *registry, "delete", "Delete a key with everything below it, or one value", [&, this] {
                std::optional<std::string> value;
                if (m_deleteValue->count() > 0)
                    value = a.name;
                return DeleteRegistry(c, a.key, value);
            });
        Positional(registryDelete, "KEY", a.key, "Key path");
        // Same scheme as query: a count of zero means delete the whole key, while a given VALUE,
        // even "", deletes only that value.
        m_deleteValue =
            registryDelete->add_option("VALUE", a.name, "Only this value (\"\" for the default)");
    }

    // The command the parse selected; null when none ran (a group without its
    // subcommand is refused by the parse itself).
    const Command* Selected() const
    {
        // Only leaves are listed. Root and both groups require exactly one subcommand, so at most
        // one leaf can have been parsed.
        for (const Command& command : m_commands) {
            if (command.app->parsed())
                return &command;
        }
        return nullptr;
    }

private:
    // Every subcommand added here becomes selectable; groups use add_subcommand directly so that
    // they never are.
    CLI::App* Add(CLI::App& parent, const char* name, const char* description,
                  std::function<Outcome()> run)
    {
        CLI::App* app = parent.add_subcommand(name, description);
        m_commands.push_back({app, std::move(run)});
        return app;
    }

    // All of these are optional; AddMonitor decides which matter for the chosen type.
    static void AddTypeOptions(CLI::App* add, AddOptions& o)
    {
        add->add_option("--url", o.url, "Pagewarden: the full URL of the page");
        add->add_option("--expect", o.expect,
                        "Pagewarden: what a good page is, STR:text (contains it), SIZE:bytes or "
                        "SUM:sum (of its bytes); default STR: (any page that loads)");
        add->add_option("--user", o.user, "Pagewarden: the site's user name");
        add->add_option("--proxy", o.proxy, "Pagewarden: the proxy, http://server:port");
        add->add_option("--proxy-user", o.proxyUser, "Pagewarden: the proxy's user name");
        add->add_option("--proxy-password-file", o.proxyPasswordFile,
                        "Pagewarden: a file whose first line is the proxy's password");
        add->add_option("--server", o.server, "Relaywarden, Mailboxwarden: the server's address");
        add->add_option("--from", o.from, "Relaywarden: the sending account");
        add->add_option("--to", o.to, "Relaywarden: the receiving account");
        add->add_option("--account", o.account, "Mailboxwarden: the test account");
        add->add_option("--password-file", o.passwordFile,
                        "Pagewarden, Mailboxwarden: a file whose first line is the password");
        add->add_option("--path", o.path, "Volumewarden: the folder or mount point");
        add->add_option("--threshold", o.threshold,
                        "Volumewarden: alarm below this many MB free; default 10");
        add->add_option("--interval", o.interval, "Seconds between checks, at least 20");
        add->add_option("--timeout", o.timeout, "Seconds a check may take, at least 10");
        // allow_extra_args(false) makes each --set take exactly one word, so `--set A=1 --set B=2`
        // is needed for two values and a following word is not swallowed.
        add->add_option("--set", o.set, "Any further value, KEY=VALUE; repeatable")
            ->allow_extra_args(false);
    }

    static void Positional(CLI::App* app, const char* name, std::string& target,
                           const char* description)
    {
        // required makes CLI11 refuse the command when the word is absent. An empty argument ""
        // still counts as given.
        app->add_option(name, target, description)->required();
    }

    CLI::App& m_root;
    Arguments& m_args;
    Console& m_console;
    std::vector<Command> m_commands;
    CLI::Option* m_queryValue = nullptr;
    CLI::Option* m_deleteValue = nullptr;
};

// Every argument is text for the service objects, which take UTF-8: other bytes
// would be replaced by U+FFFD on the way, changing a name or value unseen.
Result<void> CheckArguments(int argc, char** argv)
{
    // The loop starts at 1, so argv[0], the program's own path, is not checked. The message counts
    // from 1, matching argv.
    for (int i = 1; i < argc; ++i) {
        if (!IsUtf8(argv[i]))
            return BadInput("argument " + std::to_string(i) + " is not valid UTF-8");
    }
    return {};
}

bool IsOption(const std::string& word)
{
    // A lone "-" stays a value and "--" is the separator, so neither is an option; "-x" and
    // "--url" are.
    return word.size() > 1 && word.front() == '-' && word != "--";
}

// CLI11 reports a word that names no command, and an option it does not know where
// a command is due, as a missing subcommand; an unknown option elsewhere among
// unexpected arguments. Say which word it was. (A dash word where a value is due
// stays "VALUE is required": the footer says to put -- before it.)
std::string ParseFailure(const CLI::App& root, const CLI::ParseError& error)
{
    // Without a filter, get_subcommands returns only the subcommands that were parsed. Following
    // the first at each level, `config set` gives root, config, set.
    std::vector<const CLI::App*> entered{&root}; // down to the innermost command parsed
    while (!entered.back()->get_subcommands().empty())
        entered.push_back(entered.back()->get_subcommands().front());
    const CLI::App* group = entered.back();
    // With a filter, get_subcommands lists every defined subcommand. hasCommands is therefore true
    // only when the innermost parsed node is root or a group still waiting for its command.
    const bool hasCommands = !group->get_subcommands([](const CLI::App*) { return true; }).empty();
    // A dash word left over at any parsed level is named first. For example, `list --jsn` leaves
    // "--jsn" and gives unknown option "--jsn".
    if (hasCommands || dynamic_cast<const CLI::ExtrasError*>(&error)) {
        for (const CLI::App* app : entered) {
            for (const std::string& word : app->remaining()) {
                if (IsOption(word))
                    return "unknown option \"" + word + "\"";
            }
        }
    }
    const std::vector<std::string> rest = group->remaining();
    // The first leftover word of the group that does not start with a dash is taken as the
    // mistyped command. `lst` at root gives unknown command "lst".
    if (hasCommands && !rest.empty() && !rest.front().empty() && rest.front().front() != '-')
        return "unknown command \"" + rest.front() + "\"";
    // In any other case, CLI11's own message is kept.
    return error.what();
}

// Parses and runs the command; what it wrote is not yet known to have arrived.
int Run(int argc, char** argv, Console& console)
{
    // The second argument is the program name CLI11 shows in usage and help.
    CLI::App app{"Command-line front end of the Ospreon monitor service.", "wardenctl"};
    app.require_subcommand(1);
    app.footer(kFooter);
    Arguments args;
    CommandTable table(app, args, console);
    try {
        table.Build();
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help is raised as a ParseError whose exit code is Success. app.exit prints the help to
        // console.out and returns that code.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(e, console.out, console.err); // --help
        return Report(console, BadInput(ParseFailure(app, e) + " (see `wardenctl --help`)"));
    }

    const Command* command = table.Selected();
    // Kept as a guard: the parse itself refuses a missing subcommand, so this does not normally
    // happen.
    if (!command)
        return Report(console, BadInput("no command given (see `wardenctl --help`)"));
    try {
        // An Outcome holds either an exit status to return as is or an Error for Report.
        Outcome outcome = command->run();
        if (!outcome)
            return Report(console, outcome.error());
        return *outcome;
    } catch (const std::exception& e) {
        // Any std::exception a command lets escape becomes an unavailable failure rather than
        // ending the program.
        return Report(console, Unavailable(std::string("unexpected failure: ") + e.what()));
    }
}

} // namespace

int RunCommandLine(int argc, char** argv, Console& console)
{
    if (Result<void> checked = CheckArguments(argc, argv); !checked)
        return Report(console, checked.error());
    const int status = Run(argc, argv, console);
    // Output that did not arrive (a full disk, a closed pipe) fails the command, even
    // when its work was done: a script must not take an empty file for the answer.
    errno = 0;
    // errno is cleared just before, so a value left by an earlier call is not taken for the cause
    // of a failed flush.
    console.out.flush();
    // The stream is tested after the flush, so earlier write failures are caught as well as this
    // one.
    if (console.out)
        return status;
    const int error = errno;
    const int failed =
        Report(console, Unavailable(std::string("cannot write the output: ") +
                                    (error ? std::strerror(error) : "write failed")));
    // A command that already failed keeps its own status. Only a success is replaced by the status
    // Report gave for the write failure.
    return status != kExitDone ? status : failed;
}

} // namespace ospreon::ctl
