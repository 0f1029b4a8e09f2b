// The core's workers: abandoned calls, retirement, losses and the stop.

#include "service/daemon/scheduler_core.h"

namespace ospreon::daemon {

// Marks a call abandoned only once: an unknown ticket or one already abandoned returns at once.
// The deadline entry is dropped so the time-out cannot fire again. A started call stays in m_calls
// and in its worker's calls until EndProcess settles it. A call that had not begun is erased here,
// and its worker may end if it was retiring.
void SchedulerCore::Abandon(std::uint32_t ticket)
{
    auto found = m_calls.find(ticket);
    if (found == m_calls.end() || found->second.abandoned)
        return;
    Call& call = found->second;
    call.abandoned = true;
    m_deadlines.erase({call.deadline, ticket});
    Frame frame;
    frame.kind = FrameKind::Abandon;
    frame.ticket = ticket;
    // A worker that takes no more frames settles its calls when its end is reported.
    (void)m_port.Send(call.worker, frame);
    // The id is copied because `call` refers into m_calls, which is erased below while the worker
    // is still needed.
    const WorkerId worker = call.worker;
    Process& process = m_processes.at(worker);
    // Only a started call occupies a worker thread; RetireWhenFull compares this count with the
    // worker's threads.
    if (call.started) {
        ++process.abandoned; // the thread it holds is replaced in the worker
        return;
    }
    // A call that had not begun is dropped from the worker's queue.
    process.calls.erase(ticket);
    m_calls.erase(found);
    // Acts only if the worker was already set aside; removing this call may have left only
    // abandoned ones.
    EndWhenDrained(worker);
}

// Retires a worker once every thread is held by an abandoned call. With 4 threads, 4 abandoned
// calls retire it and 3 do not; an unknown worker is ignored.
void SchedulerCore::RetireWhenFull(WorkerId worker)
{
    auto found = m_processes.find(worker);
    if (found != m_processes.end() && found->second.abandoned >= found->second.threads)
        Retire(worker, "its threads are held by calls past their time-outs");
}

// SetAside returns false for an unknown or already retiring worker, so a second Retire neither
// logs again nor re-checks the drain.
void SchedulerCore::Retire(WorkerId worker, const std::string& why)
{
    if (!SetAside(worker, " is retired: " + why))
        return;
    // With no calls left, or only abandoned ones, the worker is ended at once.
    EndWhenDrained(worker);
}

void SchedulerCore::StoppedTakingCalls(WorkerId worker)
{
    // Killed from outside, or crashed, and not collected yet. New calls go to a new
    // worker; its end, with how it ended and the calls it held, comes through
    // WorkerEnded, so it is told, counted and blamed like any other end.
    (void)SetAside(worker, "");
}

// Returns true only the first time a worker is set aside. Clearing the slot's current worker sends
// later calls elsewhere. A slot keeps one retiring worker, so an older one still draining is ended
// now.
bool SchedulerCore::SetAside(WorkerId worker, const std::string& logged)
{
    auto found = m_processes.find(worker);
    if (found == m_processes.end() || found->second.retiring)
        return false;
    Process& process = found->second;
    process.retiring = true;
    if (!logged.empty())
        m_port.Log(m_port.Describe(worker) + logged);
    Slot& slot = m_slots[process.slot];
    if (slot.current == worker)
        slot.current = 0;
    // The slot's previous retiring worker is returned, and this worker takes its place.
    const WorkerId older = std::exchange(slot.retiring, worker);
    if (older != 0 && older != worker)
        EndProcess(older, false, false, "retired again before it drained");
    return true;
}

// A worker with no calls, or with only abandoned ones, is ended. Each ticket in the worker's calls
// must still be in m_calls, because at() is used.
void SchedulerCore::EndWhenDrained(WorkerId worker)
{
    auto found = m_processes.find(worker);
    if (found == m_processes.end() || !found->second.retiring)
        return;
    for (std::uint32_t ticket : found->second.calls) {
        if (!m_calls.at(ticket).abandoned)
            return;
    }
    EndProcess(worker, false, false, "retired");
}

// A worker absent from m_processes was already removed by EndProcess, so ends the core caused
// itself are not counted twice. The worker is ended, so EndWorker is skipped, and its started
// checks are blamed. The calls collected in m_redo are then dispatched again.
void SchedulerCore::WorkerEnded(WorkerId worker, const std::string& how, SteadyTime now)
{
    m_now = now;
    if (!m_processes.count(worker))
        return; // ended by the core itself
    if (!m_stopping) {
        ++m_counters.workersReplaced;
        m_port.Log(m_port.Describe(worker) + " ended (" + how + "); replaced");
    }
    EndProcess(worker, true, true, how);
    SendAgain(now);
}

// The process is erased before its calls are settled. For a check: an abandoned one is released;
// while stopping it is dropped; an unblamed or unstarted one is redone as it was. A blamed,
// started first try is redone isolated with retry set, and a second loss concludes Error. For an
// alarm call: a first loss is made once more with retry set; a second becomes a Done entry, which
// SendAgain turns into the next owed alarm.
void SchedulerCore::EndProcess(WorkerId worker, bool ended, bool blame, const std::string& how)
{
    auto found = m_processes.find(worker);
    if (found == m_processes.end())
        return;
    Process process = std::move(found->second);
    m_processes.erase(found);
    Slot& slot = m_slots[process.slot];
    if (slot.current == worker)
        slot.current = 0;
    if (slot.retiring == worker)
        slot.retiring = 0;
    // A worker that ended by itself needs no EndWorker call.
    if (!ended)
        m_port.EndWorker(worker);
    for (std::uint32_t ticket : process.calls) {
        auto at = m_calls.find(ticket);
        if (at == m_calls.end())
            continue;
        Call call = std::move(at->second);
        m_calls.erase(at);
        m_deadlines.erase({call.deadline, ticket});
        // A null owner means the call's monitor is gone, so there is nothing to clear or redo.
        Monitor* monitor = Owner(call, ticket);
        if (!monitor)
            continue;
        if (call.kind == FrameKind::Check) {
            monitor->check = 0;
            if (call.abandoned) {
                monitor->hung = false; // released: checked afresh at its next due time
                continue;
            }
            if (m_stopping)
                continue;
            if (!blame || !call.started) {
                m_redo.push_back({call.name, FrameKind::Check, call.retry, call.planned});
                continue;
            }
            if (!call.retry) {
                monitor->isolated = true;
                monitor->returned = 0;
                m_port.Log("the check of " + call.name + " was lost with its worker (" + how +
                           "); checking it once more in a worker apart");
                m_redo.push_back({call.name, FrameKind::Check, true, call.planned});
                continue;
            }
            m_port.Log("fault contained: the check of " + call.name +
                       " brought down a second worker (" + how + ")");
            Conclude(call.name, *monitor, Outcome::Error,
                     "its check brought down the worker running it twice (" + how + ")");
            continue;
        }
        monitor->alarm = 0;
        if (m_stopping)
            continue;
        if (!call.retry) {
            m_port.Log("the alarm call of " + call.name + " was lost with its worker (" + how +
                       "); making it once more");
            m_redo.push_back({call.name, call.kind, true, call.planned});
            continue;
        }
        m_port.Log("the alarm call of " + call.name + " was lost with a second worker (" + how +
                   "); it is not made again");
        m_redo.push_back({call.name, FrameKind::Done, false, call.planned});
    }
}

// The list is swapped out before each round, so entries added while dispatching go to the next
// round instead of the loop in progress.
void SchedulerCore::SendAgain(SteadyTime now)
{
    // A call made here may meet another lost worker, which adds to the list; a few
    // rounds settle it, and what is left waits for the next step.
    for (int round = 0; round < 4 && !m_redo.empty() && !m_stopping; ++round) {
        for (Redo& redo : std::exchange(m_redo, {})) {
            auto found = m_monitors.find(redo.name);
            if (found == m_monitors.end())
                continue;
            Monitor& monitor = found->second;
            if (redo.kind == FrameKind::Done) {
                NextOwedAlarm(redo.name, monitor, now);
                continue;
            }
            const bool check = redo.kind == FrameKind::Check;
            // A monitor that already holds a call of this kind is skipped, so a redo never doubles
            // it.
            if ((check ? monitor.check : monitor.alarm) != 0)
                continue;
            if (!Dispatch(redo.name, monitor, redo.kind, redo.retry, redo.planned, now))
                m_port.Log("the call for " + redo.name + " could not be made again: no worker");
        }
    }
}

// Pending redos, retries and owed alarms are dropped. Every worker outside the last slot is ended
// now, and the last slot's workers are left running. Ids are collected first because EndProcess
// erases from m_processes.
void SchedulerCore::BeginStop()
{
    m_stopping = true;
    m_redo.clear();
    m_retries.clear();
    for (auto& [name, monitor] : m_monitors) {
        monitor.owed.clear();
        monitor.retry.reset();
    }
    std::vector<WorkerId> checkers;
    for (const auto& [worker, process] : m_processes) {
        if (process.slot != m_slots.size() - 1)
            checkers.push_back(worker);
    }
    // No check is counted any more: their workers go at once.
    for (WorkerId worker : checkers)
        EndProcess(worker, false, false, "the daemon stops");
}

// Each call that is not a check and not abandoned adds one.
std::size_t SchedulerCore::RunningAlarms() const
{
    std::size_t alarms = 0;
    for (const auto& [ticket, call] : m_calls)
        alarms += call.kind != FrameKind::Check && !call.abandoned;
    return alarms;
}

// begin() is taken afresh each pass, since EndProcess erases that entry and the loop ends once the
// map is empty.
void SchedulerCore::EndAll()
{
    m_stopping = true;
    while (!m_processes.empty())
        EndProcess(m_processes.begin()->first, false, false, "the daemon stops");
}

// Names whose monitor was removed are skipped. m_dirty itself is left unchanged here.
std::vector<std::pair<std::string, store::MonitorState>> SchedulerCore::DirtyStates() const
{
    std::vector<std::pair<std::string, store::MonitorState>> states;
    for (const std::string& name : m_dirty) {
        if (auto found = m_monitors.find(name); found != m_monitors.end())
            states.emplace_back(name, found->second.state);
    }
    return states;
}

// Retiring workers are included, in the map's key order.
std::vector<WorkerId> SchedulerCore::Workers() const
{
    std::vector<WorkerId> workers;
    for (const auto& [worker, process] : m_processes)
        workers.push_back(worker);
    return workers;
}

} // namespace ospreon::daemon
