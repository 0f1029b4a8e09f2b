/*
 * Keeps one daemon per run folder through a flock held by the descriptor inside InstanceLock, and
 * writes the heartbeat file. Heartbeat remembers the counters it last wrote and the current fault
 * text. Beat either touches the file or rewrites it whole, and Fault makes the next Beat rewrite
 * it.
 */
#include "service/daemon/instance.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/file_io.h"
#include "service/state/daemon_state.h"

namespace ospreon::daemon {

Result<InstanceLock> InstanceLock::Acquire(const std::filesystem::path& runFolder)
{
    const std::filesystem::path file = runFolder / state::kLockFile;
    // O_CREAT makes the file on the first run; later runs open the same file. The lock lasts as
    // long as this descriptor stays open inside the InstanceLock.
    os::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return Error::Errno(errno, "cannot open " + file.string() + ": " + std::strerror(errno));
    // With LOCK_NB, a lock that is held fails at once with EWOULDBLOCK instead of waiting.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return Error::Errno(error, "wardenhost is already running for " +
                                           runFolder.parent_path().string());
        return Error::Errno(error, "cannot lock " + file.string() + ": " + std::strerror(error));
    }
    return InstanceLock(std::move(fd));
}

void InstanceLock::RecordPid() const
{
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Truncating first keeps a shorter pid from leaving digits of an older, longer one. pwrite
    // writes at offset 0 whatever the file position, and a failed write is ignored.
    if (::ftruncate(m_fd.get(), 0) == 0)
        (void)!::pwrite(m_fd.get(), pid.data(), pid.size(), 0);
}

Heartbeat::Heartbeat(const std::filesystem::path& runFolder)
    : m_file(runFolder / state::kHeartbeatFile)
{}

void Heartbeat::Fault(const std::string& text)
{
    std::string line = text;
    // Line breaks become spaces so the fault stays on the one "store_fault" line that readers
    // parse line by line.
    for (char& c : line)
        c = c == '\n' || c == '\r' ? ' ' : c;
    if (line == m_fault)
        return;
    m_fault = std::move(line);
    m_written.reset(); // the next beat rewrites the file
}

void Heartbeat::Beat(const Counters& counters)
{
    // Only touches the file when these exact counters were written last. If the touch fails, for
    // instance because the file is gone, Beat falls through to a full rewrite. A failed rewrite
    // resets m_written, so the next beat tries again.
    if (m_written == counters && ::utimensat(AT_FDCWD, m_file.c_str(), nullptr, 0) == 0)
        return;
    // Counters of 10, 1, 0 and 2 with no fault give the lines "checks 10", "late 1", "timeouts 0"
    // and "workers_replaced 2" after the pid line.
    const std::string text = "pid " + std::to_string(::getpid()) + "\nchecks " +
                             std::to_string(counters.checks) + "\nlate " +
                             std::to_string(counters.late) + "\ntimeouts " +
                             std::to_string(counters.timeouts) + "\nworkers_replaced " +
                             std::to_string(counters.workersReplaced) + "\n" +
                             (m_fault.empty() ? "" : "store_fault " + m_fault + "\n");
    // Rewritten often and meaningless after a crash: no disk flush.
    if (os::ReplaceFileAtomically(m_file, text, 0600, os::Durability::Volatile))
        m_written = counters;
    else
        m_written.reset();
}

} // namespace ospreon::daemon
