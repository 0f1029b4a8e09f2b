#pragma once
// The record a worker hands to a plug-in: every call goes to the live record, and a
// call that fails because the store failed (WARDEN_E_STORE, WARDEN_E_BUSY) is noted.
// A plug-in takes a failed read for a missing key and goes on with its default, so
// without this a damaged or locked store would pass for a monitor's settings: the
// worker asks afterwards and turns such a call into a store fault instead of a
// result. A key can also be hidden (read as missing): a notification sent again
// hides "Monitor_Voice", so the alarm sound is not played a second time.

#include <mutex>
#include <optional>
#include <string>

#include "interfaces/type_info.h"
#include "interfaces/user.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

namespace ospreon::daemon {

// Whether `hr` says the store failed, as opposed to what a record holds.
bool IsStoreFault(HRESULT hr);

class WatchedRecord final : public com::Object<com::DispatchImpl<IUser, kIUserDesc>>
{
public:
    WatchedRecord(com::ComPtr<IUser> record, std::string hiddenKey = {})
        : m_record(std::move(record)), m_hidden(std::move(hiddenKey))
    {}

    // The first store failure seen, in the service's words; nullopt when none.
    std::optional<std::string> storeFault() const;

    HRESULT get_UserName(BSTR* pVal) override;
    HRESULT put_UserName(BSTR newVal) override;
    HRESULT get_ServiceType(BSTR* pVal) override;
    HRESULT get_InfoNumber(LONG* pVal) override;
    HRESULT put_InfoNumber(LONG newVal) override;
    HRESULT get_InfoName(LONG nIndex, BSTR* pVal) override;
    HRESULT put_InfoName(LONG nIndex, BSTR newVal) override;
    HRESULT get_UserInfo(LONG nIndex, VARIANT* pVal) override;
    HRESULT put_UserInfo(LONG nIndex, VARIANT newVal) override;
    HRESULT get_InfoVal(BSTR InfoName, VARIANT* pVal) override;
    HRESULT put_InfoVal(BSTR InfoName, VARIANT newVal) override;
    HRESULT get_UserFunc(IDispatch** pVal) override;
    HRESULT put_UserFunc(IDispatch* newVal) override;

private:
    HRESULT Noted(HRESULT hr);

    com::ComPtr<IUser> m_record;
    const std::string m_hidden;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_fault;
};

} // namespace ospreon::daemon
