#include "service/daemon/scheduler.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/os/launcher.h"
#include "platform/sqlite/connection.h"
#include "service/daemon/store_sink.h"

namespace ospreon::daemon {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kWatchEvery{1000};
// The loop turns at most this often: the frames, due times and signals that came in
// meanwhile are taken in one turn, so a daemon of thousands of checks a second does
// not wake for each of them. Far below what counts as late (100 ms).
constexpr std::chrono::milliseconds kTurn{20};
constexpr milliseconds kHeartbeatEvery{2000};
// How long a stop lets running alarm calls end before it abandons them.
constexpr milliseconds kStopBound{3000};
// How long the stop lets the store writer write what is queued.
constexpr milliseconds kWriteBound{2000};
// How long the stop waits for its killed workers to be collected.
constexpr milliseconds kReapBound{2000};
// Workers of one thread for the monitors whose checks were lost with a worker.
constexpr int kIsolationWorkers = 2;

} // namespace

Scheduler::Scheduler(SchedulerOptions options, ServiceLog& log, std::shared_ptr<store::Database> db)
    : m_options(std::move(options)), m_log(log), m_db(std::move(db)), m_states(*m_db),
      m_core({m_options.workers, m_options.threads, kIsolationWorkers}, *this),
      m_heartbeat(m_options.runFolder), m_notifier(os::ServiceNotifier::FromEnvironment())
{}

Scheduler::~Scheduler() = default;

bool Scheduler::StartWorker(WorkerId id, int threads)
{
    Result<std::unique_ptr<WorkerProcess>> started =
        WorkerProcess::Start(m_options.program, threads);
    if (!started) {
        m_log.Write("cannot start a worker: " + started.error().message);
        return false;
    }
    m_pids[(*started)->pid()] = id;
    m_workers[id].process = std::move(*started);
    return true;
}

bool Scheduler::Send(WorkerId id, const Frame& frame)
{
    auto found = m_workers.find(id);
    if (found == m_workers.end() || found->second.closed)
        return false;
    if (SendFrame(found->second.process->fd(), frame))
        return true;
    // Gone, or its socket broken: made to end, and its end told by SIGCHLD with how
    // it ended, as for a worker that closed its socket.
    found->second.closed = true;
    found->second.process->Kill();
    return false;
}

void Scheduler::EndWorker(WorkerId id)
{
    auto found = m_workers.find(id);
    if (found == m_workers.end())
        return;
    // Killed now, collected by SIGCHLD; its pid stays listed until then.
    m_workers.erase(found);
}

void Scheduler::WriteResult(const std::string& name, Outcome outcome)
{
    if (m_records.count(name))
        m_writer->PutResult(name, OutcomeText(outcome));
}

std::uint64_t Scheduler::CommitStates()
{
    const std::uint64_t barrier = ++m_lastBarrier;
    m_writer->PutStates(m_core.DirtyStates(), barrier);
    m_core.ClearDirty();
    return barrier;
}

void Scheduler::StoreFault(const std::string& name, const std::string& reason)
{
    SetFault(name, reason);
}

void Scheduler::SetFault(const std::string& source, const std::string& reason)
{
    if (reason.empty()) {
        if (m_faults.erase(source) == 0 || !m_faults.empty())
            return;
        m_faultsLogged.clear();
        m_log.Write("the store works again");
        m_heartbeat.Fault({});
        m_heartbeat.Beat(m_core.counters());
        return;
    }
    m_faults[source] = reason;
    // Once per fault, not once per check: many monitors, the scan and the writer
    // meet the same one, told by SQLite's words at the end of each reason.
    std::string words = reason;
    if (const std::size_t code = reason.rfind(" (SQLite code"); code != std::string::npos) {
        const std::size_t from = reason.rfind(": ", code);
        words = reason.substr(from == std::string::npos ? 0 : from + 2);
    }
    if (m_faultsLogged.insert(words).second)
        m_log.Write("store fault" +
                    (source.empty() || source == "scan" ? "" : " (met by " + source + ")") + ": " +
                    reason);
    m_heartbeat.Fault(FaultText());
    m_heartbeat.Beat(m_core.counters()); // shown at once
}

std::string Scheduler::FaultText() const
{
    if (m_faults.empty())
        return {};
    std::string text = m_faults.begin()->second;
    if (m_faults.size() > 1)
        text += " (and " + std::to_string(m_faults.size() - 1) + " more)";
    return text;
}

void Scheduler::TakeWrites()
{
    StoreWriter::Report report = m_writer->Take();
    for (const std::string& line : report.lines)
        m_log.Write(line);
    if (report.fault)
        SetFault("", *report.fault);
    else if (report.mended)
        SetFault("", "");
    if (report.over != 0)
        m_core.Committed(report.over, Clock::now());
    if (m_carriedBarrier != 0 && report.over >= m_carriedBarrier) {
        if (!report.lines.empty()) {
            // Refused again: queued again, under a new barrier.
            m_carriedBarrier = ++m_lastBarrier;
            m_writer->PutStates(NamedStates(m_carried.begin(), m_carried.end()), m_carriedBarrier);
            return;
        }
        m_carried.clear();
        m_carriedBarrier = 0;
        if (Result<void> cleared = m_pending->Clear(); !cleared)
            m_log.Write(cleared.error().message);
    }
}

void Scheduler::CarryPending()
{
    Result<PendingStates> pending = PendingStates::Open(m_options.runFolder);
    if (!pending) {
        m_log.Write(pending.error().message + ": what the store refuses at the stop will be lost");
        return;
    }
    m_pending.emplace(std::move(*pending));
    Result<NamedStates> kept = m_pending->Load();
    if (!kept) {
        m_log.Write(kept.error().message);
        return;
    }
    if (kept->empty())
        return;
    m_log.Write("taking the state of " + std::to_string(kept->size()) +
                " monitors that the store refused at the last stop from " +
                m_pending->path().string());
    m_carried.insert(kept->begin(), kept->end());
    m_carriedBarrier = ++m_lastBarrier;
    m_writer->PutStates(*kept, m_carriedBarrier);
}

void Scheduler::KeepUnwritten()
{
    // What a lock or a full disk still keeps out of the store.
    const StoreWriter::Unwritten lost = m_writer->Finish(kWriteBound);
    if (lost.named.empty()) {
        if (m_pending)
            (void)m_pending->Clear();
        return;
    }
    std::string names;
    for (const std::string& what : lost.named)
        names += (names.empty() ? "" : ", ") + what;
    const std::string refused =
        "stop: the store took no more writes within " + std::to_string(kWriteBound.count()) + " ms";
    if (lost.states.empty() || !m_pending) {
        m_log.Write(refused + "; lost: " + names);
        return;
    }
    if (Result<void> saved = m_pending->Save(lost.states); !saved) {
        m_log.Write(refused + "; lost: " + names + " (" + saved.error().message + ")");
        return;
    }
    m_log.Write(refused + "; the states are kept in " + m_pending->path().string() +
                " for the next start, lost: " + names);
}

std::int64_t Scheduler::WallMs()
{
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Scheduler::Describe(WorkerId id)
{
    auto found = m_workers.find(id);
    if (found == m_workers.end())
        return "a worker";
    return "worker " + std::to_string(found->second.process->pid());
}

void Scheduler::Receive(WorkerId id)
{
    for (;;) {
        auto found = m_workers.find(id);
        if (found == m_workers.end() || found->second.closed)
            return;
        Result<std::optional<Frame>> frame = ReceiveFrame(found->second.process->fd(), false);
        if (!frame) {
            // Its end is told by SIGCHLD, with how it ended; one that only closed
            // its socket is made to end.
            found->second.closed = true;
            found->second.process->Kill();
            return;
        }
        if (!*frame)
            return;
        m_core.Received(id, **frame, Clock::now());
    }
}

void Scheduler::Reap()
{
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        auto known = m_pids.find(pid);
        if (known == m_pids.end())
            continue;
        const WorkerId id = known->second;
        m_pids.erase(known);
        auto found = m_workers.find(id);
        if (found == m_workers.end())
            continue; // ended by the core
        // Collected: its id may be another's from now on, so it is never signalled.
        found->second.process->Ended();
        // What it sent before it ended still counts: a Started frame names the
        // calls it was running.
        Receive(id);
        if (!m_workers.count(id))
            continue;
        m_core.WorkerEnded(id, os::DescribeWaitStatus(status), Clock::now());
        m_workers.erase(id);
    }
}

bool Scheduler::ReapAll(int signalFd, milliseconds bound)
{
    const Clock::time_point until = Clock::now() + bound;
    for (;;) {
        Reap();
        if (m_pids.empty())
            return true;
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{signalFd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) {
            signalfd_siginfo info{};
            while (::read(signalFd, &info, sizeof info) == sizeof info) {
            }
        }
    }
}

void Scheduler::FlushStates()
{
    if (!m_core.HasDirty())
        return;
    m_writer->PutStates(m_core.DirtyStates());
    m_core.ClearDirty();
}

void Scheduler::WatchStoreFolder()
{
    // SQLite writes every commit of another process into the store's -wal (and a
    // checkpoint into the store) with write(2): a change to a file of the folder.
    os::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    const std::filesystem::path folder = std::filesystem::path(m_db->path()).parent_path();
    if (!watch || ::inotify_add_watch(watch.get(), folder.c_str(),
                                      IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
        m_log.Write("no inotify on " + folder.string() + " (" + std::strerror(errno) +
                    "): looking at the store every second");
        return;
    }
    m_storeWatch = std::move(watch);
}

bool Scheduler::StoreNeedsLook() const
{
    return !m_storeWatch || m_storeChanged || m_core.HasDirty();
}

Scheduler::Clock::duration Scheduler::Wait(Clock::time_point now) const
{
    // An idle daemon with nothing to look at sleeps until its heartbeat is due.
    Clock::time_point until =
        StoreNeedsLook() ? m_nextWatch : std::max(m_nextWatch, m_nextHeartbeat);
    if (std::optional<Clock::time_point> wake = m_core.NextWake())
        until = std::min(until, *wake);
    if (m_notifier.watchdog())
        until = std::min(until, m_nextPing);
    return until > now ? until - now : Clock::duration::zero();
}

void Scheduler::Notify(const char* state)
{
    if (Result<void> sent = m_notifier.Send(state); !sent)
        m_log.Write(sent.error().message);
}

int Scheduler::Run(int signalFd)
{
    Result<ComPtr<IUserStore>> store = OpenUserStore();
    if (!store) {
        m_log.Write("cannot start: " + store.error().message);
        return 1;
    }
    m_store = std::move(*store);
    Result<std::unique_ptr<StoreFileSink>> sink = StoreFileSink::Open(m_db->path());
    if (!sink) {
        m_log.Write("cannot start: " + sink.error().message);
        return 1;
    }
    m_writer = std::make_unique<StoreWriter>(std::move(*sink));
    // The scheduler's own reads wait for another process's lock no longer than a
    // write does: what they miss, the next look reads.
    m_db->SetBusyTimeout(StoreFileSink::kBusyMs);
    m_log.Write("start (pid " + std::to_string(::getpid()) + ", " +
                std::to_string(m_options.workers) + " workers of " +
                std::to_string(m_options.threads) + " threads, at most " +
                std::to_string(m_core.WorkerBound()) + " worker processes)");
    CarryPending();
    m_plugins = PluginStamps();
    WatchStoreFolder();
    Watch();
    const std::string ready = "READY=1\nMAINPID=" + std::to_string(::getpid());
    Notify(ready.c_str());
    Clock::time_point stopBy{};
    std::vector<pollfd> fds;
    std::vector<WorkerId> workerOf;
    Clock::time_point lastTurn{};
    for (;;) {
        Clock::time_point now = Clock::now();
        m_core.Advance(now);
        if (m_stopping && (m_core.RunningAlarms() == 0 || now >= stopBy))
            break;
        if (now >= m_nextWatch && (StoreNeedsLook() || now >= m_nextHeartbeat)) {
            if (!m_storeWatch || m_storeChanged) {
                m_storeChanged = false;
                if (!m_stopping)
                    Watch();
            }
            FlushStates();
            m_nextWatch = now + kWatchEvery;
            // The heartbeat rides on the look at the store: one wake serves both.
            if (now >= m_nextHeartbeat) {
                m_heartbeat.Beat(m_core.counters());
                m_nextHeartbeat = now + kHeartbeatEvery;
            }
        }
        if (m_notifier.watchdog() && now >= m_nextPing) {
            Notify("WATCHDOG=1");
            m_nextPing = now + *m_notifier.watchdog() / 3;
        }
        fds.assign(1, pollfd{signalFd, POLLIN, 0});
        fds.push_back(pollfd{m_writer->fd(), POLLIN, 0});
        if (m_storeWatch)
            fds.push_back(pollfd{m_storeWatch.get(), POLLIN, 0});
        const std::size_t firstWorker = fds.size();
        workerOf.clear();
        for (const auto& [id, worker] : m_workers) {
            if (worker.closed)
                continue;
            fds.push_back(pollfd{worker.process->fd(), POLLIN, 0});
            workerOf.push_back(id);
        }
        // The turn's rest is slept before the poll, so that what comes in
        // meanwhile (frames, a worker's end) is taken before the next Advance.
        if (now - lastTurn < kTurn) {
            std::this_thread::sleep_until(lastTurn + kTurn);
            now = Clock::now();
        }
        auto wait = std::chrono::duration_cast<milliseconds>(Wait(now) + milliseconds(1));
        if (m_stopping)
            wait = std::min(wait, std::chrono::duration_cast<milliseconds>(stopBy - now));
        const int ready =
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait.count())));
        lastTurn = Clock::now();
        if (ready <= 0)
            continue;
        for (std::size_t at = firstWorker; at < fds.size(); ++at) {
            if (fds[at].revents != 0)
                Receive(workerOf[at - firstWorker]);
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            bool children = false;
            while (::read(signalFd, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGCHLD) {
                    children = true;
                } else if (info.ssi_signo == SIGHUP) {
                    Reload("SIGHUP");
                } else if (!m_stopping) {
                    m_stopping = true;
                    stopBy = Clock::now() + kStopBound;
                    Notify("STOPPING=1");
                    m_log.Write(info.ssi_signo == SIGINT ? "stopping on SIGINT"
                                                         : "stopping on SIGTERM");
                    m_core.BeginStop();
                }
            }
            if (children)
                Reap();
        }
        if (fds[1].revents & POLLIN)
            TakeWrites();
        if (firstWorker > 2 && (fds[2].revents & POLLIN)) {
            // What changed does not matter: the next look asks SQLite.
            alignas(inotify_event) char events[4096];
            while (::read(m_storeWatch.get(), events, sizeof events) > 0) {
            }
            m_storeChanged = true;
        }
    }
    FlushStates();
    KeepUnwritten();
    if (const std::size_t alarms = m_core.RunningAlarms(); alarms != 0)
        m_log.Write("stop: abandoning " + std::to_string(alarms) + " running alarm calls");
    // A worker ends when its socket closes, ending the commands it started; one
    // that does not end within the bound is killed.
    for (auto& [id, worker] : m_workers) {
        worker.process->CloseSocket();
        worker.closed = true;
    }
    if (!ReapAll(signalFd, kReapBound)) {
        m_core.EndAll();
        if (!ReapAll(signalFd, kReapBound))
            m_log.Write("stop: " + std::to_string(m_pids.size()) +
                        " killed workers did not end in time (a call stuck in the kernel?)");
    }
    m_core.EndAll();
    m_heartbeat.Beat(m_core.counters());
    m_log.Write("stop");
    m_records.clear();
    m_store.reset();
    return 0;
}

} // namespace ospreon::daemon
