#pragma once
// The service manager's notification protocol: a datagram of "KEY=VALUE" lines to
// the socket named by NOTIFY_SOCKET ("READY=1", "STOPPING=1", "WATCHDOG=1").
// Without NOTIFY_SOCKET (not started by systemd, or a unit that asks for nothing)
// sending does nothing.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace ospreon::os {

class ServiceNotifier
{
public:
    // Takes NOTIFY_SOCKET and the watchdog settings (WATCHDOG_USEC, for this process
    // when WATCHDOG_PID names it) out of the environment, so that no child process
    // speaks for this one.
    static ServiceNotifier FromEnvironment();

    bool enabled() const { return !m_socket.empty(); }
    // How often the manager expects a "WATCHDOG=1"; nullopt when it expects none.
    std::optional<std::chrono::microseconds> watchdog() const { return m_watchdog; }

    // Sends `state`; fails with errno and the socket's name.
    [[nodiscard]] Result<void> Send(std::string_view state) const;

private:
    std::string m_socket;
    std::optional<std::chrono::microseconds> m_watchdog;
};

} // namespace ospreon::os
