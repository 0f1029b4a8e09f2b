#pragma once
// The built daemon run as a child process in a temporary OSPREON_HOME with the test
// plug-in registered: monitors added straight into the store, the daemon's log,
// heartbeat counters, state and worker processes read back.

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/launcher.h"
#include "service/store/monitor_state.h"
#include "service/store/record_table.h"
#include "tests/service/ctl/ctl_fixture.h"

namespace ospreon::test {

// Lines of `file` that contain `text`.
std::size_t CountLines(const std::filesystem::path& file, const std::string& text);

// Waits for `condition`, looking every 50 ms, at most `limit`.
template <class Condition> bool WaitUntil(Condition condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

class DaemonTest : public ServiceHomeTest
{
protected:
    void TearDown() override;

    // A started Testwarden monitor "Testwarden of NAME" that traces its calls.
    void Add(const std::string& name, std::vector<store::Parameter> parameters);
    void AddRecord(const std::string& name, const std::string& type,
                   std::vector<store::Parameter> parameters);

    // Every service log file's text (its name carries the date).
    std::string ServiceLogText() const;

    void Start();
    // Sends `signal` to the daemon (to its whole process group with `group`); the
    // seconds it took to end.
    double Stop(int signal = SIGTERM, bool group = false);
    pid_t DaemonPid() const { return m_daemon->pid(); }
    // The daemon's worker processes; with `threads`, those of that many threads.
    std::vector<pid_t> Workers(std::optional<int> threads = std::nullopt) const;

    // Every live process whose command line is `commandLine` (its arguments joined
    // by blanks), zombies aside.
    static std::vector<pid_t> Processes(const std::string& commandLine);

    std::filesystem::path Heartbeat() const { return home() / "run" / "wardenhost.heartbeat"; }
    std::string Value(const std::string& name, const std::string& key);
    std::optional<store::MonitorState> State(const std::string& name);
    std::uint64_t Counter(const std::string& name);

private:
    std::optional<os::ChildProcess> m_daemon;
};

} // namespace ospreon::test
