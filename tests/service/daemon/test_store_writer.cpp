// The store writer over a scripted store: it tries again while the store is
// locked and keeps only the newest word of each monitor, lets the alarm calls go
// when a commit fails for good, says a lasting fault once and its end once, and
// names at the stop what a lock still keeps out.

#include <poll.h>

#include <chrono>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "interfaces/service_errors.h"
#include "service/daemon/store_writer.h"

namespace ospreon::daemon {
namespace {

using namespace std::chrono_literals;

// A StoreSink whose every write is answered by the scripted `answer`. A test keeps a plain
// reference after handing ownership to the writer, and reads the public fields under `mutex`
// because the writer calls in from its own thread.
class ScriptedStore : public StoreSink
{
public:
    enum class Answer
    {
        Ok,
        Busy,
        Full,
    };

    // The refusal is checked before anything is stored, so a refused batch leaves `written`
    // untouched. An accepted pair overwrites by name, so only the last state per monitor remains.
    Result<void>
    WriteStates(const std::vector<std::pair<std::string, store::MonitorState>>& states) override
    {
        std::lock_guard lock(mutex);
        if (Result<void> refused = Refusal(); !refused)
            return refused;
        for (const auto& [name, state] : states)
            written[name] = state;
        return {};
    }
    Result<void> WriteResult(const std::string& name, const std::string& text) override
    {
        std::lock_guard lock(mutex);
        if (Result<void> refused = Refusal(); !refused)
            return refused;
        results[name] = text;
        return {};
    }
    // Only WARDEN_E_BUSY counts as busy. The Full answer yields WARDEN_E_STORE, which the writer
    // therefore does not treat as a lock.
    bool IsBusy(const Error& error) const override { return error.code == WARDEN_E_BUSY; }

    void Set(Answer next)
    {
        std::lock_guard lock(mutex);
        answer = next;
    }

    std::mutex mutex;
    Answer answer = Answer::Ok;
    int tries = 0;
    std::map<std::string, store::MonitorState> written;
    std::map<std::string, std::string> results;

private:
    // Every call counts as a try, refused or not, so `tries` shows how often the writer came back.
    // Both callers hold `mutex` here.
    Result<void> Refusal()
    {
        ++tries;
        switch (answer) {
        case Answer::Ok:
            return {};
        case Answer::Busy:
            return Error::HResult(WARDEN_E_BUSY,
                                  "store /d/w.db: database is locked (SQLite code 5)");
        case Answer::Full:
            // Full leaves the switch and falls through to the disk-full error below.
            break;
        }
        return Error::HResult(
            WARDEN_E_STORE, "store /d/w.db: disk full: database or disk is full (SQLite code 13)");
    }
};

// The reports taken until `done` holds, for at most `limit`.
template <class Done>
std::vector<StoreWriter::Report> TakeUntil(StoreWriter& writer, Done done,
                                           std::chrono::milliseconds limit)
{
    std::vector<StoreWriter::Report> reports;
    const auto until = std::chrono::steady_clock::now() + limit;
    // Each readable poll of the writer's fd takes one report. The 50 ms timeout rechecks the
    // deadline, so this may return before `done` holds, which callers catch with their asserts.
    while (!done(reports) && std::chrono::steady_clock::now() < until) {
        pollfd fd{writer.fd(), POLLIN, 0};
        if (::poll(&fd, 1, 50) > 0)
            reports.push_back(writer.Take());
    }
    return reports;
}

store::MonitorState Failing(std::int64_t failures)
{
    store::MonitorState state;
    state.failures = failures;
    // The alarm is set from three failures up, so Failing(3) is an alarm state and Failing(1) is
    // not.
    state.alarm = failures >= 3;
    return state;
}

TEST(StoreWriter, WhileLockedItTriesAgainAndWritesTheNewestWordThenTheBarrierIsOver)
{
    auto owned = std::make_unique<ScriptedStore>();
    ScriptedStore& store = *owned;
    store.Set(ScriptedStore::Answer::Busy);
    StoreWriter writer(std::move(owned));
    writer.PutStates({{"a", Failing(1)}});
    writer.PutResult("a", "Error");
    // This replaces the queued Failing(1) for "a", and only Failing(3) is expected in the store.
    // The trailing 1 comes back as a report's `over` once this batch is done with.
    writer.PutStates({{"a", Failing(3)}}, 1);
    // A lock held longer than a moment is said once, as a fault.
    std::vector<StoreWriter::Report> reports = TakeUntil(
        writer, [](const auto& got) { return !got.empty() && got.back().fault; }, 5s);
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().fault->find("database is locked"), std::string::npos);
    // While the store stays busy, `over` stays 0: the waiting batch is not let go.
    EXPECT_EQ(reports.back().over, 0u) << "a lock is waited out by the scheduler's bound";
    {
        std::lock_guard lock(store.mutex);
        // At least three tries were refused, and none reached the map.
        EXPECT_GE(store.tries, 3);
        EXPECT_TRUE(store.written.empty());
    }
    store.Set(ScriptedStore::Answer::Ok);
    reports = TakeUntil(
        writer, [](const auto& got) { return !got.empty() && got.back().over == 1; }, 5s);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().mended);
    std::lock_guard lock(store.mutex);
    EXPECT_EQ(store.written.at("a"), Failing(3));
    EXPECT_EQ(store.results.at("a"), "Error");
}

TEST(StoreWriter, ADiskFullLetsTheAlarmGoAtOnceAndTheStateIsWrittenOnceThereIsRoom)
{
    auto owned = std::make_unique<ScriptedStore>();
    ScriptedStore& store = *owned;
    store.Set(ScriptedStore::Answer::Full);
    StoreWriter writer(std::move(owned));
    // With the disk full, a single report comes back at once. It carries `over` 7, one line naming
    // the fault, and the fault itself.
    writer.PutStates({{"a", Failing(3)}}, 7);
    std::vector<StoreWriter::Report> reports = TakeUntil(
        writer, [](const auto& got) { return !got.empty(); }, 5s);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].over, 7u);
    ASSERT_EQ(reports[0].lines.size(), 1u);
    EXPECT_NE(reports[0].lines[0].find("go out all the same: store /d/w.db: disk full"),
              std::string::npos)
        << reports[0].lines[0];
    ASSERT_TRUE(reports[0].fault);
    store.Set(ScriptedStore::Answer::Ok);
    // Once there is room again, the writer retries on its own and reports the fault as mended.
    reports = TakeUntil(
        writer, [](const auto& got) { return !got.empty() && got.back().mended; }, 5s);
    ASSERT_FALSE(reports.empty());
    std::lock_guard lock(store.mutex);
    EXPECT_EQ(store.written.at("a"), Failing(3));
}

TEST(StoreWriter, AtTheStopWhatALockKeepsOutIsNamedWithinTheBound)
{
    auto owned = std::make_unique<ScriptedStore>();
    owned->Set(ScriptedStore::Answer::Busy);
    StoreWriter writer(std::move(owned));
    writer.PutStates({{"a", Failing(2)}, {"b", Failing(0)}});
    writer.PutResult("a", "Error");
    const auto began = std::chrono::steady_clock::now();
    // With the store busy throughout, Finish must give up within about its 500 ms bound. It then
    // names every unwritten item, states first and then the result with its text.
    const StoreWriter::Unwritten lost = writer.Finish(500ms);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    EXPECT_EQ(lost.states.size(), 2u);
    EXPECT_EQ(lost.named, (std::vector<std::string>{"the state of a", "the state of b",
                                                    "the result of a (Error)"}));
}

} // namespace
} // namespace ospreon::daemon
