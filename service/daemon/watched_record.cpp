/*
 * Wraps a live IUser record and forwards every property call to it. Each returned HRESULT passes
 * through Noted, which keeps the first store fault's description under m_mutex and hands the
 * failure back to the caller. storeFault reads that description under the same lock, so the caller
 * can ask about it after the plug-in's calls. get_InfoVal also checks the hidden key before it
 * forwards the call.
 */
#include "service/daemon/watched_record.h"

#include "interfaces/service_errors.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"

namespace ospreon::daemon {

bool IsStoreFault(HRESULT hr)
{
    // Exactly these two codes count as store faults; any other failure passes through Noted
    // untouched.
    return hr == WARDEN_E_STORE || hr == WARDEN_E_BUSY;
}

std::optional<std::string> WatchedRecord::storeFault() const
{
    std::lock_guard lock(m_mutex);
    return m_fault;
}

HRESULT WatchedRecord::Noted(HRESULT hr)
{
    if (!IsStoreFault(hr))
        return hr;
    // The description stays the thread's error information for the caller.
    com::ErrorText text = com::TakeErrorText();
    {
        std::lock_guard lock(m_mutex);
        // Only the first fault is kept; later ones still reach the caller but leave m_fault alone.
        // An empty description falls back to the text DescribeHResult gives for the code.
        if (!m_fault)
            m_fault = text.description.empty() ? com::DescribeHResult(hr) : text.description;
    }
    // Hands the source and description taken above back through FailWith with the same code.
    return com::FailWith(hr, text.source, text.description);
}

HRESULT WatchedRecord::get_UserName(BSTR* pVal)
{
    return Noted(m_record->get_UserName(pVal));
}

HRESULT WatchedRecord::put_UserName(BSTR newVal)
{
    return Noted(m_record->put_UserName(newVal));
}

HRESULT WatchedRecord::get_ServiceType(BSTR* pVal)
{
    return Noted(m_record->get_ServiceType(pVal));
}

HRESULT WatchedRecord::get_InfoNumber(LONG* pVal)
{
    return Noted(m_record->get_InfoNumber(pVal));
}

HRESULT WatchedRecord::put_InfoNumber(LONG newVal)
{
    return Noted(m_record->put_InfoNumber(newVal));
}

HRESULT WatchedRecord::get_InfoName(LONG nIndex, BSTR* pVal)
{
    return Noted(m_record->get_InfoName(nIndex, pVal));
}

HRESULT WatchedRecord::put_InfoName(LONG nIndex, BSTR newVal)
{
    return Noted(m_record->put_InfoName(nIndex, newVal));
}

HRESULT WatchedRecord::get_UserInfo(LONG nIndex, VARIANT* pVal)
{
    return Noted(m_record->get_UserInfo(nIndex, pVal));
}

HRESULT WatchedRecord::put_UserInfo(LONG nIndex, VARIANT newVal)
{
    return Noted(m_record->put_UserInfo(nIndex, newVal));
}

HRESULT WatchedRecord::get_InfoVal(BSTR InfoName, VARIANT* pVal)
{
    // An empty m_hidden hides nothing. A hidden key is reported as an unknown name with the output
    // variant initialised. It is not routed through Noted, so no fault is recorded, and writes to
    // the same key through put_InfoVal still go through.
    if (!m_hidden.empty() && com::BstrToUtf8(InfoName) == m_hidden) {
        if (pVal)
            VariantInit(pVal);
        return DISP_E_UNKNOWNNAME;
    }
    return Noted(m_record->get_InfoVal(InfoName, pVal));
}

HRESULT WatchedRecord::put_InfoVal(BSTR InfoName, VARIANT newVal)
{
    return Noted(m_record->put_InfoVal(InfoName, newVal));
}

HRESULT WatchedRecord::get_UserFunc(IDispatch** pVal)
{
    return Noted(m_record->get_UserFunc(pVal));
}

HRESULT WatchedRecord::put_UserFunc(IDispatch* newVal)
{
    return Noted(m_record->put_UserFunc(newVal));
}

} // namespace ospreon::daemon
