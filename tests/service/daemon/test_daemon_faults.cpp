// The built daemon under faults, as an administrator would try it before trusting
// it: a check that never returns, a stop signal sent to every process at once,
// hung checks among healthy ones, workers that crash or are killed from outside,
// an alarm mail to a slow relay while workers are replaced, and the service
// manager's notifications.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/unique_fd.h"
#include "service/store/database.h"
#include "tests/service/daemon/daemon_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/smtp_sink.h"

namespace ospreon::test {
namespace {

using namespace std::chrono_literals;

// The bound the daemon states in its start line: "at most N worker processes".
std::size_t WorkerBound(const std::string& log)
{
    // For example, "at most 12 worker processes" gives 12: stoul reads the leading digits after
    // the first occurrence of the marker. Without the marker the result is 0, which callers assert
    // against.
    const std::string marker = "at most ";
    const std::size_t at = log.find(marker);
    return at == std::string::npos ? 0 : std::stoul(log.substr(at + marker.size()));
}

std::string Command(const std::filesystem::path& file, const char* word)
{
    // Each run appends one line holding `word` to `file`, so CountLines on that file counts how
    // many times the command ran.
    return "sh -c \"echo " + std::string(word) + " >> " + file.string() + "\"";
}

TEST_F(DaemonTest, ACheckThatNeverReturnsRaisesItsAlarm)
{
    const std::filesystem::path commands = home() / "commands";
    // The hang far outlasts the 2 s timeout. With a fail count of 2, the command runs after the
    // second timed-out interval.
    Add("stuck", {{"Monitor_Parameter", "hang:100000000"},
                  {"Monitor_InterVal (s)", "1"},
                  {"Monitor_Timeout (s)", "2"},
                  {"Monitor_FailTimes", "2"},
                  {"Monitor_Command", Command(commands, "fail")}});
    Start();
    EXPECT_TRUE(WaitUntil([&] { return CountLines(commands, "fail") >= 1; }, 20s))
        << ServiceLogText();
    EXPECT_EQ(Value("Testwarden of stuck", "Monitor_Result"), "Timeout");
    // value_or turns a missing state into 0 failures, so the check fails instead of throwing.
    EXPECT_GE(State("Testwarden of stuck").value_or(store::MonitorState{}).failures, 2);
    // The failures reach 2 while the trace shows one call, so later intervals count the
    // still-hanging call without calling the plug-in again.
    EXPECT_EQ(CountLines(home() / "trace", "Monitor Testwarden of stuck"), 1u)
        << "the hung call is not made again while it hangs";
}

TEST_F(DaemonTest, AStopSentToEveryProcessAtOnceIsNoFailure)
{
    const std::filesystem::path commands = home() / "commands";
    for (int i = 0; i < 20; ++i) {
        // Each check lasts 800 ms, so checks are in flight when the signal arrives. With a fail
        // count of 1, a single counted failure or recovery would add a fail or succ line.
        Add("slow" + std::to_string(i), {{"Monitor_Parameter", "hang:800"},
                                         {"Monitor_InterVal (s)", "1"},
                                         {"Monitor_FailTimes", "1"},
                                         {"Monitor_Command", Command(commands, "fail")},
                                         {"Monitor_Command_Succ", Command(commands, "succ")}});
    }
    Start();
    // 40 calls is about two per monitor.
    ASSERT_TRUE(
        WaitUntil([&] { return CountLines(home() / "trace", "Monitor Testwarden") >= 40; }, 20s));
    // As systemd's default kill mode and Ctrl-C do: the daemon and its workers at once.
    EXPECT_LT(Stop(SIGTERM, true), 5.0);
    Start();
    const std::size_t calls = CountLines(home() / "trace", "Monitor Testwarden");
    ASSERT_TRUE(WaitUntil(
        [&] { return CountLines(home() / "trace", "Monitor Testwarden") >= calls + 40; }, 20s));
    // The second run is also stopped as a group, so neither the first stop nor this one may leave
    // a failure behind.
    Stop(SIGTERM, true);
    EXPECT_EQ(CountLines(commands, "fail"), 0u) << ServiceLogText();
    EXPECT_EQ(CountLines(commands, "succ"), 0u) << ServiceLogText();
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Testwarden of slow" + std::to_string(i);
        EXPECT_EQ(State(name).value_or(store::MonitorState{}).failures, 0) << name;
    }
}

TEST_F(DaemonTest, TwentyHungChecksGiveNoneOfTwoHundredHealthyOnesAFailure)
{
    for (int i = 0; i < 200; ++i)
        Add("ok" + std::to_string(i), {{"Monitor_Parameter", "ok"}, {"Monitor_InterVal (s)", "1"}});
    for (int i = 0; i < 20; ++i) {
        Add("hung" + std::to_string(i), {{"Monitor_Parameter", "hang:100000000"},
                                         {"Monitor_InterVal (s)", "1"},
                                         {"Monitor_Timeout (s)", "2"}});
    }
    Start();
    // The bound comes from the daemon's start line, so Start's heartbeat wait must come first.
    const std::size_t bound = WorkerBound(ServiceLogText());
    ASSERT_GT(bound, 0u) << ServiceLogText();
    // Until every hung monitor has failed three times, counting the workers.
    std::size_t most = 0;
    const auto hungFailures = [&] {
        // Sampled on every 50 ms poll of WaitUntil, so the peak worker count is seen while the
        // hung checks pile up.
        most = std::max(most, Workers().size());
        Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
        auto states = store::MonitorStateTable(**db).ReadAll();
        if (!states)
            return false;
        int failing = 0;
        for (const auto& [name, state] : *states)
            failing += name.find("hung") != std::string::npos && state.failures >= 3;
        return failing == 20;
    };
    EXPECT_TRUE(WaitUntil(hungFailures, 40s)) << ServiceLogText();
    EXPECT_LE(most, bound);
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Testwarden of ok" + std::to_string(i);
        EXPECT_EQ(State(name).value_or(store::MonitorState{}).failures, 0) << name;
        EXPECT_EQ(Value(name, "Monitor_Result"), "Ok") << name;
    }
}

TEST_F(DaemonTest, ACheckThatKillsOneWorkerIsNoFailureOneThatKillsTwoIs)
{
    const std::filesystem::path mark = home() / "crashed-once";
    Add("once",
        {{"Monitor_Parameter", "crashonce:" + mark.string()}, {"Monitor_InterVal (s)", "2"}});
    Add("always", {{"Monitor_Parameter", "crash"}, {"Monitor_InterVal (s)", "2"}});
    Start();
    // With a 2 s interval, two failures of the crashing monitor leave time for the crash-once
    // monitor to have crashed and been retried.
    ASSERT_TRUE(WaitUntil(
        [&] { return State("Testwarden of always").value_or(store::MonitorState{}).failures >= 2; },
        20s))
        << ServiceLogText();
    ASSERT_TRUE(std::filesystem::exists(mark));
    EXPECT_TRUE(
        WaitUntil([&] { return Value("Testwarden of once", "Monitor_Result") == "Ok"; }, 10s));
    EXPECT_EQ(State("Testwarden of once").value_or(store::MonitorState{}).failures, 0);
    EXPECT_EQ(Value("Testwarden of always", "Monitor_Result"), "Error");
    EXPECT_NE(ServiceLogText().find("fault contained: the check of Testwarden of always brought "
                                    "down a second worker (was killed by signal 11)"),
              std::string::npos)
        << ServiceLogText();
}

TEST_F(DaemonTest, WorkersKilledFromOutsideGiveHealthyMonitorsNoFailure)
{
    for (int i = 0; i < 30; ++i) {
        Add("busy" + std::to_string(i), {{"Monitor_Parameter", "hang:300"},
                                         {"Monitor_InterVal (s)", "1"},
                                         {"Monitor_FailTimes", "1"}});
    }
    Start();
    const std::size_t bound = WorkerBound(ServiceLogText());
    ASSERT_TRUE(
        WaitUntil([&] { return CountLines(home() / "trace", "Monitor Testwarden") >= 30; }, 20s));
    std::size_t most = 0;
    int kills = 0;
    // Six SIGKILLs, as the OOM killer would send them, each to a shared worker.
    for (int round = 0; round < 6; ++round) {
        // Workers started with "--threads 8" are the shared workers the test's comments refer to.
        ASSERT_TRUE(WaitUntil([&] { return !Workers(8).empty(); }, 10s));
        const pid_t victim = Workers(8).front();
        // kill returns 0 only when the signal was sent, so 6 means every round hit a live worker.
        kills += ::kill(victim, SIGKILL) == 0;
        // Until a shared worker has taken its place.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<pid_t> workers = Workers();
                most = std::max(most, workers.size());
                const std::vector<pid_t> shared = Workers(8);
                return !shared.empty() &&
                       std::find(shared.begin(), shared.end(), victim) == shared.end();
            },
            10s));
    }
    EXPECT_EQ(kills, 6);
    EXPECT_LE(most, bound);
    const std::size_t calls = CountLines(home() / "trace", "Monitor Testwarden");
    ASSERT_TRUE(WaitUntil(
        [&] { return CountLines(home() / "trace", "Monitor Testwarden") >= calls + 60; }, 20s));
    for (int i = 0; i < 30; ++i) {
        const std::string name = "Testwarden of busy" + std::to_string(i);
        EXPECT_EQ(State(name).value_or(store::MonitorState{}).failures, 0) << name;
    }
    // The heartbeat tells the counters every 2 s.
    EXPECT_TRUE(WaitUntil([&] { return Counter("workers_replaced") >= 6u; }, 5s))
        << Counter("workers_replaced");
}

TEST_F(DaemonTest, AnAlarmMailOnItsWayReachesASlowRelayWhileTheCheckWorkersAreReplaced)
{
    // The sink greets only after 7 s, so the mail is still being delivered while the workers are
    // killed.
    SmtpSink sink({.greetAfter = 7s}); // longer than any connect cap
    Add("down", {{"Monitor_Parameter", "fail"},
                 {"Monitor_InterVal (s)", "1"},
                 {"Monitor_FailTimes", "1"},
                 {"Monitor_Notify Mode",
                  "SMTP://127.0.0.1:" + std::to_string(sink.port()) + ";warden@example.test"},
                 {"Monitor_Notify Pager", "admin@example.test"},
                 {"Monitor_Notify Msg", "down"}});
    Start();
    ASSERT_TRUE(WaitUntil([&] { return sink.connections() >= 1; }, 20s)) << ServiceLogText();
    // The kill covers the shared workers present at this moment, after the daemon has connected to
    // the relay. The test expects the mail to arrive anyway.
    for (pid_t worker : Workers(8))
        ::kill(worker, SIGKILL);
    EXPECT_TRUE(sink.WaitForMails(1, 20s)) << ServiceLogText();
}

TEST_F(DaemonTest, TheServiceManagerHearsReadyWatchdogPingsAndStopping)
{
    const std::filesystem::path path = home() / "run" / "notify";
    std::filesystem::create_directories(path.parent_path());
    // SOCK_CLOEXEC keeps the listening socket out of the spawned daemon.
    os::UniqueFd listener(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most size-1 bytes into the zeroed address leaves its last byte a terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    std::string heard;
    // Drains every datagram ready now without blocking (poll timeout 0) and appends each with a
    // newline. It then searches everything heard so far, so earlier messages stay findable.
    const auto hears = [&](const std::string& text) {
        char buffer[512];
        pollfd fd{listener.get(), POLLIN, 0};
        while (::poll(&fd, 1, 0) > 0) {
            const ssize_t got = ::recv(listener.get(), buffer, sizeof buffer, 0);
            if (got > 0)
                heard.append(buffer, static_cast<std::size_t>(got)).push_back('\n');
        }
        return heard.find(text) != std::string::npos;
    };
    {
        ScopedEnv socket("NOTIFY_SOCKET", path.string());
        // 600000 µs is 600 ms; the pings come every 200 ms, a third of that.
        ScopedEnv watchdog("WATCHDOG_USEC", "600000");
        Start();
    }
    EXPECT_TRUE(WaitUntil([&] { return hears("READY=1"); }, 10s)) << heard;
    // A ping every 200 ms: a second one shows they repeat.
    EXPECT_TRUE(WaitUntil(
        [&] {
            // An empty text is always found, so this call only drains the socket before the two
            // pings are counted.
            hears("");
            const std::size_t first = heard.find("WATCHDOG=1");
            return first != std::string::npos &&
                   heard.find("WATCHDOG=1", first + 1) != std::string::npos;
        },
        10s))
        << heard;
    Stop();
    // STOPPING=1 must already be queued when the daemon has ended; the 2 s wait only reads what
    // arrived.
    EXPECT_TRUE(WaitUntil([&] { return hears("STOPPING=1"); }, 2s)) << heard;
}

} // namespace
} // namespace ospreon::test
