#pragma once
// The scheduler's rules, apart from processes, sockets and clocks: due times,
// failure counting, repeats and recovery, hung calls, worker suspicion and the
// stop. The daemon drives it with the time and the frames its workers send; tests
// drive it with an injected time and a scripted port.
//
// Due times. Each monitor has a stable offset within its interval and its next
// time is its planned time plus the interval (no drift). A due monitor whose check
// is still out is not checked again; but once that call is past its time-out it is
// hung, and every due time that passes while it stays out counts as a "Timeout",
// so a check that never returns alarms, repeats and recovers by the same rule as
// one that fails (alarm_policy.h).
//
// Time-outs run from the moment a worker thread begins the call (its Started
// frame), never while the call waits for a thread. A call past its time-out is
// abandoned: the worker replaces the thread it holds. A worker whose abandoned
// calls fill its threads, or that has held one for a minute, is retired: it takes
// no new call and is ended once no healthy call remains in it, which releases its
// hung calls, so their monitors are checked afresh. A stop, a change of settings, a
// delete or a re-add also releases a monitor's hung call.
//
// Workers. Checks run in the shared workers (the same one for a monitor, by its
// name). A check lost with its worker runs once more in an isolation worker (one
// thread, so a crash there has one suspect) and counts as a failure only if it
// brings that worker down too; a monitor returns to a shared worker after a run
// of checks that returned. Calls that had not begun are sent again without
// blame. Alarm calls (commands and notifications) run in a worker of their own,
// so no check's crash or hang takes them down; one lost with it is made once
// more. Every slot holds at most its current process and one retiring one, so
// there are at most WorkerBound() worker processes.
//
// The store. A call the worker could not make because the store failed (its
// record or settings unreadable, the store locked past the busy time-out) is a
// store fault, never a result: the monitor keeps its place in the schedule, its
// failure count and its alarm, and the port is told (StoreFault). An alarm's new
// state goes to the store ahead of its call (CommitStates); the call waits for
// that commit (Committed), and a commit that fails or stays busy lets it go all
// the same: an alarm is never held back by the store.
//
// Notifications. One that fails (the relay down, its settings unreadable) is sent
// again, alone and without the alarm sound, after kNotifyRetryFirst, then at twice
// the last wait up to kNotifyRetryMost apart, until it is delivered, the monitor
// works again or kNotifyRetryLimit has passed since the alarm. The state says a
// notification is owed (notifyDue) until it is delivered, so a restart sends an
// owed one and never one that was delivered.
//
// The stop. Once stopping has begun no check is counted, no alarm call starts,
// and the check workers are ended at once; running alarm calls may finish.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "service/daemon/alarm_policy.h"
#include "service/daemon/frame.h"
#include "service/daemon/instance.h"
#include "service/daemon/monitor_settings.h"
#include "service/store/monitor_state.h"

namespace ospreon::daemon {

using SteadyTime = std::chrono::steady_clock::time_point;

// A worker process as the core knows it; never reused within a daemon's life.
using WorkerId = std::uint64_t;

enum class Outcome
{
    Ok,
    Error,
    Timeout,
};

// "Ok", "Error" or "Timeout": the value of "Monitor_Result".
const char* OutcomeText(Outcome outcome);

// What the core asks of the world around it.
class SchedulerPort
{
public:
    virtual ~SchedulerPort() = default;
    // Starts worker `id` with `threads` check threads; false (the reason logged)
    // when it cannot be started.
    [[nodiscard]] virtual bool StartWorker(WorkerId id, int threads) = 0;
    // False when worker `id` takes no more frames.
    [[nodiscard]] virtual bool Send(WorkerId id, const Frame& frame) = 0;
    // Ends worker `id` for good; the core has let go of its calls.
    virtual void EndWorker(WorkerId id) = 0;
    // Hands the result on to be written; never waits for the store.
    virtual void WriteResult(const std::string& name, Outcome outcome) = 0;
    // Hands the states DirtyStates() gives now on to be committed ahead of an alarm
    // call: 0 when that is done already, else a number that Committed() is given
    // once the commit is over (written, or given up on with its reason logged).
    [[nodiscard]] virtual std::uint64_t CommitStates() = 0;
    // A call for `name` found the store failing: `reason` in the store's words;
    // an empty reason when a later check of it found the store working again.
    virtual void StoreFault(const std::string& name, const std::string& reason) = 0;
    virtual std::int64_t WallMs() = 0;
    virtual void Log(const std::string& line) = 0;
    // How the log names worker `id` ("worker 4711").
    virtual std::string Describe(WorkerId id) = 0;
};

// The notification retries (see above).
inline constexpr std::chrono::seconds kNotifyRetryFirst{2};
inline constexpr std::chrono::seconds kNotifyRetryMost{300};
inline constexpr std::chrono::seconds kNotifyRetryLimit{3600};
// How long an alarm call waits for its state's commit while the store is locked.
inline constexpr std::chrono::seconds kCommitWait{1};

struct CoreOptions
{
    int workers = 2; // shared check workers
    int threads = 8; // check threads of each shared worker
    int isolationWorkers = 2;
};

class SchedulerCore
{
public:
    SchedulerCore(CoreOptions options, SchedulerPort& port);

    // Adds a started monitor (with its kept state) or takes its changed settings.
    void Put(const std::string& name, const MonitorSettings& settings,
             const store::MonitorState& state, SteadyTime now);
    // A monitor stopped or deleted: its check is no longer waited for.
    void Remove(const std::string& name);
    std::vector<std::string> Names() const;
    std::optional<store::MonitorState> State(const std::string& name) const;

    // Counts the time-outs and due times up to `now` and sends the due checks.
    void Advance(SteadyTime now);
    // When Advance next has something to do.
    std::optional<SteadyTime> NextWake() const;

    void Received(WorkerId worker, const Frame& frame, SteadyTime now);
    // The commits up to `barrier` (CommitStates) are over: their alarm calls go.
    void Committed(std::uint64_t barrier, SteadyTime now);
    // Worker `worker` ended without being asked; `how` says which and how.
    void WorkerEnded(WorkerId worker, const std::string& how, SteadyTime now);
    // Takes no new call into `worker`, ending it once its healthy calls are done;
    // `why` goes into the log line.
    void Retire(WorkerId worker, const std::string& why);

    void BeginStop();
    std::size_t RunningAlarms() const;
    // Ends every worker.
    void EndAll();

    std::vector<std::pair<std::string, store::MonitorState>> DirtyStates() const;
    bool HasDirty() const { return !m_dirty.empty(); }
    void ClearDirty() { m_dirty.clear(); }
    const Counters& counters() const { return m_counters; }
    std::vector<WorkerId> Workers() const;
    std::size_t WorkerBound() const { return 2 * m_slots.size(); }

private:
    struct Monitor
    {
        MonitorSettings settings;
        store::MonitorState state;
        SteadyTime next{};
        bool queued = false;
        std::uint32_t check = 0; // the check call out; 0 for none
        bool hung = false;       // that call is past its time-out
        SteadyTime hungSince{};
        std::uint32_t alarm = 0; // the alarm call out; 0 for none
        std::deque<AlarmAction> owed;
        std::uint64_t heldFor = 0; // the owed alarms wait for this commit
        // A notification (or recovery call) to be made again, and when.
        std::optional<FrameKind> retry;
        SteadyTime retryAt{};
        SteadyTime retrySince{};
        std::chrono::seconds retryWait{0};
        int tries = 0;
        bool storeFault = false; // its last call met a store fault (told to the port)
        bool isolated = false;
        int returned = 0;           // checks in a row that returned, while isolated
        Outcome last = Outcome::Ok; // of the last check, with the reason in state
    };

    struct Call
    {
        std::string name;
        FrameKind kind = FrameKind::Check;
        WorkerId worker = 0;
        SteadyTime planned{};
        SteadyTime dispatched{};
        bool started = false;
        SteadyTime deadline = SteadyTime::max();
        bool abandoned = false;
        bool retry = false; // a second attempt after its first was lost with a worker
    };

    struct Process
    {
        std::size_t slot = 0;
        int threads = 1;
        std::set<std::uint32_t> calls;
        int abandoned = 0; // threads held by abandoned calls
        bool retiring = false;
    };

    struct Slot
    {
        int threads = 1;
        WorkerId current = 0;
        WorkerId retiring = 0;
    };

    // A call lost with its worker, made again at the end of the step that found
    // the loss; kind Done asks only for the monitor's next owed alarm.
    struct Redo
    {
        std::string name;
        FrameKind kind;
        bool retry;
        SteadyTime planned;
    };

    void Queue(const std::string& name, Monitor& monitor, SteadyTime at);
    void Unqueue(const std::string& name, Monitor& monitor);
    SteadyTime FirstTime(const std::string& name, std::chrono::seconds interval,
                         SteadyTime now) const;
    void CountDeadlines(SteadyTime now);
    void DispatchDue(SteadyTime now);

    std::size_t SlotFor(const std::string& name, const Monitor& monitor, FrameKind kind) const;
    WorkerId Worker(std::size_t slot);
    bool Dispatch(const std::string& name, Monitor& monitor, FrameKind kind, bool retry,
                  SteadyTime planned, SteadyTime now);
    void Done(WorkerId worker, std::uint32_t ticket, const Frame& frame, SteadyTime now);
    // Counts the check's outcome; `reason` says why it failed.
    void Conclude(const std::string& name, Monitor& monitor, Outcome outcome,
                  const std::string& reason);
    void StartAlarm(const std::string& name, Monitor& monitor, AlarmAction action, SteadyTime now);
    void NextOwedAlarm(const std::string& name, Monitor& monitor, SteadyTime now);
    // An alarm call that did not get through: made again later, or given up on.
    void AlarmFailed(const std::string& name, Monitor& monitor, FrameKind kind, const Frame& frame,
                     SteadyTime now);
    void ScheduleRetry(const std::string& name, Monitor& monitor, FrameKind kind, SteadyTime now);
    void CancelRetry(const std::string& name, Monitor& monitor, const std::string& why);
    void DispatchRetries(SteadyTime now);
    // Lets the alarm calls held for the commits up to `barrier` go; `late` when
    // the commit is not over but has been waited for long enough.
    void Release(std::uint64_t barrier, bool late, SteadyTime now);

    // The worker no longer runs the call; the thread it holds is replaced.
    void Abandon(std::uint32_t ticket);
    // A worker a call could not be sent to.
    void StoppedTakingCalls(WorkerId worker);
    // Takes no new call from now on: the slot's retiring one (an older one is ended),
    // with `logged` after its name in the log unless empty. False when it already was.
    bool SetAside(WorkerId worker, const std::string& logged);
    void RetireWhenFull(WorkerId worker);
    void EndWhenDrained(WorkerId worker);
    // Ends the process (unless it already ended) and settles its calls; `blame`
    // when it ended by itself, so its running checks are suspects.
    void EndProcess(WorkerId worker, bool ended, bool blame, const std::string& how);
    void SendAgain(SteadyTime now);
    // The monitor whose check or alarm call `ticket` is, if it still waits for it.
    Monitor* Owner(const Call& call, std::uint32_t ticket);

    const CoreOptions m_options;
    SchedulerPort& m_port;
    std::map<std::string, Monitor> m_monitors;
    std::set<std::pair<SteadyTime, std::string>> m_queue;
    std::set<std::pair<SteadyTime, std::string>> m_retries;
    std::map<std::uint64_t, SteadyTime> m_barriers; // commits waited for, until when
    SteadyTime m_now{};                             // of the step being taken
    std::map<std::uint32_t, Call> m_calls;
    std::set<std::pair<SteadyTime, std::uint32_t>> m_deadlines;
    std::vector<Slot> m_slots; // shared, then isolation, then the alarm worker
    std::map<WorkerId, Process> m_processes;
    std::vector<Redo> m_redo; // calls lost with a worker, sent again at the end of a step
    std::set<std::string> m_dirty;
    Counters m_counters;
    std::uint32_t m_lastTicket = 0;
    WorkerId m_lastWorker = 0;
    bool m_stopping = false;
};

} // namespace ospreon::daemon
