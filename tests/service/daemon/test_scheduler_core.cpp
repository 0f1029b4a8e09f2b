// The scheduler's rules with an injected clock and a scripted worker: hung calls
// that count every due time, the clean slate after a stop or a change, a stop that
// counts nothing, waiting calls that are never suspected, lost checks that run
// once more apart, retired workers and the bound on their number.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/wintypes/winerror.h"
#include "service/daemon/scheduler_core.h"

namespace ospreon::daemon {
namespace {

using namespace std::chrono_literals;

// What a scripted worker does with a check of a monitor.
enum class Script
{
    // Pump answers an Ok or Fail check at once with Started and then Done, carrying S_OK or
    // E_FAIL.
    Ok,
    Fail,
    Hang,       // begins and never returns
    Queue,      // waits for a thread for ever: never begins
    StoreFault, // its settings cannot be read from the store: not made
};

// This is one frame as Send took it, with the worker it was sent to. ScriptedPort keeps them in
// send order.
struct Sent
{
    WorkerId worker;
    Frame frame;
};

// The port records every call the core makes. Send refuses a worker that is not in `live`, so a
// test erases an id to act as a worker killed before its end is collected.
class ScriptedPort : public SchedulerPort
{
public:
    // StartWorker records the thread count of each worker so tests can tell a worker apart (1)
    // from a shared one. `mostLive` keeps the peak for the bound checks.
    bool StartWorker(WorkerId id, int threads) override
    {
        live.insert(id);
        threadsOf[id] = threads;
        mostLive = std::max(mostLive, live.size());
        return true;
    }
    bool Send(WorkerId id, const Frame& frame) override
    {
        // A worker erased from `live` takes no frames. The core then learns of the loss by Send
        // returning false.
        if (!live.count(id))
            return false;
        sent.push_back({id, frame});
        // The hook runs after the frame is recorded, so `sentAt` stays index for index with
        // `sent`.
        if (onSend)
            onSend(frame);
        return true;
    }
    void EndWorker(WorkerId id) override
    {
        live.erase(id);
        ended.push_back(id);
    }
    void WriteResult(const std::string& name, Outcome outcome) override
    {
        results[name].push_back(outcome);
    }
    // When not busy this returns 0. Under `busy`, each call gets a new, higher barrier number.
    std::uint64_t CommitStates() override
    {
        ++commits;
        // A store that answers "busy": the commit is never over.
        return busy ? ++lastBarrier : 0;
    }
    void StoreFault(const std::string& name, const std::string& reason) override
    {
        faults.emplace_back(name, reason);
    }
    // Wall time is held at one value, so nothing in the tests depends on it.
    std::int64_t WallMs() override { return 1; }
    void Log(const std::string& line) override { log.push_back(line); }
    // Log lines built with this text are what the tests search for, e.g. "worker 3 ended (...)".
    std::string Describe(WorkerId id) override { return "worker " + std::to_string(id); }

    // Reset sets this hook to record alarm calls and send times.
    std::function<void(const Frame&)> onSend;
    std::set<WorkerId> live;
    std::map<WorkerId, int> threadsOf;
    // This is the largest number of workers live at once. Tests compare it with WorkerBound.
    std::size_t mostLive = 0;
    std::vector<Sent> sent;
    std::vector<WorkerId> ended;
    std::map<std::string, std::vector<Outcome>> results;
    int commits = 0;
    // When set, CommitStates never reports a finished commit.
    bool busy = false;
    std::uint64_t lastBarrier = 0;
    std::vector<std::pair<std::string, std::string>> faults;
    std::vector<std::string> log;
};

// The monitor is enabled, with interval and time-out given in seconds. Its alarm starts at
// failTimes failures, and commands run up to maxFailTimes.
MonitorSettings Settings(int interval, int timeout, int failTimes, int maxFailTimes)
{
    MonitorSettings settings;
    settings.enabled = true;
    settings.interval = std::chrono::seconds(interval);
    settings.timeout = std::chrono::seconds(timeout);
    settings.failTimes = failTimes;
    settings.maxFailTimes = maxFailTimes;
    return settings;
}

class CoreTest : public ::testing::Test
{
protected:
    // The alarm calls made for a monitor, with its failure count when each was made.
    using Alarms = std::vector<std::pair<FrameKind, std::int64_t>>;

    // Every test starts from these options. Tests that need others call Reset again.
    void SetUp() override { Reset({2, 2, 2}); }

    // The old core goes first, then the port and the test's bookkeeping are cleared, and a fresh
    // core is built over the same port. m_seen returns to zero so Pump starts from the first
    // frame.
    void Reset(CoreOptions options)
    {
        core.reset();
        port = {};
        core.emplace(options, port);
        alarms.clear();
        scripts.clear();
        alarmAnswer = nullptr;
        sentAt.clear();
        m_seen = 0;
        // The failure count at the moment each alarm call is made.
        port.onSend = [this](const Frame& frame) {
            // Only alarm calls are recorded, each with the failure count at the moment it is sent.
            // Every frame's time goes to `sentAt`.
            if (frame.kind != FrameKind::Check && frame.kind != FrameKind::Abandon)
                alarms[frame.name].emplace_back(frame.kind, Failures(frame.name));
            sentAt.push_back(now);
        };
    }

    // The monitor starts with an empty stored state at `now`. Pump answers any frame the Put sends
    // at once.
    void Add(const std::string& name, Script script, const MonitorSettings& settings)
    {
        scripts[name] = script;
        core->Put(name, settings, {}, now);
        Pump();
    }

    // Moves the clock on in steps of 10 ms, the workers answering as scripted.
    void Run(std::chrono::milliseconds span)
    {
        // The loop stops on the first step at or past `until`, so each call runs in whole 10 ms
        // steps, e.g. 24'990 ms is 2499 steps.
        const SteadyTime until = now + span;
        while (now < until) {
            now += 10ms;
            core->Advance(now);
            Pump();
        }
    }

    // Answers every frame sent since the last pump.
    void Pump()
    {
        // The size is read again on each pass, so frames sent while answering are answered in the
        // same Pump.
        while (m_seen < port.sent.size()) {
            // This is a copy, not a reference: Answer can make the core send more, and a push_back
            // that reallocates `port.sent` would leave a reference dangling.
            const Sent sent = port.sent[m_seen++];
            const Frame& frame = sent.frame;
            if (frame.kind == FrameKind::Abandon)
                continue;
            // Alarm calls get Done with alarmAnswer's value, or S_OK when it is unset. When
            // answerAlarms is false they stay unanswered.
            if (frame.kind != FrameKind::Check) {
                if (answerAlarms)
                    Answer(sent, FrameKind::Done, alarmAnswer ? alarmAnswer(frame) : S_OK);
                continue;
            }
            const Script script = scripts[frame.name];
            // A queued check gets no Started, so the core sees a call that never began.
            if (script == Script::Queue)
                continue;
            // Hang gets only this Started. Ok, Fail and StoreFault also get their Done below.
            Answer(sent, FrameKind::Started, S_OK);
            if (script == Script::Ok || script == Script::Fail)
                Answer(sent, FrameKind::Done, script == Script::Ok ? S_OK : E_FAIL);
            if (script == Script::StoreFault)
                Answer(sent, FrameKind::Done, E_FAIL, true);
        }
    }

    // The reply carries the ticket of the frame it answers and comes from the worker that frame
    // went to, at `now`.
    void Answer(const Sent& sent, FrameKind kind, HRESULT value, bool storeFault = false)
    {
        Frame answer;
        answer.kind = kind;
        answer.ticket = sent.frame.ticket;
        answer.value = value;
        answer.storeFault = storeFault;
        if (storeFault)
            answer.reason = "store /d/wardenhost.db: database disk image is malformed";
        core->Received(sent.worker, answer, now);
    }

    // Abandon frames match whatever the name, so callers pass "".
    std::vector<Sent> SentOf(const std::string& name, FrameKind kind) const
    {
        std::vector<Sent> found;
        for (const Sent& sent : port.sent) {
            if (sent.frame.kind == kind && (sent.frame.name == name || kind == FrameKind::Abandon))
                found.push_back(sent);
        }
        return found;
    }

    std::int64_t Failures(const std::string& name) const
    {
        // A monitor the core does not know counts 0 failures.
        return core->State(name).value_or(store::MonitorState{}).failures;
    }

    ScriptedPort port;
    std::optional<SchedulerCore> core;
    // The clock starts 1000 h after SteadyTime's zero. The tests compare only differences of it.
    SteadyTime now = SteadyTime{} + 1000h;
    std::map<std::string, Alarms> alarms;
    std::map<std::string, Script> scripts;
    std::vector<SteadyTime> sentAt; // of each frame in port.sent
    bool answerAlarms = true;
    // The HRESULT of each alarm call; S_OK when unset.
    std::function<HRESULT(const Frame&)> alarmAnswer;

private:
    std::size_t m_seen = 0;
};

// In the second case the interval is 1 s and the time-out 3 s. Over 7.99 s there are 8 due times;
// the two inside the first call's time-out are dropped, which leaves 6. The failing monitor counts
// all 8.
TEST_F(CoreTest, AHungCallCountsEveryDueTimeAndAlarmsAsAFailingCheckDoes)
{
    struct Case
    {
        int interval, timeout, failTimes, maxFailTimes;
        std::chrono::milliseconds span;
        std::int64_t hungFailures, failedFailures;
    };
    // The first due time falls within the first interval, then one an interval. A
    // hung call counts its time-out, then every due time that passes while it is out.
    const Case cases[] = {
        // 5 due times; the time-out within the interval counts for the first.
        {5, 2, 2, 3, 24'990ms, 5, 5},
        // 8 due times; the two within the first call's time-out are not counted.
        {1, 3, 3, 4, 7'990ms, 6, 8},
        {2, 2, 1, 4, 9'990ms, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << " time-out " << c.timeout);
        Reset({2, 2, 2});
        const MonitorSettings settings =
            Settings(c.interval, c.timeout, c.failTimes, c.maxFailTimes);
        Add("hung", Script::Hang, settings);
        Add("failed", Script::Fail, settings);
        Run(c.span);
        EXPECT_EQ(Failures("failed"), c.failedFailures);
        EXPECT_EQ(Failures("hung"), c.hungFailures);
        EXPECT_EQ(SentOf("hung", FrameKind::Check).size(), 1u) << "a hung call is not repeated";
        EXPECT_EQ(SentOf("", FrameKind::Abandon).size(), 1u);
        // The same alarm calls, at the same failure counts.
        Alarms expected{{FrameKind::CommandAndNotify, c.failTimes}};
        for (int failures = c.failTimes + 1; failures <= c.maxFailTimes; ++failures)
            expected.emplace_back(FrameKind::Command, failures);
        EXPECT_EQ(alarms["hung"], expected);
        EXPECT_EQ(alarms["failed"], expected);
        // Each counted failure of the hung monitor is written as a Timeout result.
        EXPECT_EQ(port.results["hung"],
                  std::vector<Outcome>(static_cast<std::size_t>(c.hungFailures), Outcome::Timeout));
    }
}

TEST_F(CoreTest, AStopAChangeOrAReAddChecksAHungMonitorAgainAtItsNextDueTime)
{
    const MonitorSettings settings = Settings(1, 2, 3, 4);
    struct Case
    {
        const char* what;
        std::function<void(SchedulerCore&, SteadyTime)> act;
    };
    const Case cases[] = {
        {"stop and start, or delete and add",
         [&](SchedulerCore& core, SteadyTime at) {
             core.Remove("stuck");
             core.Put("stuck", settings, {}, at);
         }},
        {"changed settings",
         [&](SchedulerCore& core, SteadyTime at) {
             core.Put("stuck", Settings(1, 3, 3, 4), {}, at);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset({2, 2, 2});
        Add("stuck", Script::Hang, settings);
        Run(4s);
        // After 4 s the monitor has at least two failures from its one hung call, so the act below
        // meets a monitor that is already failing.
        ASSERT_GE(Failures("stuck"), 2);
        ASSERT_EQ(SentOf("stuck", FrameKind::Check).size(), 1u);
        c.act(*core, now);
        // Just over one interval after the act, a second check must be sent, where a still-hung
        // call would have kept it from being sent.
        Run(1'010ms);
        EXPECT_EQ(SentOf("stuck", FrameKind::Check).size(), 2u);
    }
}

TEST_F(CoreTest, AStopDuringTwentyCallsCountsNothingAndStartsNoAlarm)
{
    const MonitorSettings settings = Settings(1, 5, 1, 2);
    for (int i = 0; i < 20; ++i)
        Add("m" + std::to_string(i), Script::Hang, settings);
    Run(1'500ms);
    // After 1.5 s the 20 frames are one Check for each hung monitor.
    const std::vector<Sent> checks = port.sent;
    ASSERT_EQ(checks.size(), 20u);
    core->BeginStop();
    EXPECT_TRUE(port.live.empty()) << "the check workers end at once";
    // These late Done replies and worker ends all come after BeginStop. None may count a failure,
    // raise an alarm or count a replaced worker.
    for (const Sent& sent : checks) {
        Frame done;
        done.kind = FrameKind::Done;
        done.ticket = sent.frame.ticket;
        done.value = E_FAIL;
        core->Received(sent.worker, done, now);
        core->WorkerEnded(sent.worker, "killed by signal 15", now);
    }
    Run(10s);
    EXPECT_EQ(port.sent.size(), 20u) << "nothing is sent once stopping";
    EXPECT_TRUE(port.results.empty());
    EXPECT_TRUE(core->DirtyStates().empty());
    EXPECT_EQ(core->counters().workersReplaced, 0u);
    EXPECT_EQ(core->RunningAlarms(), 0u);
}

TEST_F(CoreTest, ACallWaitingForAThreadIsNeverSuspected)
{
    // The time-out of 1 s passes many times over 10 s, yet a check that never began is neither
    // counted, abandoned nor blamed on its worker.
    Add("waiting", Script::Queue, Settings(1, 1, 1, 2));
    Run(10s);
    EXPECT_EQ(Failures("waiting"), 0);
    EXPECT_TRUE(port.results.empty());
    EXPECT_TRUE(SentOf("", FrameKind::Abandon).empty());
    EXPECT_TRUE(port.ended.empty());
    EXPECT_EQ(SentOf("waiting", FrameKind::Check).size(), 1u);
}

TEST_F(CoreTest, ALostCheckRunsOnceMoreApartAndCountsOnlyWhenItBringsThatWorkerDownToo)
{
    // The interval of 10 s and time-out of 5 s mean that by the 10 s mark the hung checks are
    // already past their time-out.
    const MonitorSettings settings = Settings(10, 5, 1, 2);
    Add("innocent", Script::Hang, settings);
    Add("culprit", Script::Hang, settings);
    Add("queued", Script::Queue, settings);
    Run(10s);
    // The first death: the running checks are suspects, the queued one is not.
    std::set<WorkerId> shared;
    for (const char* name : {"innocent", "culprit", "queued"})
        shared.insert(SentOf(name, FrameKind::Check).at(0).worker);
    for (WorkerId worker : shared) {
        port.live.erase(worker);
        core->WorkerEnded(worker, "killed by signal 11", now);
    }
    Pump();
    for (const char* name : {"innocent", "culprit", "queued"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Failures(name), 0);
        ASSERT_EQ(SentOf(name, FrameKind::Check).size(), 2u);
    }
    const WorkerId apart = SentOf("culprit", FrameKind::Check).at(1).worker;
    // A running check lost with its worker is retried in a worker of one thread. The queued one,
    // never begun, goes back to a shared worker.
    EXPECT_EQ(port.threadsOf[apart], 1) << "a worker apart has one thread";
    EXPECT_EQ(port.threadsOf[SentOf("queued", FrameKind::Check).at(1).worker], 2)
        << "a call that never began goes to a shared worker again";

    // The culprit's second attempt takes its worker down too: one failure. The
    // innocent one's attempt apart returned.
    Answer(SentOf("innocent", FrameKind::Check).at(1), FrameKind::Done, S_OK);
    port.live.erase(apart);
    core->WorkerEnded(apart, "killed by signal 11", now);
    Pump();
    EXPECT_EQ(Failures("culprit"), 1);
    EXPECT_EQ(port.results["culprit"], std::vector<Outcome>{Outcome::Error});
    EXPECT_EQ(Failures("innocent"), 0);
    // Every shared worker lost plus the one apart are counted as replaced.
    EXPECT_EQ(core->counters().workersReplaced, shared.size() + 1);
    EXPECT_LE(port.mostLive, core->WorkerBound());
}

TEST_F(CoreTest, AWorkerACallCannotBeSentToIsToldCountedAndBlamedOnceItsEndIsCollected)
{
    // These options allow only one shared worker, so killing it leaves the core nowhere else to
    // send until it starts another.
    Reset({1, 2, 2});
    const MonitorSettings settings = Settings(10, 30, 1, 2);
    Add("culprit", Script::Hang, settings);
    Run(10s);
    const WorkerId first = SentOf("culprit", FrameKind::Check).at(0).worker;
    // The worker is gone from `live`, but WorkerEnded has not been called for it yet, so only
    // Send's refusal tells the core.
    port.live.erase(first); // killed; its end not collected yet
    Add("next", Script::Ok, settings);
    Run(10s);
    ASSERT_FALSE(SentOf("next", FrameKind::Check).empty());
    EXPECT_NE(SentOf("next", FrameKind::Check).back().worker, first);
    core->WorkerEnded(first, "killed by signal 9", now);
    Pump();
    // The replacement and the blame are counted and logged only after WorkerEnded collects the
    // end.
    EXPECT_EQ(core->counters().workersReplaced, 1u);
    const auto logged = [&](const std::string& line) {
        return std::find(port.log.begin(), port.log.end(), line) != port.log.end();
    };
    EXPECT_TRUE(
        logged("worker " + std::to_string(first) + " ended (killed by signal 9); replaced"));
    EXPECT_TRUE(logged("the check of culprit was lost with its worker (killed by signal 9); "
                       "checking it once more in a worker apart"));
    EXPECT_LE(port.mostLive, core->WorkerBound());
}

TEST_F(CoreTest, AnIsolatedMonitorReturnsToASharedWorkerAfterARunOfReturnedChecks)
{
    Add("flaky", Script::Hang, Settings(1, 5, 3, 4));
    Run(1s);
    const Sent first = SentOf("flaky", FrameKind::Check).at(0);
    // Lost with its worker before it returned: the retry goes apart.
    scripts["flaky"] = Script::Ok;
    port.live.erase(first.worker);
    core->WorkerEnded(first.worker, "killed by signal 9", now);
    Pump();
    // The retry and every later check now return. The thread counts below show how long the
    // monitor stays apart.
    Run(5s);
    std::vector<int> threads;
    for (const Sent& sent : SentOf("flaky", FrameKind::Check))
        threads.push_back(port.threadsOf[sent.worker]);
    // Shared, then the retry and two more checks apart, then shared again.
    ASSERT_GE(threads.size(), 6u);
    // Shared (2), then three checks apart (1): the retry and two more. After that it is back to
    // shared (2).
    EXPECT_EQ(std::vector<int>(threads.begin(), threads.begin() + 6),
              (std::vector<int>{2, 1, 1, 1, 2, 2}));
    EXPECT_EQ(Failures("flaky"), 0);
}

TEST_F(CoreTest, AWorkerFullOfHungCallsIsRetiredAndItsMonitorsAreCheckedAfresh)
{
    // One shared worker of two threads: two monitors hang in it, a third works.
    Reset({1, 2, 2});
    // A time-out of 2 s at an interval of 1 s makes both hung calls hold the worker's two threads
    // past their time-out within the 4 s run.
    const MonitorSettings settings = Settings(1, 2, 5, 6);
    Add("fine", Script::Ok, settings);
    Add("h1", Script::Hang, settings);
    Add("h2", Script::Hang, settings);
    Run(1s);
    const WorkerId full = SentOf("h1", FrameKind::Check).at(0).worker;
    ASSERT_EQ(SentOf("h2", FrameKind::Check).at(0).worker, full);
    Run(4s);
    EXPECT_NE(std::find(port.ended.begin(), port.ended.end(), full), port.ended.end())
        << "a worker whose threads are all held by hung calls is ended";
    for (const char* name : {"h1", "h2"}) {
        SCOPED_TRACE(name);
        // Each hung monitor was checked again after its worker was retired, and its time-outs were
        // counted.
        EXPECT_GE(SentOf(name, FrameKind::Check).size(), 2u);
        EXPECT_GE(Failures(name), 2);
    }
    EXPECT_EQ(Failures("fine"), 0);
    EXPECT_EQ(core->counters().workersReplaced, 0u) << "a retired worker is no loss";
    EXPECT_LE(port.mostLive, core->WorkerBound());
}

TEST_F(CoreTest, AlarmCallsRunApartAndOneLostWithItsWorkerIsMadeOnceMore)
{
    // Alarm calls stay unanswered, so the first one is still out when its worker is ended.
    answerAlarms = false;
    Add("down", Script::Fail, Settings(1, 5, 1, 1));
    Run(1'010ms);
    ASSERT_EQ(SentOf("down", FrameKind::CommandAndNotify).size(), 1u);
    const WorkerId first = SentOf("down", FrameKind::CommandAndNotify).at(0).worker;
    EXPECT_NE(first, SentOf("down", FrameKind::Check).at(0).worker);
    // Its own worker dies: the call is made once more, not a third time.
    port.live.erase(first);
    core->WorkerEnded(first, "killed by signal 9", now);
    // The second attempt is sent inside WorkerEnded itself, without a Pump.
    ASSERT_EQ(SentOf("down", FrameKind::CommandAndNotify).size(), 2u);
    const WorkerId second = SentOf("down", FrameKind::CommandAndNotify).at(1).worker;
    port.live.erase(second);
    core->WorkerEnded(second, "killed by signal 9", now);
    // Losing the second worker sends no third attempt. It is logged as "lost with a second
    // worker".
    EXPECT_EQ(SentOf("down", FrameKind::CommandAndNotify).size(), 2u);
    EXPECT_NE(std::find_if(port.log.begin(), port.log.end(),
                           [](const std::string& line) {
                               return line.find("lost with a second worker") != std::string::npos;
                           }),
              port.log.end());
}

} // namespace
} // namespace ospreon::daemon

namespace ospreon::daemon {
namespace {

// True when any log line contains `text` anywhere in it.
bool Logged(const std::vector<std::string>& log, const std::string& text)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

TEST_F(CoreTest, AStoreFaultIsNoResultTheMonitorKeepsItsPlaceItsCountAndItsAlarm)
{
    Add("down", Script::Fail, Settings(1, 5, 2, 3));
    Add("up", Script::Ok, Settings(1, 5, 2, 3));
    Run(4s);
    // With failTimes 2 and maxFailTimes 3, the 4 s give the two alarm calls: CommandAndNotify at 2
    // and Command at 3.
    ASSERT_EQ(alarms["down"].size(), 2u);
    const std::int64_t failures = Failures("down");
    const std::size_t checks = SentOf("down", FrameKind::Check).size();
    const std::size_t results = port.results["up"].size();

    scripts["down"] = Script::StoreFault;
    scripts["up"] = Script::StoreFault;
    Run(10s);
    // Over 10 s at 1 s, at least nine more checks are sent though none yields a result.
    EXPECT_GE(SentOf("down", FrameKind::Check).size(), checks + 9) << "kept on its schedule";
    EXPECT_EQ(Failures("down"), failures);
    EXPECT_TRUE(core->State("down")->alarm);
    EXPECT_EQ(alarms["down"].size(), 2u) << "no alarm call, no recovery";
    EXPECT_EQ(port.results["up"].size(), results) << "no result";
    ASSERT_FALSE(port.faults.empty());
    EXPECT_EQ(port.faults.back().second,
              "store /d/wardenhost.db: database disk image is malformed");

    scripts["down"] = Script::Fail;
    scripts["up"] = Script::Ok;
    Run(2s);
    EXPECT_EQ(alarms["down"].size(), 2u) << "the same outage: no second alarm";
    EXPECT_GT(Failures("down"), failures);
    // Each monitor tells once that the store works for it again.
    std::size_t mended = 0;
    // A fault entry with an empty reason is the notice that the store works again for that
    // monitor. There must be exactly one each for "down" and "up".
    for (const auto& [name, reason] : port.faults)
        mended += reason.empty();
    EXPECT_EQ(mended, 2u);
    EXPECT_EQ(Failures("up"), 0);
}

TEST_F(CoreTest, ThroughAThirtySecondLockChecksGoOnAndTheAlarmWaitsOnlyForItsCommitBound)
{
    // No commit ever finishes, so the alarm can go out only once its wait for the commit runs out.
    port.busy = true; // no commit is ever over
    Add("down", Script::Fail, Settings(1, 5, 3, 3));
    for (int i = 0; i < 10; ++i)
        Add("up" + std::to_string(i), Script::Ok, Settings(1, 5, 3, 3));
    Run(30s);
    // Over 30 s at 1 s, each monitor gets at least 29 results despite the unfinished commits.
    for (int i = 0; i < 10; ++i)
        EXPECT_GE(port.results["up" + std::to_string(i)].size(), 29u);
    EXPECT_GE(port.results["down"].size(), 29u);
    ASSERT_EQ(alarms["down"].size(), 1u);
    // Made kCommitWait after the third failure, which came within the first 3 s.
    for (std::size_t i = 0; i < port.sent.size(); ++i) {
        if (port.sent[i].frame.kind == FrameKind::CommandAndNotify) {
            // The third failure falls within 3 s of the first frame. The 20 ms allows for two 10
            // ms steps.
            EXPECT_LE(sentAt[i] - sentAt.front(), 3s + kCommitWait + 20ms);
        }
    }
    EXPECT_TRUE(Logged(port.log, "is not stored yet (the store is busy)"));
}

TEST_F(CoreTest, AFailedNotificationIsMadeAloneWithBackOffUntilDeliveredRecoveredOrGivenUp)
{
    using std::chrono::milliseconds;
    struct Case
    {
        const char* what;
        // The seconds are counted from the first alarm call. When its time has passed, the calls
        // answer S_OK.
        std::chrono::seconds deliveredAfter; // from the alarm; 0: never
        std::chrono::seconds recoversAfter;  // 0: never
        std::chrono::seconds span;
        std::vector<milliseconds> notifies; // from the first notification
        const char* logged;
    };
    // The gaps between tries double from 2 s (2, 4, 8, 16, ...) up to 300 s: 510 s is followed by
    // 810 s. The next try after 3510 s would fall at 3810 s, past an hour, so the notification is
    // given up.
    const Case cases[] = {
        {"delivered at the fourth try", 10s, 0s, 40s, {2s, 6s, 14s}, "delivered at try 4"},
        // Checked again 60 s after the alarm: the tries until then.
        {"the monitor works again",
         0s,
         9s,
         100s,
         {2s, 6s, 14s, 30s},
         "is not sent again: it works again"},
        {"never delivered",
         0s,
         0s,
         4000s,
         {2s, 6s, 14s, 30s, 62s, 126s, 254s, 510s, 810s, 1110s, 1410s, 1710s, 2010s, 2310s, 2610s,
          2910s, 3210s, 3510s},
         "given up, 60 minutes after the first try"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset({2, 2, 2});
        std::optional<SteadyTime> alarmAt;
        // The first call that is neither a Recovery nor a Command, the CommandAndNotify, sets
        // alarmAt. Every notify call after it fails until deliveredAfter has passed.
        alarmAnswer = [&](const Frame& frame) -> HRESULT {
            if (frame.kind == FrameKind::Recovery || frame.kind == FrameKind::Command)
                return S_OK;
            alarmAt = alarmAt.value_or(now);
            const bool up = c.deliveredAfter.count() != 0 && now - *alarmAt >= c.deliveredAfter;
            return up ? S_OK : E_FAIL;
        };
        Add("down", Script::Fail, Settings(60, 5, 1, 1));
        // At most 7000 steps of 10 ms (70 s) wait for the alarm, since the first check falls
        // within the first 60 s interval.
        for (int step = 0; step < 7000 && !alarmAt; ++step)
            Run(10ms);
        ASSERT_TRUE(alarmAt);
        if (c.recoversAfter.count() != 0) {
            Run(c.recoversAfter);
            scripts["down"] = Script::Ok;
        }
        Run(c.span);
        // The tries after the first, from the first.
        std::vector<milliseconds> tries;
        // Only Notify frames count as tries. The first try went out with the command as the single
        // CommandAndNotify.
        for (std::size_t i = 0; i < port.sent.size(); ++i) {
            if (port.sent[i].frame.kind == FrameKind::Notify)
                tries.push_back(std::chrono::duration_cast<milliseconds>(sentAt[i] - *alarmAt));
        }
        ASSERT_EQ(tries.size(), c.notifies.size());
        for (std::size_t i = 0; i < tries.size(); ++i)
            EXPECT_NEAR(tries[i].count(), milliseconds(c.notifies[i]).count(), 20) << i;
        EXPECT_EQ(SentOf("down", FrameKind::CommandAndNotify).size(), 1u) << "the command once";
        EXPECT_TRUE(Logged(port.log, c.logged));
        EXPECT_FALSE(core->State("down")->notifyDue);
    }
}

TEST_F(CoreTest, AfterARestartAnOwedNotificationIsSentAndADeliveredOneIsNot)
{
    store::MonitorState owed;
    // Three failures equal failTimes 3, so both restored monitors are already in alarm when they
    // are put back.
    owed.failures = 3;
    owed.alarm = true;
    owed.notifyDue = true;
    store::MonitorState delivered = owed;
    delivered.notifyDue = false;
    scripts["owed"] = Script::Fail;
    scripts["delivered"] = Script::Fail;
    core->Put("owed", Settings(60, 5, 3, 3), owed, now);
    core->Put("delivered", Settings(60, 5, 3, 3), delivered, now);
    Pump();
    Run(5s);
    // The owed notification is sent alone, with no command. The delivered one brings no alarm call
    // at all.
    EXPECT_EQ(SentOf("owed", FrameKind::Notify).size(), 1u);
    EXPECT_TRUE(SentOf("owed", FrameKind::CommandAndNotify).empty());
    EXPECT_TRUE(alarms["delivered"].empty());
    EXPECT_FALSE(core->State("owed")->notifyDue);
}

} // namespace
} // namespace ospreon::daemon
