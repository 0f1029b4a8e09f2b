#include "platform/os/detached_children.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/os/unique_fd.h"

namespace ospreon::os {

namespace {

std::mutex g_mutex;
std::set<pid_t> g_running; // handed over and not yet collected: their ids are still theirs
std::function<void(const std::string&, pid_t, std::chrono::milliseconds)> g_handler;
std::atomic<long long> g_limitMs{0}; // 0: none
thread_local const std::string* t_label = nullptr;

// Waits until `pid` has ended or `limit` has passed; true when it ended.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit)
{
    // glibc's wrapper lacks C linkage in some releases: the system call itself.
    UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!fd)
        return true; // no way to wait with a limit: the child runs unbounded
    pollfd ready{fd.get(), POLLIN, 0};
    int rc;
    do
        rc = ::poll(&ready, 1, static_cast<int>(limit.count()));
    while (rc < 0 && errno == EINTR);
    return rc != 0;
}

void Collect(pid_t pid, const std::string& label, std::chrono::milliseconds limit)
{
    if (limit.count() > 0 && !EndsWithin(pid, limit)) {
        std::function<void(const std::string&, pid_t, std::chrono::milliseconds)> handler;
        {
            // Not yet collected, so the group id is still this child's.
            std::lock_guard lock(g_mutex);
            ::kill(-pid, SIGKILL);
            handler = g_handler;
        }
        if (handler)
            handler(label, pid, limit);
    }
    // Seen to end, then forgotten, then collected: until it is collected no other
    // process can have its id, so EndDetachedChildren never signals a stranger.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    {
        std::lock_guard lock(g_mutex);
        g_running.erase(pid);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void HandToReaper(pid_t pid)
{
    const std::string label = t_label ? *t_label : std::string();
    const std::chrono::milliseconds limit(g_limitMs.load());
    try {
        {
            std::lock_guard lock(g_mutex);
            g_running.insert(pid);
        }
        std::thread([pid, label, limit] { Collect(pid, label, limit); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until this process ends,
        // which is better than blocking the caller until it finishes.
    }
}

void SetDetachedLimit(std::optional<std::chrono::milliseconds> limit)
{
    g_limitMs = limit ? std::max<long long>(1, limit->count()) : 0;
}

void SetDetachedLimitHandler(
    std::function<void(const std::string& label, pid_t pid, std::chrono::milliseconds limit)>
        handler)
{
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

void EndDetachedChildren() noexcept
{
    std::lock_guard lock(g_mutex);
    for (pid_t pid : g_running)
        ::kill(-pid, SIGKILL);
}

DetachedLabel::DetachedLabel(std::string label) : m_label(std::move(label)), m_previous(t_label)
{
    t_label = &m_label;
}

DetachedLabel::~DetachedLabel()
{
    t_label = m_previous;
}

} // namespace ospreon::os
