#pragma once
// Whether the monitor service daemon runs for a data folder. The daemon holds an
// exclusive flock on run/wardenhost.lock for its whole life and replaces
// run/wardenhost.heartbeat every few seconds; a reader asks for a shared lock
// without waiting (refused: the daemon holds it) and takes the heartbeat's age.

#include <filesystem>
#include <optional>

namespace ospreon::state {

inline constexpr char kLockFile[] = "wardenhost.lock";
inline constexpr char kHeartbeatFile[] = "wardenhost.heartbeat";

struct DaemonState
{
    bool running = false;
    std::optional<long long> heartbeatAge; // seconds since the last heartbeat
};

// Reads the lock and, while it is held, the heartbeat's age in `runFolder`.
DaemonState ReadDaemonState(const std::filesystem::path& runFolder);

// The run folder of the current data folder: $OSPREON_HOME/run (not created).
std::filesystem::path RunFolder();

} // namespace ospreon::state
