#pragma once
// The record a check reads: the stored record as read in one go when the check
// began, so that the check's reads of its settings cost no store query each. It
// answers as the live record does (DISP_E_UNKNOWNNAME for a missing key, leaving the
// output VT_EMPTY; DISP_E_BADINDEX past the end); its "Monitor_Result", which the
// daemon writes as checks end, is read from the live record. Every put goes to the live
// record, the one written truth, and is kept here too, so the check reads what it
// wrote; UserFunc is the live record's.

#include <string>

#include "interfaces/type_info.h"
#include "interfaces/user.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "service/store/record_data.h"

namespace ospreon::daemon {

class RecordSnapshot final : public com::Object<com::DispatchImpl<IUser, kIUserDesc>>
{
public:
    RecordSnapshot(com::ComPtr<IUser> live, store::RecordData data)
        : m_live(std::move(live)), m_data(std::move(data))
    {}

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
    store::Parameter* Find(const std::string& key);
    store::Parameter* At(LONG index);

    com::ComPtr<IUser> m_live;
    store::RecordData m_data;
};

} // namespace ospreon::daemon
