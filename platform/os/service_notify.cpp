/*
 * Sends state strings to the service manager's notification socket named by NOTIFY_SOCKET, and
 * reads the watchdog interval. FromEnvironment captures the variables once and removes them, so
 * started children do not inherit them. Send opens a fresh datagram socket for each message, and
 * when no socket was given it does nothing and succeeds.
 */
#include "platform/os/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/os/unique_fd.h"

namespace ospreon::os {

namespace {

// Accepts only a positive decimal integer that fills the whole string. Null, empty, trailing text,
// zero or a negative value give nothing, so "30000000" is accepted and "30s" is not.
std::optional<long long> Number(const char* text)
{
    if (!text)
        return std::nullopt;
    long long value = 0;
    const char* end = text + std::strlen(text);
    auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at != end || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

ServiceNotifier ServiceNotifier::FromEnvironment()
{
    ServiceNotifier notifier;
    if (const char* socket = std::getenv("NOTIFY_SOCKET"))
        notifier.m_socket = socket;
    const std::optional<long long> usec = Number(std::getenv("WATCHDOG_USEC"));
    const std::optional<long long> pid = Number(std::getenv("WATCHDOG_PID"));
    // The watchdog applies when WATCHDOG_PID is absent or names this process; a pid meant for
    // another process leaves m_watchdog unset.
    if (usec && (!pid || *pid == ::getpid()))
        notifier.m_watchdog = std::chrono::microseconds(*usec);
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
        ::unsetenv(name);
    return notifier;
}

Result<void> ServiceNotifier::Send(std::string_view state) const
{
    if (m_socket.empty())
        return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // "@name" is a socket in the abstract namespace: a leading zero byte.
    if (m_socket.size() >= sizeof address.sun_path || (m_socket[0] != '/' && m_socket[0] != '@'))
        return Error::Errno(EINVAL, "cannot notify the service manager: bad NOTIFY_SOCKET \"" +
                                        m_socket + "\"");
    // No terminating zero is copied, and length counts exactly the name's bytes, which an abstract
    // name needs because every byte after its leading zero is significant: "@x" becomes sun_path
    // "\0x" with length offset plus 2.
    std::memcpy(address.sun_path, m_socket.data(), m_socket.size());
    if (m_socket[0] == '@')
        address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + m_socket.size());
    UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd || ::sendto(fd.get(), state.data(), state.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address), length) < 0)
        return Error::Errno(errno, "cannot notify the service manager at " + m_socket + ": " +
                                       std::strerror(errno));
    return {};
}

} // namespace ospreon::os
