#include "service/daemon/store_writer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace ospreon::daemon {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Waits between tries while the store is locked, and after any other failure.
constexpr milliseconds kBusyFirst{50};
constexpr milliseconds kBusyMost{1000};
constexpr milliseconds kFailedWait{1000};
// A lock that lasts this long is a fault worth saying; a shorter one is the
// ordinary traffic of the other processes.
constexpr milliseconds kBusyFault{2000};
// Results and states without an alarm call waiting for them are gathered this long
// before they are written, so that the checks of a busy second cost a few commits
// and a few wakes of this thread, not one each; well within the second in which a
// result is to be seen.
constexpr milliseconds kGather{50};

} // namespace

Result<void> StoreSink::WriteResults(const std::map<std::string, std::string>& results,
                                     std::vector<std::string>& written)
{
    for (const auto& [name, text] : results) {
        if (Result<void> put = WriteResult(name, text); !put)
            return put;
        written.push_back(name);
    }
    return {};
}

StoreWriter::StoreWriter(std::unique_ptr<StoreSink> sink)
    : m_sink(std::move(sink)), m_event(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    m_thread = std::thread([this] { Serve(); });
}

StoreWriter::~StoreWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_finishBy = Clock::now();
    }
    m_work.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StoreWriter::PutResult(const std::string& name, const std::string& text)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_results[name] = text;
        if (m_gathering)
            return; // taken with the rest once the gathering is over
    }
    m_work.notify_one();
}

void StoreWriter::PutStates(const std::vector<std::pair<std::string, store::MonitorState>>& states,
                            std::uint64_t barrier)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        for (const auto& [name, state] : states)
            m_states[name] = state;
        m_barrier = std::max(m_barrier, barrier);
        if (m_gathering && barrier == 0)
            return; // taken with the rest once the gathering is over
    }
    m_work.notify_one();
}

StoreWriter::Report StoreWriter::Take()
{
    std::uint64_t count = 0;
    (void)!::read(m_event.get(), &count, sizeof count);
    std::lock_guard lock(m_mutex);
    return std::exchange(m_report, Report{});
}

void StoreWriter::Signal()
{
    const std::uint64_t one = 1;
    (void)!::write(m_event.get(), &one, sizeof one);
}

void StoreWriter::Serve()
{
    milliseconds wait{0};
    std::optional<Clock::time_point> busySince;
    std::uint64_t over = 0; // the highest barrier reported over
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto queued = [&] { return !m_states.empty() || !m_results.empty(); };
        if (wait.count() > 0)
            m_work.wait_for(lock, wait, [&] { return m_stopping && !queued(); });
        else if (!m_work.wait_for(lock, kWriterIdle, [&] { return m_stopping || queued(); })) {
            lock.unlock();
            m_sink->Idle();
            lock.lock();
            continue;
        }
        if (!queued()) {
            if (m_stopping)
                return;
            wait = milliseconds(0);
            continue;
        }
        if (m_stopping && Clock::now() >= m_finishBy)
            return;
        if (wait.count() == 0 && !m_stopping && m_barrier <= over) {
            m_gathering = true;
            m_work.wait_for(lock, kGather, [&] { return m_stopping || m_barrier > over; });
            m_gathering = false;
            if (m_stopping && Clock::now() >= m_finishBy)
                return;
        }
        const std::vector<std::pair<std::string, store::MonitorState>> states(m_states.begin(),
                                                                              m_states.end());
        const std::map<std::string, std::string> results = m_results;
        const std::uint64_t barrier = m_barrier;
        lock.unlock();

        std::optional<Error> failed;
        bool statesWritten = states.empty();
        if (!states.empty()) {
            Result<void> written = m_sink->WriteStates(states);
            statesWritten = written.ok();
            if (!written)
                failed = written.error();
        }
        std::vector<std::string> resultsWritten;
        if (!failed && !results.empty()) {
            if (Result<void> written = m_sink->WriteResults(results, resultsWritten); !written)
                failed = written.error();
        }

        lock.lock();
        // What came in meanwhile is newer: it stays queued.
        if (statesWritten) {
            for (const auto& [name, state] : states) {
                if (auto found = m_states.find(name);
                    found != m_states.end() && found->second == state)
                    m_states.erase(found);
            }
        }
        for (const std::string& name : resultsWritten) {
            if (auto found = m_results.find(name);
                found != m_results.end() && found->second == results.at(name))
                m_results.erase(found);
        }
        if (!failed) {
            busySince.reset();
            wait = milliseconds(0);
            if (barrier > over && statesWritten)
                m_report.over = over = barrier;
            if (m_fault) {
                m_fault.reset();
                m_report.fault.reset();
                m_report.mended = true;
            }
        } else {
            const bool busy = m_sink->IsBusy(*failed);
            const auto now = Clock::now();
            if (busy) {
                if (!busySince)
                    busySince = now;
                wait = std::clamp(2 * wait, kBusyFirst, kBusyMost);
            } else {
                busySince.reset();
                wait = kFailedWait;
                // Not a lock that ends by itself: the alarm calls waiting for this
                // commit go now, and the states are written once the store lets them.
                if (barrier > over && !statesWritten) {
                    m_report.over = over = barrier;
                    m_report.lines.push_back("cannot store the monitors' state ahead of their "
                                             "alarm calls, which go out all the same: " +
                                             failed->message);
                }
            }
            const bool lasting = !busy || now - *busySince >= kBusyFault;
            if (lasting && m_fault != failed->message) {
                m_fault = failed->message;
                m_report.fault = failed->message;
                m_report.mended = false;
            }
        }
        if (m_report.over != 0 || !m_report.lines.empty() || m_report.fault || m_report.mended)
            Signal();
    }
}

StoreWriter::Unwritten StoreWriter::Finish(milliseconds bound)
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_finishBy = Clock::now() + bound;
    }
    m_work.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    Unwritten lost;
    for (const auto& [name, state] : m_states) {
        lost.named.push_back("the state of " + name);
        lost.states.emplace_back(name, state);
    }
    for (const auto& [name, text] : m_results)
        lost.named.push_back("the result of " + name + " (" + text + ")");
    return lost;
}

} // namespace ospreon::daemon
