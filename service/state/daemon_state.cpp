/*
 * Reports whether the daemon runs by probing its lock file and, only in that case, the age of its
 * heartbeat file. A daemon that is not running therefore reports no age, even when an old
 * heartbeat file remains.
 */
#include "service/state/daemon_state.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/os/paths.h"
#include "platform/os/unique_fd.h"

namespace ospreon::state {

namespace {

bool LockHeld(const std::filesystem::path& lockFile)
{
    os::UniqueFd file(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return false;
    // A shared lock is granted only when nobody holds the exclusive one, so success means the
    // daemon is not running. Any error other than EWOULDBLOCK also counts as not running.
    if (::flock(file.get(), LOCK_SH | LOCK_NB) == 0)
        return false; // released when the file closes
    return errno == EWOULDBLOCK;
}

std::optional<long long> SecondsSinceModified(const std::filesystem::path& file)
{
    struct stat info
    {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long age = static_cast<long long>(now.tv_sec) - info.st_mtim.tv_sec;
    // A modification time later than now reads as age 0.
    return age < 0 ? 0 : age;
}

} // namespace

DaemonState ReadDaemonState(const std::filesystem::path& runFolder)
{
    DaemonState state;
    state.running = LockHeld(runFolder / kLockFile);
    if (state.running)
        state.heartbeatAge = SecondsSinceModified(runFolder / kHeartbeatFile);
    return state;
}

std::filesystem::path RunFolder()
{
    return os::Home() / "run";
}

} // namespace ospreon::state
