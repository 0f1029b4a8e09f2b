/*
 * Turns time and worker frames into check results and alarm calls without touching processes or
 * clocks itself. Put and Remove keep m_monitors, and each monitor is indexed by due time in
 * m_queue, by retry time in m_retries and by its check or alarm ticket in m_calls. A Started frame
 * sets a deadline in m_deadlines, and Done hands the outcome to Conclude. Conclude runs the alarm
 * policy, marks the state dirty and, when an alarm follows, commits through the port and holds the
 * owed alarm behind a barrier until Committed or kCommitWait releases it. Advance runs in a fixed
 * order: overdue barriers, then deadlines, then due checks and retries, then resends.
 */
#include "service/daemon/scheduler_core.h"

#include <algorithm>
#include <functional>

#include "platform/wintypes/winerror.h"

namespace ospreon::daemon {

namespace {

using std::chrono::milliseconds;

// A check whose delay before dispatch plus its wait for a worker thread exceeds this counts in
// m_counters.late; for example, 40 ms plus 80 ms is late.
constexpr milliseconds kLate{100};
// A worker that has held an abandoned call this long is retired, so that a check
// that never returns is tried afresh (its cause may have been mended meanwhile).
constexpr std::chrono::seconds kHungLimit{60};
// Checks in a row that returned after which an isolated monitor goes back to a
// shared worker.
constexpr int kReturnsToShare = 3;

} // namespace

const char* OutcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok:
        return "Ok";
    case Outcome::Error:
        return "Error";
    case Outcome::Timeout:
        return "Timeout";
    }
    // Reached only for a value outside the three enumerators.
    return "Error";
}

// Slot layout for workers 2 and isolationWorkers 2 is slots 0 and 1 shared, 2 and 3 isolation, and
// 4 for alarms. Counts below 1 are raised to 1, so there are always at least three slots and
// SlotFor's isolation modulus is never zero.
SchedulerCore::SchedulerCore(CoreOptions options, SchedulerPort& port)
    : m_options(options), m_port(port)
{
    const int shared = std::max(1, m_options.workers);
    const int isolation = std::max(1, m_options.isolationWorkers);
    for (int i = 0; i < shared; ++i)
        m_slots.push_back(Slot{std::max(1, m_options.threads), 0, 0});
    for (int i = 0; i < isolation; ++i)
        m_slots.push_back(Slot{1, 0, 0});
    m_slots.push_back(Slot{1, 0, 0}); // alarm calls get a thread each there
}

// The `state` argument is used only when the monitor is new. For a known monitor the in-memory
// state is kept and only settings are taken.
void SchedulerCore::Put(const std::string& name, const MonitorSettings& settings,
                        const store::MonitorState& state, SteadyTime now)
{
    m_now = now;
    auto [at, added] = m_monitors.try_emplace(name);
    Monitor& monitor = at->second;
    if (added) {
        monitor.settings = settings;
        monitor.state = state;
        Queue(name, monitor, FirstTime(name, settings.interval, now));
        // An alarm whose notification was not delivered before the last stop.
        if (state.alarm && state.notifyDue && !m_stopping) {
            monitor.retrySince = now;
            monitor.retryWait = std::chrono::seconds(0);
            m_port.Log("the notification of " + name +
                       " was not delivered before the daemon's last stop: sending it again");
            ScheduleRetry(name, monitor, FrameKind::Notify, now);
        }
        return;
    }
    // Identical settings leave the monitor's place in the queue untouched.
    if (monitor.settings == settings)
        return;
    const bool rescheduled = monitor.settings.interval != settings.interval;
    monitor.settings = settings;
    // Forgetting the hung ticket makes Owner match nothing, so the abandoned call's eventual Done
    // reports to no monitor.
    if (monitor.hung) {
        // New settings are a clean slate: checked afresh at the next due time.
        monitor.check = 0;
        monitor.hung = false;
    }
    // Only an interval change moves the due time. A new timeout applies to calls that start later,
    // since the deadline is taken at the Started frame.
    if (rescheduled)
        Queue(name, monitor, FirstTime(name, settings.interval, now));
}

// Removes the name from every index that refers to it. DispatchDue and DispatchRetries use
// m_monitors.at() and rely on no queue or retry entry outliving its monitor.
void SchedulerCore::Remove(const std::string& name)
{
    auto found = m_monitors.find(name);
    if (found == m_monitors.end())
        return;
    Monitor& monitor = found->second;
    Unqueue(name, monitor);
    if (monitor.retry)
        m_retries.erase({monitor.retryAt, name});
    if (monitor.storeFault)
        m_port.StoreFault(name, ""); // no longer this monitor's
    // A check still queued in its worker is dropped there; a running one finishes
    // (or meets its deadline), and a hung one was abandoned already. Like a running
    // alarm call, they find no monitor to report to.
    if (auto call = m_calls.find(monitor.check); call != m_calls.end() && !call->second.started)
        Abandon(monitor.check);
    m_dirty.erase(name);
    m_monitors.erase(found);
}

std::vector<std::string> SchedulerCore::Names() const
{
    std::vector<std::string> names;
    for (const auto& [name, monitor] : m_monitors)
        names.push_back(name);
    return names;
}

std::optional<store::MonitorState> SchedulerCore::State(const std::string& name) const
{
    auto found = m_monitors.find(name);
    if (found == m_monitors.end())
        return std::nullopt;
    return found->second.state;
}

// Example: a 60 s interval gives period 60000. With offset 15000 and sinceEpoch 100000, phase is
// (85000 % 60000) = 25000, so the result is now + 35000, at sinceEpoch 135000, which is 15000 past
// a period boundary. The double modulo keeps phase non-negative when sinceEpoch is below offset.
SteadyTime SchedulerCore::FirstTime(const std::string& name, std::chrono::seconds interval,
                                    SteadyTime now) const
{
    // A stable offset within the interval, from the name, so that monitors of one
    // interval spread over it and keep their places across scans.
    const auto period = std::chrono::duration_cast<milliseconds>(interval).count();
    const auto offset = static_cast<std::int64_t>(std::hash<std::string>{}(name) %
                                                  static_cast<std::size_t>(period));
    const auto sinceEpoch =
        std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::int64_t phase = ((sinceEpoch - offset) % period + period) % period;
    return now + milliseconds(phase == 0 ? 0 : period - phase);
}

// Unqueue first keeps at most one m_queue entry per monitor; the set is keyed by (time, name), so
// removal needs the exact stored `next`.
void SchedulerCore::Queue(const std::string& name, Monitor& monitor, SteadyTime at)
{
    Unqueue(name, monitor);
    monitor.next = at;
    monitor.queued = true;
    m_queue.emplace(at, name);
}

void SchedulerCore::Unqueue(const std::string& name, Monitor& monitor)
{
    if (monitor.queued)
        m_queue.erase({monitor.next, name});
    monitor.queued = false;
}

// Barriers past their kCommitWait are released first, so their held alarms are not delayed a
// further step. Resends of calls lost with a worker go last, after this step's own dispatches.
void SchedulerCore::Advance(SteadyTime now)
{
    m_now = now;
    while (!m_barriers.empty() && m_barriers.begin()->second <= now)
        Release(m_barriers.begin()->first, true, now);
    // Deadlines first: a time-out counts for the due time its call was made for,
    // and a due time at the same moment then finds the call hung.
    CountDeadlines(now);
    if (!m_stopping) {
        DispatchDue(now);
        DispatchRetries(now);
    }
    SendAgain(now);
}

// Pending redo calls ask for an immediate wake. While stopping, only deadlines and barriers can
// need a step, since nothing new is dispatched. nullopt means nothing is pending.
std::optional<SteadyTime> SchedulerCore::NextWake() const
{
    std::optional<SteadyTime> wake;
    if (!m_stopping && !m_redo.empty())
        return SteadyTime::min();
    if (!m_stopping && !m_queue.empty())
        wake = m_queue.begin()->first;
    if (!m_stopping && !m_retries.empty())
        wake = std::min(wake.value_or(SteadyTime::max()), m_retries.begin()->first);
    if (!m_deadlines.empty())
        wake = std::min(wake.value_or(SteadyTime::max()), m_deadlines.begin()->first);
    for (const auto& [barrier, until] : m_barriers)
        wake = std::min(wake.value_or(SteadyTime::max()), until);
    return wake;
}

// Deadline entries of completed calls are erased in Done; entries whose call was already abandoned
// are skipped here.
void SchedulerCore::CountDeadlines(SteadyTime now)
{
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        const std::uint32_t ticket = m_deadlines.begin()->second;
        m_deadlines.erase(m_deadlines.begin());
        auto found = m_calls.find(ticket);
        if (found == m_calls.end() || found->second.abandoned)
            continue;
        const std::string name = found->second.name;
        const WorkerId worker = found->second.worker;
        // Owner is null when the monitor was removed or now waits on another ticket. Then no
        // Timeout is counted, but the worker is still checked for retirement, since the abandoned
        // call holds one of its threads.
        Monitor* monitor = Owner(found->second, ticket);
        Abandon(ticket);
        if (m_stopping)
            continue;
        if (monitor) {
            // From now on, every due time that passes while this call stays out counts another
            // Timeout in DispatchDue.
            monitor->hung = true;
            monitor->hungSince = now;
            ++m_counters.timeouts;
            Conclude(name, *monitor, Outcome::Timeout,
                     "no answer within its time-out of " +
                         std::to_string(monitor->settings.timeout.count()) + " s");
        }
        RetireWhenFull(worker);
    }
}

void SchedulerCore::DispatchDue(SteadyTime now)
{
    // Each due entry is requeued before it is handled, so the loop always moves forward.
    while (!m_queue.empty() && m_queue.begin()->first <= now) {
        const std::string name = m_queue.begin()->second;
        Monitor& monitor = m_monitors.at(name);
        const SteadyTime planned = monitor.next;
        // A monitor more than an interval behind (a stopped clock, a long stall)
        // takes its next place from now.
        SteadyTime next = planned + monitor.settings.interval;
        if (next + monitor.settings.interval <= now)
            next = FirstTime(name, monitor.settings.interval, now);
        Queue(name, monitor, next);
        // A name that cannot fit in a frame is concluded as an Error each due time, so it alarms
        // like any failing check.
        if (monitor.check == 0 && name.size() > kMaxFrame - kFrameHead) {
            Conclude(name, monitor, Outcome::Error,
                     "its name of " + std::to_string(name.size()) +
                         " bytes is too long to be sent to a worker");
            continue;
        }
        if (monitor.check == 0) {
            (void)Dispatch(name, monitor, FrameKind::Check, false, planned, now);
            continue;
        }
        // A check out but within its time-out makes this due time pass uncounted.
        if (!monitor.hung)
            continue; // its check is still within its time-out
        ++m_counters.timeouts;
        Conclude(name, monitor, Outcome::Timeout,
                 "its check still hangs, past its time-out of " +
                     std::to_string(monitor.settings.timeout.count()) + " s");
        // Once hung for kHungLimit, every further due time asks to retire the worker holding the
        // call.
        if (now - monitor.hungSince >= kHungLimit) {
            if (auto call = m_calls.find(monitor.check); call != m_calls.end())
                Retire(call->second.worker, "a call in it hangs past a minute");
        }
    }
}

// Example with workers 2 and five slots: a shared check goes to hash % 2 (slot 0 or 1), an
// isolated one to 2 + hash % 2 (slot 2 or 3), and every alarm kind to slot 4.
std::size_t SchedulerCore::SlotFor(const std::string& name, const Monitor& monitor,
                                   FrameKind kind) const
{
    const std::size_t shared = static_cast<std::size_t>(std::max(1, m_options.workers));
    if (kind != FrameKind::Check)
        return m_slots.size() - 1;
    const std::size_t hash = std::hash<std::string>{}(name);
    if (!monitor.isolated)
        return hash % shared;
    return shared + hash % (m_slots.size() - 1 - shared);
}

// Starts the slot's worker lazily. A failed start returns 0 and leaves the slot empty, so a later
// dispatch tries again under a new, never reused id.
WorkerId SchedulerCore::Worker(std::size_t index)
{
    Slot& slot = m_slots[index];
    if (slot.current != 0)
        return slot.current;
    const WorkerId id = ++m_lastWorker;
    if (!m_port.StartWorker(id, slot.threads))
        return 0;
    m_processes[id] = Process{index, slot.threads, {}, 0, false};
    slot.current = id;
    return id;
}

bool SchedulerCore::Dispatch(const std::string& name, Monitor& monitor, FrameKind kind, bool retry,
                             SteadyTime planned, SteadyTime now)
{
    const std::size_t slot = SlotFor(name, monitor, kind);
    // The second attempt goes through Worker(slot) again after StoppedTakingCalls has dealt with
    // the worker that refused the frame.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const WorkerId worker = Worker(slot);
        if (worker == 0)
            return false;
        Frame frame;
        frame.kind = kind;
        // Ticket 0 means "none" in Monitor::check and alarm, so it is skipped when the counter
        // wraps.
        frame.ticket = ++m_lastTicket == 0 ? ++m_lastTicket : m_lastTicket;
        frame.name = name;
        if (!m_port.Send(worker, frame)) {
            StoppedTakingCalls(worker);
            continue;
        }
        Call call;
        call.name = name;
        call.kind = kind;
        call.worker = worker;
        call.planned = planned;
        call.dispatched = now;
        // Because alarm calls count as started here, a Started frame for them is ignored and the
        // core sets them no deadline.
        call.started = kind != FrameKind::Check; // alarm calls begin on arrival
        call.retry = retry;
        m_calls.emplace(frame.ticket, std::move(call));
        m_processes.at(worker).calls.insert(frame.ticket);
        (kind == FrameKind::Check ? monitor.check : monitor.alarm) = frame.ticket;
        return true;
    }
    return false;
}

SchedulerCore::Monitor* SchedulerCore::Owner(const Call& call, std::uint32_t ticket)
{
    auto found = m_monitors.find(call.name);
    if (found == m_monitors.end())
        return nullptr;
    Monitor& monitor = found->second;
    const std::uint32_t owned = call.kind == FrameKind::Check ? monitor.check : monitor.alarm;
    return owned == ticket ? &monitor : nullptr;
}

void SchedulerCore::Received(WorkerId worker, const Frame& frame, SteadyTime now)
{
    m_now = now;
    auto found = m_calls.find(frame.ticket);
    // The worker must match the one the ticket was sent to; frames from another process for the
    // same ticket are dropped.
    if (found == m_calls.end() || found->second.worker != worker)
        return; // a call given up on, or a stray frame
    Call& call = found->second;
    if (frame.kind == FrameKind::Started) {
        if (call.started || call.abandoned)
            return;
        call.started = true;
        if (Monitor* monitor = Owner(call, frame.ticket)) {
            // A deadline is set only while the monitor still waits on this ticket; a disowned call
            // gets none.
            call.deadline = now + monitor->settings.timeout;
            m_deadlines.emplace(call.deadline, frame.ticket);
        }
        return;
    }
    if (frame.kind == FrameKind::Done)
        Done(worker, frame.ticket, frame, now);
    // Runs after every frame but Started, so calls lost with a worker go out again promptly.
    SendAgain(now);
}

void SchedulerCore::Done(WorkerId worker, std::uint32_t ticket, const Frame& frame, SteadyTime now)
{
    Call call = std::move(m_calls.at(ticket));
    m_calls.erase(ticket);
    // For a call that never started, deadline is still max and no entry exists, so this erase does
    // nothing.
    m_deadlines.erase({call.deadline, ticket});
    Process& process = m_processes.at(worker);
    process.calls.erase(ticket);
    if (call.abandoned)
        --process.abandoned; // its thread ends with the call
    Monitor* monitor = Owner(call, ticket);
    // Reported even when no monitor owns the call any more.
    if (frame.storeFault)
        m_port.StoreFault(call.name, frame.reason);
    if (monitor) {
        // Whichever call of it meets the store working again ends its fault.
        if (monitor->storeFault && !frame.storeFault)
            m_port.StoreFault(call.name, "");
        monitor->storeFault = frame.storeFault;
    }
    if (monitor && call.kind == FrameKind::Check) {
        monitor->check = 0;
        if (monitor->hung) {
            // A hung call that returned at last: its time-outs were its result.
            monitor->hung = false;
        } else if (frame.storeFault) {
            // Not made, or made on settings that could not be read: no result. The
            // monitor keeps its count and its alarm and is checked at its next time.
        } else if (!m_stopping) {
            // Dispatch delay plus the wait for a thread inside the worker; see kLate.
            const auto late = (call.dispatched - call.planned) + milliseconds(frame.waitedMs);
            m_counters.late += late > kLate;
            // The kReturnsToShare-th returned check while isolated moves the monitor back to its
            // shared slot.
            if (monitor->isolated && ++monitor->returned >= kReturnsToShare) {
                monitor->isolated = false;
                m_port.Log(call.name + " runs in a shared worker again");
            }
            Conclude(call.name, *monitor, SUCCEEDED(frame.value) ? Outcome::Ok : Outcome::Error,
                     frame.reason);
        }
    } else if (call.kind != FrameKind::Check && FAILED(frame.value) && !monitor) {
        m_port.Log("the alarm call of " + call.name + " failed: " + frame.reason);
    }
    if (monitor && call.kind != FrameKind::Check) {
        monitor->alarm = 0;
        const bool notifies =
            call.kind == FrameKind::CommandAndNotify || call.kind == FrameKind::Notify;
        // Only notifications, and recovery calls that met a store fault, are retried; any other
        // failed alarm call is logged once and dropped.
        if (FAILED(frame.value) && !m_stopping &&
            (notifies || (call.kind == FrameKind::Recovery && frame.storeFault))) {
            AlarmFailed(call.name, *monitor, call.kind, frame, now);
        } else if (FAILED(frame.value)) {
            m_port.Log("the alarm call of " + call.name + " failed: " + frame.reason);
        } else if (notifies) {
            if (monitor->tries > 0)
                m_port.Log("the notification of " + call.name + " was delivered at try " +
                           std::to_string(monitor->tries + 1));
            monitor->tries = 0;
            // Clearing notifyDue and marking the state dirty means a restart does not resend a
            // delivered notification.
            if (monitor->state.notifyDue) {
                monitor->state.notifyDue = false;
                m_dirty.insert(call.name);
            }
        }
        if (call.kind == FrameKind::Recovery && SUCCEEDED(frame.value)) {
            monitor->state = RecoveryDone(monitor->state);
            m_dirty.insert(call.name);
        }
        // Alarms of one monitor run one at a time, in the order owed.
        NextOwedAlarm(call.name, *monitor, now);
    }
    // A retiring worker ends once its healthy calls are done.
    EndWhenDrained(worker);
}

void SchedulerCore::Conclude(const std::string& name, Monitor& monitor, Outcome outcome,
                             const std::string& reason)
{
    ++m_counters.checks;
    m_port.WriteResult(name, outcome);
    const std::string why = outcome == Outcome::Ok ? ""
                            : reason.empty()       ? "no reason given"
                                                   : reason;
    // A failure goes into the log when it begins and whenever its reason changes.
    if (outcome != Outcome::Ok && (monitor.last != outcome || monitor.state.reason != why))
        m_port.Log(std::string("failed: ") + name + " (" + OutcomeText(outcome) + "): " + why);
    monitor.last = outcome;
    AlarmStep step = NextAlarmStep(monitor.state, outcome == Outcome::Ok, monitor.settings);
    step.state.lastCheckMs = m_port.WallMs();
    step.state.reason = why;
    monitor.state = step.state;
    m_dirty.insert(name);
    // Recovery drops a pending notification retry, since the monitor works again.
    if (step.action == AlarmAction::Recovery && monitor.retry == FrameKind::Notify)
        CancelRetry(name, monitor, "it works again");
    if (step.action == AlarmAction::None)
        return;
    // The new state is committed before the call, so that no restart repeats it.
    if (const std::uint64_t barrier = m_port.CommitStates(); barrier != 0) {
        monitor.heldFor = std::max(monitor.heldFor, barrier);
        m_barriers.emplace(barrier, m_now + kCommitWait);
    }
    const std::string failed =
        "alarm: " + name + " failed " + std::to_string(step.state.failures) + " times";
    switch (step.action) {
    case AlarmAction::CommandAndNotify:
        m_port.Log(failed + "; running its command and notifying. Last failure: " + why);
        break;
    case AlarmAction::Command:
        m_port.Log(failed + "; running its command again. Last failure: " + why);
        break;
    case AlarmAction::Recovery:
        m_port.Log("recovery: " + name + " works again");
        break;
    case AlarmAction::None:
        break;
    }
    // If an alarm call is already out or a commit is awaited, the new action waits in `owed` for
    // NextOwedAlarm.
    monitor.owed.push_back(step.action);
    if (monitor.alarm == 0)
        NextOwedAlarm(name, monitor, SteadyTime{});
}

// Starts one owed alarm only when no alarm call is out, no commit is awaited and the core is not
// stopping.
void SchedulerCore::NextOwedAlarm(const std::string& name, Monitor& monitor, SteadyTime now)
{
    if (m_stopping || monitor.alarm != 0 || monitor.heldFor != 0 || monitor.owed.empty())
        return;
    const AlarmAction action = monitor.owed.front();
    monitor.owed.pop_front();
    StartAlarm(name, monitor, action, now);
}

void SchedulerCore::Committed(std::uint64_t barrier, SteadyTime now)
{
    m_now = now;
    Release(barrier, false, now);
}

// Every barrier up to `barrier` is over. Example: with barriers 3, 4 and 5, Committed(4) erases 3
// and 4 and frees monitors held for either, while those held for 5 stay held.
void SchedulerCore::Release(std::uint64_t barrier, bool late, SteadyTime now)
{
    m_barriers.erase(m_barriers.begin(), m_barriers.upper_bound(barrier));
    for (auto& [name, monitor] : m_monitors) {
        if (monitor.heldFor == 0 || monitor.heldFor > barrier)
            continue;
        monitor.heldFor = 0;
        if (late && !m_stopping)
            m_port.Log("the state of " + name + " is not stored yet (the store is busy): its " +
                       "alarm call goes out all the same, and the state is stored once the " +
                       "store lets it");
        NextOwedAlarm(name, monitor, now);
    }
}

void SchedulerCore::AlarmFailed(const std::string& name, Monitor& monitor, FrameKind kind,
                                const Frame& frame, SteadyTime now)
{
    // The command of a CommandAndNotify ran; only the notification is made again.
    const FrameKind again = kind == FrameKind::Recovery ? FrameKind::Recovery : FrameKind::Notify;
    // The first failure of a series starts the clock that kNotifyRetryLimit is measured from.
    if (monitor.tries == 0) {
        monitor.retrySince = now;
        monitor.retryWait = std::chrono::seconds(0);
    }
    const std::string what = again == FrameKind::Notify ? "the notification" : "the recovery call";
    const std::string failed = what + " of " + name + " failed (try " +
                               std::to_string(monitor.tries + 1) + "): " + frame.reason;
    // Waits go 2, 4, 8, … s, capped at 300 s.
    const auto wait = std::min<std::chrono::seconds>(
        kNotifyRetryMost,
        monitor.retryWait.count() == 0 ? kNotifyRetryFirst : 2 * monitor.retryWait);
    // Example: first try at T, now T+3590 and the next wait 300 s. T+3890 − T exceeds 3600 s, so
    // the retries end.
    if (now + wait - monitor.retrySince > kNotifyRetryLimit) {
        m_port.Log(
            failed + "; given up, " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::minutes>(kNotifyRetryLimit).count()) +
            " minutes after the first try");
        monitor.tries = 0;
        // After giving up, notifyDue is cleared so a restart does not send the notification again.
        if (again == FrameKind::Notify && monitor.state.notifyDue) {
            monitor.state.notifyDue = false;
            m_dirty.insert(name);
        }
        return;
    }
    ++monitor.tries;
    monitor.retryWait = wait;
    m_port.Log(failed + "; trying again in " + std::to_string(wait.count()) + " s");
    ScheduleRetry(name, monitor, again, now + wait);
}

// A monitor has at most one pending retry; a new one replaces the earlier entry in m_retries.
void SchedulerCore::ScheduleRetry(const std::string& name, Monitor& monitor, FrameKind kind,
                                  SteadyTime at)
{
    if (monitor.retry)
        m_retries.erase({monitor.retryAt, name});
    monitor.retry = kind;
    monitor.retryAt = at;
    m_retries.emplace(at, name);
}

void SchedulerCore::CancelRetry(const std::string& name, Monitor& monitor, const std::string& why)
{
    if (!monitor.retry)
        return;
    m_retries.erase({monitor.retryAt, name});
    monitor.retry.reset();
    monitor.tries = 0;
    m_port.Log("the notification of " + name + " is not sent again: " + why);
}

void SchedulerCore::DispatchRetries(SteadyTime now)
{
    while (!m_retries.empty() && m_retries.begin()->first <= now) {
        const std::string name = m_retries.begin()->second;
        m_retries.erase(m_retries.begin());
        Monitor& monitor = m_monitors.at(name);
        const FrameKind kind = *monitor.retry;
        monitor.retry.reset();
        // While another alarm call is out or waits for its commit, the retry is pushed back by
        // kNotifyRetryFirst rather than dropped.
        if (monitor.alarm != 0 || monitor.heldFor != 0) {
            // Another alarm call of it is out: the retry follows it.
            ScheduleRetry(name, monitor, kind, now + kNotifyRetryFirst);
            continue;
        }
        // A retry is dropped when it no longer applies: a recovery that is no longer due, or a
        // notification for a monitor no longer in alarm.
        if (kind == FrameKind::Recovery && !monitor.state.recoveryDue)
            continue;
        if (kind == FrameKind::Notify && !monitor.state.alarm)
            continue;
        if (!Dispatch(name, monitor, kind, false, now, now))
            m_port.Log("alarm call for " + name + " could not be made: no worker takes it");
    }
}

// Conclude returns before AlarmAction::None reaches this point, so the last branch is always
// Recovery.
void SchedulerCore::StartAlarm(const std::string& name, Monitor& monitor, AlarmAction action,
                               SteadyTime now)
{
    const FrameKind kind = action == AlarmAction::Command            ? FrameKind::Command
                           : action == AlarmAction::CommandAndNotify ? FrameKind::CommandAndNotify
                                                                     : FrameKind::Recovery;
    if (!Dispatch(name, monitor, kind, false, now, now))
        m_port.Log("alarm call for " + name + " could not be made: no worker takes it");
}

} // namespace ospreon::daemon
