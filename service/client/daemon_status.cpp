/*
 * Reads the daemon's state, one monitor's last checks and the change counter from an
 * IServiceStatus into plain values, turning each failed call into an Error that carries the
 * service's reason. When the daemon is not running, only the running flag is filled in; the
 * heartbeat, counters and store fault are read only once that flag says it runs.
 */
#include "service/client/daemon_status.h"

#include "interfaces/guids.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "service/client/service_client.h"

namespace ospreon::client {

namespace {

constexpr const char* kCounters[] = {"checks", "late", "timeouts", "workers_replaced"};

Error StatusFailed(const std::string& what, HRESULT hr)
{
    std::string why = FailureReason(hr);
    return Error::HResult(hr, what + ": " + why);
}

} // namespace

Result<com::ComPtr<IServiceStatus>> OpenStatus()
{
    return Create<IServiceStatus>(CLSID_ServiceStatus, "the service status");
}

Result<DaemonStatus> ReadDaemonStatus(IServiceStatus* status)
{
    DaemonStatus daemon;
    VARIANT_BOOL running = VARIANT_FALSE;
    if (HRESULT hr = status->get_DaemonRunning(&running); FAILED(hr))
        return StatusFailed("cannot tell whether the daemon runs", hr);
    daemon.running = running != VARIANT_FALSE;
    if (!daemon.running)
        return daemon;
    LONG age = -1;
    if (HRESULT hr = status->get_HeartbeatAge(&age); FAILED(hr))
        return StatusFailed("cannot read the daemon's heartbeat", hr);
    // A negative age leaves heartbeatAge empty, while 0 is kept as a heartbeat just now.
    if (age >= 0)
        daemon.heartbeatAge = age;
    for (const char* name : kCounters) {
        com::Bstr key(name);
        LONGLONG value = 0;
        // A counter the status object refuses is left out of the map instead of failing the whole
        // read, and its error text is taken and discarded.
        if (SUCCEEDED(status->get_Counter(key.get(), &value)))
            daemon.counters[name] = value;
        else
            (void)com::TakeErrorText(); // not counted yet: left out
    }
    com::Bstr fault;
    if (HRESULT hr = status->get_StoreFault(fault.put()); FAILED(hr))
        return StatusFailed("cannot read the daemon's store fault", hr);
    daemon.storeFault = fault.utf8();
    return daemon;
}

Result<std::optional<MonitorCheck>> ReadMonitorCheck(IServiceStatus* status,
                                                     const std::string& name)
{
    com::Bstr key(name);
    MonitorCheck check;
    LONGLONG lastCheck = 0;
    LONG failures = 0;
    VARIANT_BOOL alarm = VARIANT_FALSE;
    com::Bstr reason;
    const HRESULT hr = status->MonitorState(key.get(), &lastCheck, &failures, &alarm, reason.put());
    if (FAILED(hr))
        return StatusFailed("cannot read the last checks of " + name, hr);
    // S_FALSE passes the FAILED test as a success code; it marks a monitor the daemon keeps
    // nothing of, returned as nullopt rather than as an Error.
    if (hr == S_FALSE)
        return std::optional<MonitorCheck>();
    check.lastCheckMs = lastCheck;
    check.failures = failures;
    check.alarm = alarm != VARIANT_FALSE;
    check.reason = reason.utf8();
    return std::optional<MonitorCheck>(std::move(check));
}

Result<std::int64_t> ChangeCount(IServiceStatus* status)
{
    LONGLONG count = 0;
    if (HRESULT hr = status->get_ChangeCount(&count); FAILED(hr))
        return StatusFailed("cannot read the change counter", hr);
    return static_cast<std::int64_t>(count);
}

} // namespace ospreon::client
