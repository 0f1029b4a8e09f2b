// One Monitor call of the memory and the processor checks against the running
// kernel, as the service makes it on every check interval.

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/os/process_list.h"

#include "plugins/common/plugin_log.h"
#include "plugins/loadwarden/loadwarden_check.h"
#include "plugins/ramwarden/ramwarden_check.h"
#include "plugins/ramwarden/recent_process_names.h"
#include "tests/support/fake_user.h"
#include "tests/support/temp_home.h"

extern char** environ;

namespace {

using ospreon::test::FakeUser;

// Ramwarden over the real process list: a name that no process has makes it look at
// every process and write its "not exists" line; the benchmark's own name is found
// wherever it stands in the list.
void BM_RamwardenMonitor(benchmark::State& state, const char* target)
{
    ospreon::test::TempHome home;
    ospreon::plugin::SetLogFile((home.path() / "Ramwarden.log").string());
    auto user = FakeUser::Create("Ramwarden of bench", "Ramwarden");
    user->Set("Ext_Maximum Usuage Percentage", "100");
    user->Set("Monitor_Parameter", target);
    user->Set("Ext_The Memory Usage Not Extend (Kb)", "-1");
    ospreon::ramwarden::RamwardenCheck check;
    for (auto _ : state) {
        benchmark::DoNotOptimize(check.Monitor(user.get()));
        user->ClearCalls();
    }
}
BENCHMARK_CAPTURE(BM_RamwardenMonitor, missing, "no-such-process-here")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RamwardenMonitor, self, "bench_plugins")->Unit(benchmark::kMicrosecond);

// A hundred processes of names of their own ("bench_p001"...), as a host watched
// by a hundred process checks has; ended with the benchmark.
class WatchedProcesses
{
public:
    explicit WatchedProcesses(int count)
    {
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "bench_p%03d", i);
            const std::filesystem::path program = m_folder.path() / name;
            std::filesystem::copy_file("/bin/sleep", program);
            m_names.push_back(name);
            const std::string path = program.string();
            char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("3600"), nullptr};
            pid_t pid = 0;
            if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~WatchedProcesses()
    {
        for (pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    WatchedProcesses(const WatchedProcesses&) = delete;
    WatchedProcesses& operator=(const WatchedProcesses&) = delete;

    bool started() const { return m_pids.size() == m_names.size(); }
    const std::vector<std::string>& names() const { return m_names; }

private:
    ospreon::test::TempDir m_folder;
    std::vector<std::string> m_names;
    std::vector<pid_t> m_pids;
};

// The floor of the process checks: one plain listing of the process table, every
// process's executable and memory, as one check once made alone.
void BM_ProcessTableListing(benchmark::State& state)
{
    WatchedProcesses watched(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(ospreon::os::ListProcesses());
}
BENCHMARK(BM_ProcessTableListing)->Unit(benchmark::kMicrosecond);

// One second of a worker's hundred process checks, each of its own process: the
// shared listing of names taken afresh once, then the hundred checks that use it.
// Beside BM_ProcessTableListing of the same run, the goal is within 2x of it.
void BM_RamwardenHundredChecksASecond(benchmark::State& state)
{
    WatchedProcesses watched(100);
    if (!watched.started()) {
        state.SkipWithError("cannot start the watched processes");
        return;
    }
    ospreon::test::TempHome home;
    ospreon::plugin::SetLogFile((home.path() / "Ramwarden.log").string());
    std::vector<ospreon::com::ComPtr<FakeUser>> users;
    for (const std::string& name : watched.names()) {
        users.push_back(FakeUser::Create("Ramwarden of " + name, "Ramwarden"));
        users.back()->Set("Ext_Maximum Usuage Percentage", "100");
        users.back()->Set("Monitor_Parameter", name);
        users.back()->Set("Ext_The Memory Usage Not Extend (Kb)", "102400");
    }
    using Names = ospreon::ramwarden::RecentProcessNames;
    ospreon::ramwarden::RamwardenCheck check;
    for (auto _ : state) {
        // The first check of the second finds the listing expired and lists anew.
        benchmark::DoNotOptimize(Names::Shared().Since(Names::Clock::now()));
        for (auto& user : users) {
            if (check.Monitor(user.get()) != S_OK) {
                state.SkipWithError("a watched process was not found");
                return;
            }
            user->ClearCalls();
        }
    }
}
BENCHMARK(BM_RamwardenHundredChecksASecond)->Unit(benchmark::kMicrosecond);

// Loadwarden: one sample of the processor counter and the threshold read.
void BM_LoadwardenMonitor(benchmark::State& state)
{
    ospreon::test::TempHome home;
    ospreon::plugin::SetLogFile((home.path() / "Loadwarden.log").string());
    auto user = FakeUser::Create("Loadwarden of bench", "Loadwarden");
    user->Set("Monitor_Parameter", "9999");
    ospreon::loadwarden::LoadwardenCheck check;
    if (!check.ready()) {
        state.SkipWithError("the processor counter cannot be read");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(check.Monitor(user.get()));
        user->ClearCalls();
    }
}
BENCHMARK(BM_LoadwardenMonitor)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
