/*
 * Thin wrappers over the client library open the user store and records, read and write a record's
 * info text, reach a record's plug-in object, and read configuration values. Read failures become
 * nullopt; writes and object lookups return the HRESULT.
 */
#include "service/daemon/service_records.h"

#include "interfaces/guids.h"
#include "interfaces/user_values.h"
#include "service/client/service_client.h"

namespace ospreon::daemon {

Result<ComPtr<IUserStore>> OpenUserStore()
{
    return client::Create<IUserStore>(CLSID_UserStore, "the user store");
}

Result<ComPtr<IUser>> OpenRecord(IUserStore* store, const std::string& name)
{
    return client::OpenRecord(store, name);
}

std::optional<std::string> ReadText(IUser* record, const char* key)
{
    std::string text;
    if (FAILED(ReadInfoText(record, key, text)))
        return std::nullopt;
    return text;
}

HRESULT WriteText(IUser* record, const char* key, const std::string& value)
{
    return WriteInfoText(record, key, value);
}

HRESULT ServingObject(IUser* record, ComPtr<IServiceMonitor>& object)
{
    ComPtr<IDispatch> dispatch;
    if (HRESULT hr = record->get_UserFunc(dispatch.put()); FAILED(hr))
        return hr;
    // A successful call that yields no object is reported as E_POINTER.
    if (!dispatch)
        return E_POINTER;
    return dispatch->QueryInterface(IID_IServiceMonitor, object.putVoid());
}

std::optional<std::string> ReadConfig(const char* name)
{
    // The configuration is opened afresh on each call. A failure to open or read gives nullopt,
    // just like an unset value.
    Result<ComPtr<IConfigStore>> config = client::OpenConfig();
    if (!config)
        return std::nullopt;
    Result<std::optional<std::string>> value = client::ReadConfig(config->get(), name);
    return value ? *value : std::nullopt;
}

} // namespace ospreon::daemon
