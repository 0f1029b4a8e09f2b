#pragma once
// One daemon per OSPREON_HOME: an exclusive flock on run/wardenhost.lock held for
// the daemon's whole life (close-on-exec, so no worker inherits it), and
// run/wardenhost.heartbeat, renewed every few seconds with the counters, which
// `wardenctl status` and the benchmark read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/os/unique_fd.h"

namespace ospreon::daemon {

// Counted since the daemon started.
struct Counters
{
    std::uint64_t checks = 0;   // checks concluded (ok, failed, timed out, lost)
    std::uint64_t late = 0;     // checks started more than 100 ms after their time
    std::uint64_t timeouts = 0; // checks that ran past their time-out
    std::uint64_t workersReplaced = 0;

    bool operator==(const Counters&) const = default;
};

class InstanceLock
{
public:
    // Fails with EWOULDBLOCK when another daemon holds the lock.
    static Result<InstanceLock> Acquire(const std::filesystem::path& runFolder);
    // Writes the calling process's id into the lock file (after a detach).
    void RecordPid() const;

private:
    explicit InstanceLock(os::UniqueFd fd) : m_fd(std::move(fd)) {}
    os::UniqueFd m_fd;
};

// The heartbeat file: "pid N", one "name N" line per counter and, while the daemon
// meets a store fault, "store_fault TEXT" last. Its age (the file's
// modification time) tells readers the daemon is alive.
class Heartbeat
{
public:
    explicit Heartbeat(const std::filesystem::path& runFolder);

    // Replaces the file when the counters changed since the last beat; else only
    // renews its time, which an idle daemon does far more cheaply than a rewrite.
    void Beat(const Counters& counters);
    // The store fault the daemon meets now, shown by the next beat as a last line
    // "store_fault TEXT"; empty when there is none.
    void Fault(const std::string& text);

private:
    std::filesystem::path m_file;
    std::optional<Counters> m_written;
    std::string m_fault;
};

} // namespace ospreon::daemon
