#pragma once
// IServiceStatus over the daemon's instance lock and heartbeat (service/state) and
// the store's monitor state and settings counter. The monitors' states are read
// once, at the first MonitorState of an object: one object gives one consistent
// picture, a new object a fresh one.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "interfaces/service_status.h"
#include "service/objects/com_object.h"
#include "service/store/database.h"
#include "service/store/monitor_state.h"

namespace ospreon::service {

class ServiceStatus final : public ComObject<VtableDispatch<IServiceStatus>>
{
public:
    HRESULT get_DaemonRunning(VARIANT_BOOL* running) override;
    HRESULT get_HeartbeatAge(LONG* seconds) override;
    HRESULT get_Counter(BSTR name, LONGLONG* value) override;
    HRESULT MonitorState(BSTR name, LONGLONG* lastCheckMs, LONG* failures, VARIANT_BOOL* alarm,
                         BSTR* reason) override;
    HRESULT get_ChangeCount(LONGLONG* count) override;
    HRESULT get_StoreFault(BSTR* text) override;

private:
    // The store, opened once; an Error when it cannot be.
    Result<std::shared_ptr<store::Database>> Store();

    std::mutex m_mutex;
    std::shared_ptr<store::Database> m_db;
    std::optional<std::map<std::string, store::MonitorState>> m_states; // by lower-case name
};

} // namespace ospreon::service
