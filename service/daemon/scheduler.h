#pragma once
// The daemon's scheduler process: one thread that runs the scheduler's rules
// (scheduler_core.h) over the started monitors of the store, with worker processes
// that make the calls, a signalfd for the stop, reloads and the ends of its
// children (SIGCHLD), and inotify on the store's folder.
//
// Results: "Ok", "Error" or "Timeout" into "Monitor_Result" when it differs from
// the stored value; the failure count, alarm state and last check time into the
// store's monitor state, committed before any alarm call is made. All of it goes
// through the store writer (store_writer.h), so this thread never waits on the
// store: the schedule and the heartbeat go on while another process locks it.
//
// Store faults (a record, a setting or the states unreadable, writes refused) are
// logged once per fault with the store's words, and shown in the heartbeat file,
// which `wardenctl status` and the console's daemon light read; the line "the store
// works again" ends them. Nobody is notified of them: they are the administrator's.
//
// Changes in the store are noticed within a second by SQLite's data_version and the
// store's settings counter, looked at once a second after inotify has seen the
// store's folder change (every second where inotify is not to be had), so that an
// idle daemon wakes only for its heartbeat; a moved reload generation, or SIGHUP,
// reloads. Under a service manager it reports READY, STOPPING and, when the unit
// asks for it, a watchdog ping from this loop.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/os/service_notify.h"
#include "platform/os/unique_fd.h"
#include "service/daemon/instance.h"
#include "service/daemon/pending_states.h"
#include "service/daemon/scheduler_core.h"
#include "service/daemon/service_log.h"
#include "service/daemon/service_records.h"
#include "service/daemon/store_writer.h"
#include "service/daemon/worker_process.h"
#include "service/store/database.h"
#include "service/store/monitor_state.h"

namespace ospreon::daemon {

struct SchedulerOptions
{
    std::string program; // this program's file, started again in worker mode
    std::filesystem::path runFolder;
    int workers = 1;
    int threads = 8;
};

class Scheduler final : private SchedulerPort
{
public:
    Scheduler(SchedulerOptions options, ServiceLog& log, std::shared_ptr<store::Database> db);
    ~Scheduler() override;

    // Runs until SIGTERM or SIGINT arrives on `signalFd` (a signalfd that also
    // takes SIGHUP, which reloads, and SIGCHLD). The exit status.
    int Run(int signalFd);

private:
    using Clock = std::chrono::steady_clock;

    // SchedulerPort
    bool StartWorker(WorkerId id, int threads) override;
    bool Send(WorkerId id, const Frame& frame) override;
    void EndWorker(WorkerId id) override;
    void WriteResult(const std::string& name, Outcome outcome) override;
    std::uint64_t CommitStates() override;
    void StoreFault(const std::string& name, const std::string& reason) override;
    std::int64_t WallMs() override;
    void Log(const std::string& line) override { m_log.Write(line); }
    std::string Describe(WorkerId id) override;

    // scheduler_scan.cpp
    void Scan();
    void Reload(const std::string& why);
    void Watch();
    // Each module file of $OSPREON_HOME/plugins with its size and modification time.
    std::map<std::string, std::string> PluginStamps() const;
    void ResetState(const std::string& name, store::MonitorState state);
    // Retires the workers that have one of `modules` (paths) loaded; how many.
    std::size_t RetireWorkersUsing(const std::set<std::string>& modules);

    // scheduler.cpp
    void Receive(WorkerId id);
    // Collects every child that ended and tells the core of those it did not end.
    void Reap();
    // Collects the children left at the stop, waiting at most `bound` for SIGCHLD;
    // whether none is left.
    bool ReapAll(int signalFd, std::chrono::milliseconds bound);
    void FlushStates();
    // Takes the store writer's report.
    void TakeWrites();
    // Takes the states kept at the last stop; hands them to the store writer.
    void CarryPending();
    // Keeps what the store did not take by the stop, for the next start.
    void KeepUnwritten();
    // A fault of `source` ("" for the writes, "scan" for the reading of the
    // monitors, else a monitor's name) begins with `reason`, or ends (empty).
    void SetFault(const std::string& source, const std::string& reason);
    std::string FaultText() const;
    // Starts inotify on the store's folder; without it the store is looked at every second.
    void WatchStoreFolder();
    // Whether the periodic look at the store has something to do.
    bool StoreNeedsLook() const;
    Clock::duration Wait(Clock::time_point now) const;
    void Notify(const char* state);

    struct Worker
    {
        std::unique_ptr<WorkerProcess> process;
        bool closed = false; // its socket ended; its process is collected by SIGCHLD
    };

    const SchedulerOptions m_options;
    ServiceLog& m_log;
    std::shared_ptr<store::Database> m_db;
    store::MonitorStateTable m_states;
    ComPtr<IUserStore> m_store;
    SchedulerCore m_core;
    std::map<std::string, ComPtr<IUser>> m_records; // of the started monitors
    std::map<WorkerId, Worker> m_workers;
    std::map<pid_t, WorkerId> m_pids;
    std::unique_ptr<StoreWriter> m_writer;
    std::uint64_t m_lastBarrier = 0;
    // States kept at the last stop (pending_states.h), until the store has them.
    std::optional<PendingStates> m_pending;
    std::map<std::string, store::MonitorState> m_carried;
    std::uint64_t m_carriedBarrier = 0;
    std::map<std::string, std::string> m_faults; // by source
    std::set<std::string> m_faultsLogged;        // the reasons logged during the fault
    bool m_rescan = false;                       // the last scan could not read everything

    Heartbeat m_heartbeat;
    os::ServiceNotifier m_notifier;
    std::int64_t m_dataVersion = -1;
    std::int64_t m_settingsVersion = -1;
    std::int64_t m_generation = -1;
    std::map<std::string, std::string> m_plugins;
    os::UniqueFd m_storeWatch;  // inotify on the store's folder; empty without one
    bool m_storeChanged = true; // since the last look at the store
    Clock::time_point m_nextWatch{};
    Clock::time_point m_nextHeartbeat{};
    Clock::time_point m_nextPing{};
    bool m_stopping = false;
};

} // namespace ospreon::daemon
