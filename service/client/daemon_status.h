#pragma once
// The daemon as the front ends see it, through the service's IServiceStatus: whether
// it runs, its heartbeat and counters, what it keeps of each monitor's checks, and
// the counter of changes to the monitors and their settings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "interfaces/service_status.h"
#include "platform/base/result.h"
#include "platform/com/com_ptr.h"

namespace ospreon::client {

struct DaemonStatus
{
    bool running = false;
    std::optional<long long> heartbeatAge; // seconds since its last heartbeat
    // "checks", "late", "timeouts", "workers_replaced"; empty when not running
    std::map<std::string, long long> counters;
    // The store fault the running daemon meets now, in the store's words; empty
    // when none.
    std::string storeFault;
};

// What the daemon keeps of a monitor's checks.
struct MonitorCheck
{
    std::int64_t lastCheckMs = 0; // end of its last check, ms since the epoch; 0: never
    std::int64_t failures = 0;    // consecutive failed checks
    bool alarm = false;
    std::string reason; // why its last check failed; empty after a success
};

// The service's status object (an IServiceStatus of its own for one picture).
Result<com::ComPtr<IServiceStatus>> OpenStatus();

Result<DaemonStatus> ReadDaemonStatus(IServiceStatus* status);

// What the daemon keeps of the monitor `name`; nullopt when nothing.
Result<std::optional<MonitorCheck>> ReadMonitorCheck(IServiceStatus* status,
                                                     const std::string& name);

// The change counter (IServiceStatus::ChangeCount).
Result<std::int64_t> ChangeCount(IServiceStatus* status);

} // namespace ospreon::client
