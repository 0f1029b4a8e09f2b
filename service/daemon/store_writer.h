#pragma once
// The scheduler's writes to the store, on a thread of their own: "Monitor_Result"
// and the monitors' states are queued here and written by this thread, which tries
// again while the store is locked by another process, so the scheduler's thread
// never waits on the store. Only the newest result and state of each monitor are
// kept: a write that waited carries the latest word.
//
// States handed on ahead of an alarm call carry a barrier number; the thread
// reports the highest barrier that is over, committed or failed for another
// reason than a lock (the disk full, a damaged store), through Take(), and makes
// fd() readable whenever there is something to take. A failure that lasts is
// reported once as a fault, and once more when the store takes writes again.
// Writes without a barrier are gathered for a moment (tens of milliseconds) first,
// so that a busy second costs a few commits, not one per check.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/result.h"
#include "platform/os/unique_fd.h"
#include "service/store/monitor_state.h"

namespace ospreon::daemon {

// Where the writer writes; the daemon's store, or a test's double.
inline constexpr std::chrono::milliseconds kWriterIdle{5000};

class StoreSink
{
public:
    virtual ~StoreSink() = default;
    [[nodiscard]] virtual Result<void>
    WriteStates(const std::vector<std::pair<std::string, store::MonitorState>>& states) = 0;
    [[nodiscard]] virtual Result<void> WriteResult(const std::string& name,
                                                   const std::string& text) = 0;
    // Writes `results` in turn up to the first failure, naming in `written` those
    // that are written.
    [[nodiscard]] virtual Result<void>
    WriteResults(const std::map<std::string, std::string>& results,
                 std::vector<std::string>& written);
    // Whether `error` means another connection holds the store's lock.
    virtual bool IsBusy(const Error& error) const = 0;
    // Called every kWriterIdle while there is nothing to write.
    virtual void Idle() {}
};

class StoreWriter
{
public:
    explicit StoreWriter(std::unique_ptr<StoreSink> sink);
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    void PutResult(const std::string& name, const std::string& text);
    // Queues `states`; with a barrier, Take() reports it once they are over.
    void PutStates(const std::vector<std::pair<std::string, store::MonitorState>>& states,
                   std::uint64_t barrier = 0);

    struct Report
    {
        std::uint64_t over = 0;           // the highest barrier that is over; 0: none new
        std::vector<std::string> lines;   // for the log
        std::optional<std::string> fault; // a fault that began
        bool mended = false;              // the fault ended
    };
    // Readable while a report waits.
    int fd() const { return m_event.get(); }
    Report Take();

    // What the store did not take by the end.
    struct Unwritten
    {
        std::vector<std::string> named; // "the state of X", "the result of Y (Error)"
        std::vector<std::pair<std::string, store::MonitorState>> states;
    };
    // Takes no more and writes what is queued, for at most `bound`.
    Unwritten Finish(std::chrono::milliseconds bound);

private:
    void Serve();
    void Signal();

    std::unique_ptr<StoreSink> m_sink;
    os::UniqueFd m_event;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::map<std::string, store::MonitorState> m_states;
    std::map<std::string, std::string> m_results;
    std::uint64_t m_barrier = 0; // the highest barrier queued
    Report m_report;
    std::optional<std::string> m_fault; // the fault that lasts
    bool m_stopping = false;
    bool m_gathering = false; // the thread waits for more before it writes
    std::chrono::steady_clock::time_point m_finishBy{};
    std::thread m_thread;
};

} // namespace ospreon::daemon
