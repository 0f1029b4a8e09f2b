/*
 * These are helpers that run the built wardenhost binary as a child process and inspect what it
 * leaves behind: records written straight into the default store, the service log files, the
 * heartbeat file's counters and the /proc process table. Start spawns the daemon and treats the
 * heartbeat file's appearance as readiness. Stop signals the daemon, waits for it and deletes the
 * heartbeat, so a later Start again waits for a fresh one. TearDown stops a daemon that a test
 * left running. Workers and Processes filter the same /proc snapshot, and Workers and DaemonPid
 * require a started daemon.
 */
#include "tests/service/daemon/daemon_fixture.h"

#include <signal.h>

#include <fstream>
#include <sstream>

#include "platform/os/file_io.h"
#include "service/store/database.h"

namespace ospreon::test {

using namespace std::chrono_literals;

// A missing file yields 0 because getline fails at once. A line holding the text twice counts
// once.
std::size_t CountLines(const std::filesystem::path& file, const std::string& text)
{
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(text) != std::string::npos;
    return count;
}

void DaemonTest::TearDown()
{
    // This skips tests that already called Stop, which resets m_daemon, so the daemon is not
    // signalled twice.
    if (m_daemon)
        Stop();
}

void DaemonTest::Add(const std::string& name, std::vector<store::Parameter> parameters)
{
    // Every check call of the monitor traces to one shared file, home()/trace, which the tests
    // count lines in.
    parameters.push_back({"Test_Trace", (home() / "trace").string()});
    AddRecord("Testwarden of " + name, "Testwarden", std::move(parameters));
}

void DaemonTest::AddRecord(const std::string& name, const std::string& type,
                           std::vector<store::Parameter> parameters)
{
    Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
    ASSERT_TRUE(db.ok()) << db.error().message;
    // Appended last, so that each record added through this helper is started.
    parameters.push_back({"Status", "Enable"});
    Result<store::RecordId> added = store::RecordTable(**db).Add({name, type, parameters});
    ASSERT_TRUE(added.ok()) << added.error().message;
}

std::string DaemonTest::ServiceLogText() const
{
    std::string text;
    std::error_code error;
    // The error_code overload turns a missing log directory into an empty result instead of an
    // exception. Several dated files are concatenated in the order the directory lists them.
    for (const auto& entry : std::filesystem::directory_iterator(home() / "log", error)) {
        if (entry.path().filename().string().starts_with("Wardenhost"))
            text += ReadFile(entry.path());
    }
    return text;
}

void DaemonTest::Start()
{
    Result<os::ChildProcess> child =
        os::Spawn({(BuildDir() / "bin" / "wardenhost").string(), "--foreground"});
    ASSERT_TRUE(child.ok()) << child.error().message;
    m_daemon.emplace(std::move(*child));
    // Waits up to 10 s.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(Heartbeat()); }, 10s));
}

double DaemonTest::Stop(int signal, bool group)
{
    const auto began = std::chrono::steady_clock::now();
    // The daemon leads a session of its own (os::Spawn), so its group is its pid.
    ::kill(group ? -m_daemon->pid() : m_daemon->pid(), signal);
    // If the daemon does not end within 20 s, the expectation records it and the fixture still
    // forgets the child.
    std::optional<int> status = m_daemon->WaitFor(20s);
    EXPECT_TRUE(status.has_value()) << "the daemon did not end";
    m_daemon.reset();
    std::filesystem::remove(Heartbeat());
    // The timing includes the wait. For example, a stop that took 300 ms returns 0.3, which the
    // tests compare with 5.0.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

namespace {

struct ProcessEntry
{
    pid_t pid = 0;
    pid_t parent = 0;
    bool zombie = false;
    std::string commandLine; // its arguments joined by blanks, with a blank after the last
};

// Every process of /proc.
std::vector<ProcessEntry> AllProcesses()
{
    std::vector<ProcessEntry> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        // Only numeric names are processes; entries such as "self" are skipped.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "PID (comm) STATE PPID ...": the state and parent follow the last ')'.
        // A process may end while it is read: what cannot be read is passed over.
        const Result<std::string> stat = os::ReadWholeFile(entry.path() / "stat", 4096);
        if (!stat)
            continue;
        const std::size_t close = stat->rfind(')');
        // For example, "12 (a) b) S 7 ..." gives close at the ')' before " S". The substring then
        // starts at "S", so the state is S and the parent is 7. The guard keeps that start inside
        // the string.
        if (close == std::string::npos || close + 2 > stat->size())
            continue;
        ProcessEntry process;
        process.pid = std::stoi(pid);
        std::istringstream fields(stat->substr(close + 2));
        std::string state;
        fields >> state >> process.parent;
        process.zombie = state == "Z";
        // An unreadable cmdline leaves the command line empty. Each NUL, the final one included,
        // becomes a blank, so "wardenhost\0--foreground\0" reads "wardenhost --foreground ".
        if (Result<std::string> cmdline = os::ReadWholeFile(entry.path() / "cmdline", 64 * 1024))
            process.commandLine = std::move(*cmdline);
        for (char& c : process.commandLine)
            c = c == '\0' ? ' ' : c;
        processes.push_back(std::move(process));
    }
    return processes;
}

} // namespace

std::vector<pid_t> DaemonTest::Workers(std::optional<int> threads) const
{
    std::vector<pid_t> workers;
    for (const ProcessEntry& process : AllProcesses()) {
        if (process.parent != m_daemon->pid() || process.zombie)
            continue;
        // The trailing blank keeps a request for 8 from matching "--threads 80".
        if (threads && process.commandLine.find("--threads " + std::to_string(*threads) + " ") ==
                           std::string::npos)
            continue;
        workers.push_back(process.pid);
    }
    return workers;
}

std::vector<pid_t> DaemonTest::Processes(const std::string& commandLine)
{
    std::vector<pid_t> found;
    for (const ProcessEntry& process : AllProcesses()) {
        // The blank that AllProcesses leaves after the last argument is added to the wanted line,
        // so only a whole command line matches.
        if (!process.zombie && process.commandLine == commandLine + " ")
            found.push_back(process.pid);
    }
    return found;
}

std::string DaemonTest::Value(const std::string& name, const std::string& key)
{
    Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
    store::RecordTable records(**db);
    Result<store::RecordId> id = records.Find(name);
    if (!id)
        return "";
    Result<std::optional<std::string>> value = records.Value(*id, key);
    // A missing record, key or value each yields "".
    return value && *value ? **value : "";
}

std::optional<store::MonitorState> DaemonTest::State(const std::string& name)
{
    Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
    if (!db)
        return std::nullopt;
    Result<std::optional<store::MonitorState>> state = store::MonitorStateTable(**db).Read(name);
    // Returns nullopt if the store cannot be opened, the read fails, or the monitor has no state
    // yet.
    return state ? *state : std::nullopt;
}

std::uint64_t DaemonTest::Counter(const std::string& name)
{
    Result<std::string> text = os::ReadWholeFile(Heartbeat(), 4096);
    std::istringstream in(text ? *text : "");
    std::string key;
    std::uint64_t value = 0;
    // The heartbeat is read as blank-separated "name value" pairs, such as "workers_replaced 3". A
    // missing file, an absent name, or a value that is not a number ends the scan with 0.
    while (in >> key >> value) {
        if (key == name)
            return value;
    }
    return 0;
}

} // namespace ospreon::test
