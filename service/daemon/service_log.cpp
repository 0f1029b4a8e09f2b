/*
 * Writes one stamped line per event. Configure or ConfigureDefault sets a path pattern under
 * m_mutex. Write stamps the local time, echoes the line to standard error when asked, then expands
 * the pattern for that moment and appends to the resulting file. The named lock spans the open and
 * write, so other processes taking it do not interleave their lines.
 */
#include "service/daemon/service_log.h"

#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "platform/os/clock.h"
#include "platform/os/named_lock.h"
#include "platform/os/paths.h"
#include "platform/os/unique_fd.h"
#include "service/daemon/service_records.h"

namespace ospreon::daemon {

void ServiceLog::Configure()
{
    std::optional<std::string> path = ReadConfig("LogFile");
    if (!path || path->empty())
        path = (os::HomeFolder("log") / "Wardenhost%d%m%y.log").string();
    std::lock_guard lock(m_mutex);
    m_path = std::move(*path);
}

void ServiceLog::ConfigureDefault()
{
    std::lock_guard lock(m_mutex);
    m_path = (os::HomeFolder("log") / "Wardenhost%d%m%y.log").string();
}

void ServiceLog::Write(const std::string& message)
{
    const std::tm now = os::LocalNow();
    char stamp[64];
    // std::tm counts years from 1900 and months from 0, hence the offsets.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    const std::string line = stamp + message + "\n";
    std::lock_guard lock(m_mutex);
    if (m_echo)
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    const std::string file = os::ExpandTimePatterns(m_path, now);
    // An empty expansion skips the file, though the echo has already been made.
    if (file.empty())
        return;
    auto named = os::NamedLock::Acquire("LogFileMetux", std::chrono::milliseconds(200));
    os::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (fd.get() >= 0)
        (void)!::write(fd.get(), line.data(), line.size());
}

} // namespace ospreon::daemon
