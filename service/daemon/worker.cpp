#include "service/daemon/worker.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "interfaces/service_errors.h"
#include "interfaces/user_values.h"
#include "platform/base/guard.h"
#include "platform/com/activation.h"
#include "platform/com/com_scope.h"
#include "platform/com/error_info.h"
#include "platform/os/detached_children.h"
#include "service/client/service_client.h"
#include "service/daemon/check_targets.h"
#include "service/daemon/frame.h"
#include "service/daemon/monitor_settings.h"
#include "service/daemon/record_snapshot.h"
#include "service/daemon/service_log.h"
#include "service/daemon/service_records.h"
#include "service/daemon/watched_record.h"

namespace ospreon::daemon {

namespace {

using Clock = std::chrono::steady_clock;

// How long a queued check waits for a running thread to finish before another
// thread is woken for it.
constexpr std::chrono::milliseconds kPatience{2};

struct Job
{
    Frame frame;
    Clock::time_point received;
};

// The check threads: a bounded pool whose threads take the queued checks in turn.
// A thread whose call the scheduler abandoned (past its time-out) is replaced at
// once and ends when its call returns, so hung calls never starve the others.
// Alarm calls get a thread each, apart from the pool.
//
// A check that comes while no thread runs one wakes a thread at once; while one
// does, the check waits for it, and another thread is woken only once the first
// check in the queue has waited kPatience (Nudge). A thread takes the next queued
// check when it is done, so the checks of one turn of the scheduler, mostly quick,
// cost a wake or two rather than one each, and slow ones still spread over the
// threads within milliseconds.
class Worker
{
public:
    Worker(int fd, int threads, ServiceLog* log) : m_fd(fd), m_threads(threads), m_log(log) {}

    void Start()
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < m_threads; ++i)
            AddThread();
    }

    void Post(Frame frame)
    {
        if (frame.kind == FrameKind::Abandon) {
            Abandon(frame.ticket);
            return;
        }
        Job job{std::move(frame), Clock::now()};
        if (job.frame.kind != FrameKind::Check) {
            std::thread([this, job = std::move(job)] {
                const com::ComScope com;
                // The commands it starts run under the configured time-out, named
                // by the monitor when they pass it.
                os::SetDetachedLimit(CommandTimeout(m_log));
                os::DetachedLabel label(job.frame.name);
                Answer(job);
            }).detach();
            return;
        }
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            wake = m_busy == 0;
        }
        if (wake)
            m_ready.notify_one();
    }

    // When the first queued check has waited kPatience; nullopt while none waits.
    std::optional<Clock::time_point> NextNudge()
    {
        std::lock_guard lock(m_mutex);
        if (m_jobs.empty())
            return std::nullopt;
        return m_jobs.front().received + kPatience;
    }

    // Wakes another thread when the first queued check has waited long enough.
    void Nudge()
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            wake = !m_jobs.empty() && m_jobs.front().received + kPatience <= Clock::now();
        }
        if (wake)
            m_ready.notify_one();
    }

private:
    struct Thread
    {
        std::uint32_t ticket = 0; // the call it runs; 0 while idle
        bool abandoned = false;
    };

    // With m_mutex held.
    void AddThread()
    {
        m_pool.emplace_back();
        auto self = std::prev(m_pool.end());
        std::thread([this, self] { Serve(self); }).detach();
    }

    void Abandon(std::uint32_t ticket)
    {
        std::lock_guard lock(m_mutex);
        for (auto job = m_jobs.begin(); job != m_jobs.end(); ++job) {
            if (job->frame.ticket == ticket) {
                m_jobs.erase(job);
                return;
            }
        }
        for (Thread& thread : m_pool) {
            if (thread.ticket == ticket && !thread.abandoned) {
                thread.abandoned = true;
                AddThread();
                return;
            }
        }
    }

    void Serve(std::list<Thread>::iterator self)
    {
        const com::ComScope com;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                self->ticket = job.frame.ticket;
                ++m_busy;
            }
            Frame started;
            started.kind = FrameKind::Started;
            started.ticket = job.frame.ticket;
            if (!SendFrame(m_fd, started))
                ::_exit(0); // the scheduler is gone
            Answer(job);
            std::lock_guard lock(m_mutex);
            --m_busy;
            self->ticket = 0;
            if (self->abandoned) {
                m_pool.erase(self); // its replacement took its place
                return;
            }
        }
    }

    void Answer(const Job& job)
    {
        Frame done;
        done.kind = FrameKind::Done;
        done.ticket = job.frame.ticket;
        done.waitedMs = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - job.received)
                .count());
        done.value = Run(job.frame, done.reason, done.storeFault);
        if (!SendFrame(m_fd, done))
            ::_exit(0); // the scheduler is gone
    }

private:
    // The call's HRESULT; for a failure, `reason` says what went wrong in the
    // failing part's own words. `storeFault` when the store failed, so the call
    // was not made or its outcome rests on settings that could not be read.
    HRESULT Run(const Frame& frame, std::string& reason, bool& storeFault)
    {
        const HRESULT hr = CatchAll(
            [&] {
                if (frame.kind == FrameKind::Check)
                    return Check(frame.name, reason, storeFault);
                Result<ComPtr<IUser>> record = Record(frame.name, false);
                HRESULT hr =
                    record ? Attempt(record->get(), frame, reason, storeFault) : WARDEN_E_NORECORD;
                if (hr == WARDEN_E_RECORDGONE) {
                    record = Record(frame.name, true);
                    hr = record ? Attempt(record->get(), frame, reason, storeFault)
                                : WARDEN_E_NORECORD;
                }
                if (!record) {
                    reason = record.error().message;
                    if (record.error().kind == ErrorKind::HResult &&
                        IsStoreFault(record.error().code)) {
                        storeFault = true;
                        hr = record.error().code;
                    }
                }
                return hr;
            },
            [&](const char* what) {
                reason = what ? std::string("exception in the worker: ") + what
                              : std::string("out of memory in the worker");
                return E_UNEXPECTED;
            });
        if (FAILED(hr) && reason.empty())
            reason = com::DescribeHResult(hr);
        return hr;
    }

    // A check: the monitor's kept plug-in object given Init and Monitor with the
    // record as read in one go now. A check whose record cannot be read is not made.
    HRESULT Check(const std::string& name, std::string& reason, bool& storeFault)
    {
        HRESULT hr = S_OK;
        for (const bool reopen : {false, true}) {
            Result<CheckTargets::Target> target = m_targets.Get(name, reopen);
            Result<store::RecordData> data = target ? m_targets.Read(name, target->id)
                                                    : Result<store::RecordData>(target.error());
            if (!data) {
                const Error& error = data.error();
                if (error.kind == ErrorKind::HResult && error.code == WARDEN_E_RECORDGONE &&
                    !reopen)
                    continue; // removed, perhaps added again since
                reason = error.message;
                hr = error.kind == ErrorKind::HResult ? error.code : E_FAIL;
                if (error.kind == ErrorKind::HResult && IsStoreFault(error.code))
                    storeFault = true;
                else if (error.kind == ErrorKind::HResult && error.code == WARDEN_E_RECORDGONE)
                    hr = WARDEN_E_NORECORD;
                return FAILED(hr) ? hr : E_FAIL;
            }
            ComPtr<RecordSnapshot> snapshot =
                com::MakeObject<RecordSnapshot>(target->live, std::move(*data));
            ComPtr<WatchedRecord> watched =
                snapshot ? com::MakeObject<WatchedRecord>(ComPtr<IUser>(snapshot.get())) : nullptr;
            if (!watched)
                return E_OUTOFMEMORY;
            // Init with the record on every call, as its UserFunc does: the log path
            // follows the record.
            (void)target->object->Init(watched.get());
            hr = Call(target->object.get(), watched.get(), FrameKind::Check, reason);
            if (std::optional<std::string> fault = watched->storeFault()) {
                storeFault = true;
                reason = "the store failed while the call read its settings: " + *fault;
                return FAILED(hr) ? hr : WARDEN_E_STORE;
            }
            return hr;
        }
        return hr;
    }

    // Reads the record's whole parameter list first: a call whose settings cannot be
    // read is not made. The plug-in then gets the record watched for store failures.
    static HRESULT Attempt(IUser* record, const Frame& frame, std::string& reason, bool& storeFault)
    {
        Result<std::vector<std::pair<std::string, std::string>>> settings =
            client::Parameters(record, frame.name);
        if (!settings && settings.error().kind == ErrorKind::HResult) {
            if (settings.error().code == WARDEN_E_RECORDGONE)
                return WARDEN_E_RECORDGONE;
            if (IsStoreFault(settings.error().code)) {
                storeFault = true;
                reason = settings.error().message;
                return settings.error().code;
            }
        }
        // A notification made again goes without the alarm sound.
        ComPtr<WatchedRecord> watched = com::MakeObject<WatchedRecord>(
            ComPtr<IUser>(record), frame.kind == FrameKind::Notify ? "Monitor_Voice" : "");
        if (!watched)
            return E_OUTOFMEMORY;
        com::ClearErrorInfo();
        ComPtr<IServiceMonitor> object;
        HRESULT hr = ServingObject(watched.get(), object);
        if (FAILED(hr))
            reason = "no plug-in object serves it: " + com::TakeFailureText(hr);
        else
            hr = Call(object.get(), watched.get(), frame.kind, reason);
        if (std::optional<std::string> fault = watched->storeFault()) {
            storeFault = true;
            reason = "the store failed while the call read its settings: " + *fault;
            return FAILED(hr) ? hr : WARDEN_E_STORE;
        }
        return hr;
    }

    static HRESULT Call(IServiceMonitor* object, IUser* record, FrameKind kind, std::string& reason)
    {
        com::ClearErrorInfo();
        HRESULT hr = E_INVALIDARG;
        switch (kind) {
        case FrameKind::Check:
            hr = object->Monitor(record);
            break;
        case FrameKind::Command:
            hr = object->ExcuteCommand(record);
            break;
        case FrameKind::CommandAndNotify:
            (void)object->ExcuteCommand(record);
            com::ClearErrorInfo();
            hr = object->Notify(record);
            break;
        case FrameKind::Recovery:
            hr = object->NotifySucc(record);
            break;
        case FrameKind::Notify:
            hr = object->Notify(record);
            break;
        case FrameKind::Done:
        case FrameKind::Abandon:
        case FrameKind::Started:
            break;
        }
        if (FAILED(hr)) {
            // A bare HRESULT says little: the plug-in's log says the rest.
            com::ErrorText info = com::TakeErrorText();
            const std::string log = MonitorLogFile(record);
            const char* call = kind == FrameKind::Check      ? "the check"
                               : kind == FrameKind::Recovery ? "the recovery notification"
                                                             : "the alarm call";
            reason = !info.description.empty()
                         ? info.description
                         : std::string(call) + " failed (" + com::DescribeHResult(hr) + ")" +
                               (log.empty() ? "" : "; see " + log);
        }
        return hr;
    }

    // The live record `name`, opened once and kept; `reopen` after it was removed
    // (a record of the same name may have been added since).
    Result<ComPtr<IUser>> Record(const std::string& name, bool reopen)
    {
        std::lock_guard lock(m_recordsMutex);
        if (!m_store) {
            Result<ComPtr<IUserStore>> store = OpenUserStore();
            if (!store)
                return store.error();
            m_store = std::move(*store);
        }
        ComPtr<IUser>& record = m_records[name];
        if (!record || reopen) {
            Result<ComPtr<IUser>> opened = OpenRecord(m_store.get(), name);
            if (!opened) {
                record = nullptr;
                return opened.error();
            }
            record = std::move(*opened);
        }
        return record;
    }

    const int m_fd;
    const int m_threads;
    ServiceLog* const m_log;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    std::list<Thread> m_pool;
    int m_busy = 0; // pool threads running a check
    CheckTargets m_targets;
    std::mutex m_recordsMutex;
    ComPtr<IUserStore> m_store;
    std::map<std::string, ComPtr<IUser>> m_records;
};

} // namespace

std::chrono::seconds CommandTimeout(ServiceLog* log)
{
    const std::optional<std::string> text = ReadConfig("CommandTimeout");
    const std::optional<long long> seconds = PositiveNumber(text);
    if (text && !seconds && log)
        log->Write("the configuration's CommandTimeout \"" + *text +
                   "\" is no number of seconds: " + std::to_string(kCommandTimeout.count()) +
                   " s are used");
    return std::chrono::seconds(seconds.value_or(kCommandTimeout.count()));
}

void RunWorker(int fd, int threads)
{
    // Owned for the life of the process, which ends with _exit.
    auto* log = new ServiceLog(false);
    auto* worker = new Worker(fd, threads, log);
    // COM for the life of the process, which ends with _exit.
    (void)CoInitialize(nullptr);
    log->Configure();
    os::SetDetachedLimitHandler([log](const std::string& monitor, pid_t pid,
                                      std::chrono::milliseconds limit) {
        log->Write("the command of " + monitor + " (pid " + std::to_string(pid) +
                   ") ran past its time-out of " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                   " s: ended with its process group");
    });
    worker->Start();
    for (;;) {
        int wait = -1;
        if (std::optional<Clock::time_point> nudge = worker->NextNudge()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*nudge - Clock::now()).count();
            wait = static_cast<int>(std::max<long long>(0, left));
        }
        pollfd socket{fd, POLLIN, 0};
        const int ready = ::poll(&socket, 1, wait);
        if (ready > 0) {
            Result<std::optional<Frame>> frame = ReceiveFrame(fd, false);
            if (!frame) {
                // The scheduler closed its end, or is gone: the commands still
                // running go with this process.
                os::EndDetachedChildren();
                ::_exit(0);
            }
            if (*frame)
                worker->Post(std::move(**frame));
        }
        // Also while frames keep coming: a busy socket holds back no wake.
        worker->Nudge();
    }
}

} // namespace ospreon::daemon
