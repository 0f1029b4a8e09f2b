#include "service/daemon/worker.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "interfaces/service_errors.h"
#include "interfaces/user_values.h"
#include "platform/base/guard.h"
#include "platform/com/activation.h"
#include "platform/com/com_scope.h"
#include "platform/com/error_info.h"
#include "platform/os/detached_children.h"
#include "platform/os/unique_fd.h"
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

// How long a check may wait, queued or in the socket without a reader, before
// another thread is woken for it.
constexpr std::chrono::milliseconds kPatience{2};

struct Job
{
    Frame frame;
    Clock::time_point received;
};

// The check threads: a bounded pool whose threads take turns reading the socket.
// The reader takes what the socket holds, runs the first check itself and queues
// the rest, so the checks of one turn of the scheduler, mostly quick, cost no
// hand-over between threads. While checks wait (queued, or in the socket with no
// reader) longer than kPatience, the watch (the process's main thread, on a timer)
// wakes another thread every kPatience; when no thread is idle it reads itself, so
// an Abandon is always taken at once. A thread whose call the scheduler abandoned
// (past its time-out) is replaced at once and ends when its call returns, so hung
// calls never starve the others. Alarm calls get a thread each, apart from the pool.
class Worker
{
public:
    Worker(int fd, int threads, ServiceLog* log)
        : m_fd(fd), m_threads(threads), m_log(log),
          m_watch(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC))
    {}

    void Start()
    {
        if (!m_watch) {
            m_log->Write(std::string("a check worker cannot make its timer: ") +
                         std::strerror(errno));
            ::_exit(1);
        }
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < m_threads; ++i)
            AddThread();
    }

    // The main thread: the watch.
    [[noreturn]] void Watch()
    {
        for (;;) {
            bool reads = false;
            {
                std::lock_guard lock(m_mutex);
                reads = m_watchReads;
            }
            pollfd waits[2] = {{m_watch.get(), POLLIN, 0}, {reads ? m_fd : -1, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0)
                continue; // EINTR
            if (waits[0].revents & POLLIN) {
                std::uint64_t expired = 0;
                (void)!::read(m_watch.get(), &expired, sizeof expired);
                Look();
            }
            if (reads && waits[1].revents != 0) {
                Frame check;
                for (Got got; (got = Receive(false, check)) != Got::Nothing;) {
                    if (got == Got::Check)
                        Queue(std::move(check));
                }
                Look();
            }
        }
    }

private:
    struct Thread
    {
        std::uint32_t ticket = 0; // the call it runs; 0 while idle
        bool abandoned = false;
    };

    enum class Got
    {
        Nothing, // none waiting
        Dealt,   // an Abandon or an alarm call, dealt with
        Check,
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

    void Queue(Frame check)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(Job{std::move(check), Clock::now()});
    }

    // The next frame from the scheduler, waiting for one when `wait`. An Abandon or
    // an alarm call is dealt with here; a check is handed back in `check`. Ends the
    // process once the scheduler closed its end or is gone: the commands still
    // running go with it.
    Got Receive(bool wait, Frame& check)
    {
        Result<std::optional<Frame>> received = ReceiveFrame(m_fd, wait);
        if (!received) {
            os::EndDetachedChildren();
            ::_exit(0);
        }
        if (!*received)
            return Got::Nothing;
        Frame& frame = **received;
        if (frame.kind == FrameKind::Abandon) {
            Abandon(frame.ticket);
            return Got::Dealt;
        }
        if (frame.kind != FrameKind::Check) {
            std::thread([this, job = Job{std::move(frame), Clock::now()}] {
                const com::ComScope com;
                // The commands it starts run under the configured time-out, named
                // by the monitor when they pass it.
                os::SetDetachedLimit(CommandTimeout(m_log));
                os::DetachedLabel label(job.frame.name);
                Answer(job);
            }).detach();
            return Got::Dealt;
        }
        check = std::move(frame);
        return Got::Check;
    }

    // Sets the watch's timer to `after` from now; zero stops it.
    void SetWatch(Clock::duration after)
    {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(after).count();
        itimerspec when{};
        when.it_value.tv_sec = ns / 1'000'000'000;
        when.it_value.tv_nsec = ns % 1'000'000'000;
        (void)::timerfd_settime(m_watch.get(), 0, &when, nullptr);
    }

    // The watch's look: while something waits longer than kPatience, another
    // thread is woken (or the watch reads, when none is idle), and the watch comes
    // back after kPatience as long as something waits or it reads. It hands the
    // reading back to a pool thread once one is idle with nothing queued: only one
    // of them reads at a time, so no check is taken by a reader that cannot run it.
    void Look()
    {
        std::lock_guard lock(m_mutex);
        if (m_watchReads) {
            if (m_idle > 0 && m_jobs.empty()) {
                m_watchReads = false;
                m_readerless = Clock::now();
                m_ready.notify_one();
            }
            // Every thread was busy: the queued checks have waited long enough.
            for (std::size_t i = 0; i < std::min<std::size_t>(m_idle, m_jobs.size()); ++i)
                m_ready.notify_one();
            SetWatch(kPatience);
            return;
        }
        std::optional<Clock::time_point> since;
        if (!m_reader)
            since = m_readerless;
        if (!m_jobs.empty() && (!since || m_jobs.front().received < *since))
            since = m_jobs.front().received;
        if (!since)
            return;
        const Clock::time_point now = Clock::now();
        if (now - *since < kPatience) {
            SetWatch(*since + kPatience - now);
            return;
        }
        // Checks that waited get a thread each, as far as threads are idle.
        const std::size_t waiting = m_jobs.size() + (m_reader ? 0 : 1);
        for (std::size_t i = 0; i < std::min<std::size_t>(m_idle, waiting); ++i)
            m_ready.notify_one();
        if (m_idle == 0 && !m_reader)
            m_watchReads = true;
        SetWatch(kPatience);
    }

    void Serve(std::list<Thread>::iterator self)
    {
        const com::ComScope com;
        for (;;) {
            std::optional<Job> job;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_ready.wait(lock, [&] { return !m_jobs.empty() || (!m_reader && !m_watchReads); });
                --m_idle;
                if (!m_reader && !m_watchReads) {
                    m_reader = true; // what the socket holds is queued behind the rest
                } else {
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                    self->ticket = job->frame.ticket;
                }
            }
            if (!job)
                job = Read(self);
            Frame started;
            started.kind = FrameKind::Started;
            started.ticket = job->frame.ticket;
            if (!SendFrame(m_fd, started))
                ::_exit(0); // the scheduler is gone
            Answer(*job);
            std::lock_guard lock(m_mutex);
            self->ticket = 0;
            if (self->abandoned) {
                m_pool.erase(self); // its replacement took its place
                return;
            }
        }
    }

    // As the reader: queues what the socket holds, waiting for a check when nothing
    // is queued, takes the first check and gives the reading up for its run; the
    // watch comes after kPatience. The socket is emptied whenever a thread is free,
    // so the scheduler's writes never wait on a busy worker.
    Job Read(std::list<Thread>::iterator self)
    {
        SetWatch(Clock::duration::zero());
        Frame check;
        for (Got got; (got = Receive(false, check)) != Got::Nothing;) {
            if (got == Got::Check)
                Queue(std::move(check));
        }
        std::optional<Job> job;
        {
            std::lock_guard lock(m_mutex);
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        if (!job) {
            while (Receive(true, check) != Got::Check) {
            }
            job = Job{std::move(check), Clock::now()};
            for (Got got; (got = Receive(false, check)) != Got::Nothing;) {
                if (got == Got::Check)
                    Queue(std::move(check));
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_reader = false;
            m_readerless = Clock::now();
            self->ticket = job->frame.ticket;
        }
        SetWatch(kPatience);
        return std::move(*job);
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
    std::deque<Job> m_jobs; // checks the watch read while every thread was busy
    std::list<Thread> m_pool;
    int m_idle = 0;                 // pool threads waiting for a check or for the reading
    bool m_reader = false;          // a pool thread reads the socket
    bool m_watchReads = false;      // the watch reads it, every thread being busy
    Clock::time_point m_readerless; // when the last reader gave the reading up
    const os::UniqueFd m_watch;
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
    worker->Watch();
}

} // namespace ospreon::daemon
