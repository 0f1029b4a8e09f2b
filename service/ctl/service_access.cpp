/*
 * Wraps the COM calls wardenctl makes into the monitor service: creating objects, building a
 * record reference from a name, opening and listing records, reading and writing their values,
 * listing the registered monitor types, and reading the service's configuration section. Each
 * failing HRESULT becomes an Error whose text pairs a description with the reason the service
 * reports. A few codes count as an answer rather than a failure: a missing record, a record that
 * vanished during a read, and an unknown key or configuration value. Records and monitor types are
 * counted from 1, while the values inside a record are counted from 0.
 */
#include "service/ctl/service_access.h"

#include "interfaces/guids.h"
#include "interfaces/plugin_catalog.h"
#include "interfaces/plugin_info.h"
#include "interfaces/plugin_list.h"
#include "interfaces/service_errors.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "service/ctl/console_io.h"

namespace ospreon::ctl {

namespace {

// Every configuration read and write made through OpenConfig goes to this one section.
constexpr char kSection[] = "Wardenhost";

// A failed service call: `why` is its FailureReason, taken before `what` was built
// (which may call the service again).
Error Failed(const std::string& what, const std::string& why)
{
    return Unavailable(what + ": " + why);
}

// The reason is taken here, after the caller has already built `what`, so callers pass text whose
// construction makes no further service call.
Error Failed(const std::string& what, HRESULT hr)
{
    return Failed(what, FailureReason(hr));
}

// A value that has no text form: no service call failed, so no error information.
Error NoText(const std::string& what, HRESULT hr)
{
    return Unavailable(what + " has no text form: " + com::DescribeHResult(hr));
}

} // namespace

std::string FailureReason(HRESULT hr)
{
    return com::TakeFailureText(hr);
}

std::string DescribeFailure(HRESULT hr)
{
    std::string text = com::DescribeHResult(hr);
    // Setup registers the service classes, so a class that is not registered points the user to
    // it.
    if (hr == REGDB_E_CLASSNOTREG)
        return text + " (run `wardenctl setup`)";
    // Any other failure gets the activation error text appended, when there is one.
    if (std::string reason = com::LastActivationError(); !reason.empty())
        text += ": " + reason;
    return text;
}

Result<ComPtr<IUnknown>> CreateServiceObject(REFCLSID clsid, REFIID iid, const char* what)
{
    IUnknown* object = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                                  reinterpret_cast<void**>(&object));
    // A call that reports success but returns no object is still treated as a failure, described
    // as E_POINTER.
    if (FAILED(hr) || !object)
        return Unavailable(std::string("cannot create ") + what + ": " +
                           DescribeFailure(FAILED(hr) ? hr : E_POINTER));
    // The reference handed out by CoCreateInstance is adopted rather than added to.
    return ComPtr<IUnknown>::Attach(object);
}

Result<ComPtr<IUserRef>> ReferenceTo(const std::string& name)
{
    Result<ComPtr<IUserRef>> ref = Create<IUserRef>(CLSID_UserRef, "a record reference");
    if (!ref)
        return ref;
    // The provider is set before the name, and every reference built here uses kUserProvider.
    com::Bstr provider(kUserProvider);
    if (HRESULT hr = (*ref)->put_Provider(provider.get()); FAILED(hr))
        return Failed("the record reference refused its provider", hr);
    com::Bstr text(name);
    if (HRESULT hr = (*ref)->put_Name(text.get()); FAILED(hr))
        return Failed("the record reference refused the name " + Quoted(name), hr);
    return ref;
}

Result<bool> RecordExists(IUserStore* store, const std::string& name)
{
    Result<ComPtr<IUserRef>> ref = ReferenceTo(name);
    if (!ref)
        return ref.error();
    // Open fills the reference with the record when it succeeds. Here only the outcome matters:
    // found, WARDEN_E_NORECORD, or a real failure.
    const HRESULT hr = store->Open(ref->get());
    if (SUCCEEDED(hr))
        return true;
    if (hr == WARDEN_E_NORECORD)
        return false;
    return Failed("cannot read the monitor store", hr);
}

Result<ComPtr<IUser>> OpenRecord(IUserStore* store, const std::string& name)
{
    Result<ComPtr<IUserRef>> ref = ReferenceTo(name);
    if (!ref)
        return ref.error();
    if (HRESULT hr = store->Open(ref->get()); FAILED(hr)) {
        if (hr == WARDEN_E_NORECORD)
            return Unavailable("no monitor named " + Quoted(name));
        return Failed("cannot read the monitor store", hr);
    }
    com::Variant object;
    // Once Open has succeeded, the reference carries the record as a variant object.
    if (HRESULT hr = (*ref)->get_Object(object.put()); FAILED(hr))
        return Failed("the monitor " + Quoted(name) + " gives no record", hr);
    // FromVariant gives null when the object is not an IUser, and that case gets its own message.
    ComPtr<IUser> record = FromVariant<IUser>(object.get());
    if (!record)
        return Unavailable("the monitor " + Quoted(name) + " gives no IUser record");
    return record;
}

Result<std::vector<ComPtr<IUser>>> AllRecords(IUserStore* store)
{
    LONG count = 0;
    if (HRESULT hr = store->get_Count(&count); FAILED(hr))
        return Failed("cannot count the monitors", hr);
    std::vector<ComPtr<IUser>> records;
    // The guard keeps a negative count from being cast to a huge reserve size. A count of 0 or
    // less gives an empty list.
    records.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    // Store items are indexed from 1 through count, inclusive.
    for (LONG index = 1; index <= count; ++index) {
        com::Variant item;
        if (HRESULT hr = store->get_Item(index, item.put()); FAILED(hr))
            return Failed("cannot read monitor " + std::to_string(index) + " of " +
                              std::to_string(count),
                          hr);
        ComPtr<IUser> record = FromVariant<IUser>(item.get());
        if (!record)
            return Unavailable("monitor " + std::to_string(index) + " is not an IUser record");
        records.push_back(std::move(record));
    }
    return records;
}

Result<std::vector<std::string>> MonitorTypes()
{
    Result<ComPtr<IPluginCatalog>> catalog =
        Create<IPluginCatalog>(CLSID_PluginCatalog, "the plug-in catalogue");
    if (!catalog)
        return catalog.error();
    // A fresh reference with neither provider nor name set is passed to Plugins.
    Result<ComPtr<IUserRef>> ref = Create<IUserRef>(CLSID_UserRef, "a record reference");
    if (!ref)
        return ref.error();
    com::Bstr listIid(kPluginListIid);
    ComPtr<IUnknown> answer;
    if (HRESULT hr = (*catalog)->Plugins(listIid.get(), ref->get(), answer.put()); FAILED(hr))
        return Failed("the plug-in catalogue gives no list", hr);
    // An answer that does not support IPluginList becomes null, which is reported as an error
    // below.
    ComPtr<IPluginList> list = answer.As<IPluginList>();
    if (!list)
        return Unavailable("the plug-in catalogue's answer is not a plug-in list");
    LONG count = 0;
    if (HRESULT hr = list->get_Count(&count); FAILED(hr))
        return Failed("cannot count the monitor types", hr);
    std::vector<std::string> types;
    for (LONG index = 1; index <= count; ++index) {
        com::Variant item;
        if (HRESULT hr = list->get_Item(index, item.put()); FAILED(hr))
            return Failed("cannot read monitor type " + std::to_string(index), hr);
        ComPtr<IPluginInfo> info = FromVariant<IPluginInfo>(item.get());
        if (!info)
            return Unavailable("monitor type " + std::to_string(index) + " is not a plug-in info");
        com::Bstr name;
        if (HRESULT hr = info->get_Name(name.put()); FAILED(hr))
            return Failed("cannot read the name of monitor type " + std::to_string(index), hr);
        types.push_back(name.utf8());
    }
    return types;
}

Result<std::optional<ListedRecord>> ReadListed(IUser* record, const std::vector<std::string>& keys)
{
    // The record can be removed between listing and reading. Each of the reads below answers that
    // case with this empty optional, so the caller leaves the record out.
    const std::optional<ListedRecord> gone;
    com::Bstr name;
    HRESULT hr = record->get_UserName(name.put());
    if (hr == WARDEN_E_RECORDGONE)
        return gone;
    if (FAILED(hr))
        return Failed("cannot read the name of a monitor", hr);
    // Values are filled in the order of `keys`, so values[i] belongs to keys[i].
    ListedRecord listed{name.utf8(), {}, {}};
    com::Bstr type;
    hr = record->get_ServiceType(type.put());
    if (hr == WARDEN_E_RECORDGONE)
        return gone;
    if (FAILED(hr))
        return Failed("cannot read the type of " + Quoted(listed.name), hr);
    listed.type = type.utf8();
    for (const std::string& key : keys) {
        com::Bstr text(key);
        com::Variant value;
        hr = record->get_InfoVal(text.get(), value.put());
        if (hr == WARDEN_E_RECORDGONE)
            return gone;
        if (hr == DISP_E_UNKNOWNNAME) {
            // A key the record lacks still takes a slot, kept empty so the positions stay aligned.
            // For example, keys {"Host","Port"} on a record without Host give {"", "8080"}.
            listed.values.emplace_back();
            continue;
        }
        if (FAILED(hr))
            return Failed("cannot read " + Quoted(key) + " of " + Quoted(listed.name), hr);
        std::string converted;
        if (HRESULT toText = value.ToString(converted); FAILED(toText))
            return NoText("the value " + Quoted(key) + " of " + Quoted(listed.name), toText);
        listed.values.push_back(std::move(converted));
    }
    return std::optional<ListedRecord>(std::move(listed));
}

Result<std::optional<std::string>> ReadValue(IUser* record, const std::string& name,
                                             const std::string& key)
{
    com::Bstr text(key);
    com::Variant value;
    HRESULT hr = record->get_InfoVal(text.get(), value.put());
    // An absent key gives an empty optional, which is kept distinct from a value that is an empty
    // string.
    if (hr == DISP_E_UNKNOWNNAME)
        return std::optional<std::string>();
    if (FAILED(hr))
        return Failed("cannot read " + Quoted(key) + " of " + Quoted(name), hr);
    std::string converted;
    if (HRESULT toText = value.ToString(converted); FAILED(toText))
        return NoText("the value " + Quoted(key) + " of " + Quoted(name), toText);
    return std::optional<std::string>(std::move(converted));
}

Result<void> WriteValue(IUser* record, const std::string& name, const std::string& key,
                        const std::string& value)
{
    com::Bstr text(key);
    // The value is always sent as text; any conversion to another type is left to the record.
    com::Variant converted(value);
    if (HRESULT hr = record->put_InfoVal(text.get(), converted.get()); FAILED(hr)) {
        const std::string what = "cannot write " + Quoted(key) + " of " + Quoted(name);
        // The record rejecting the value as invalid counts as bad input, while every other failure
        // counts as unavailable.
        if (hr == E_INVALIDARG)
            return BadInput(what + ": " + FailureReason(hr));
        return Failed(what, hr);
    }
    return {};
}

// Returns every key and value of the record as text, in index order. `name` is used only in error
// messages.
Result<std::vector<std::pair<std::string, std::string>>> Parameters(IUser* record,
                                                                    const std::string& name)
{
    LONG count = 0;
    if (HRESULT hr = record->get_InfoNumber(&count); FAILED(hr))
        return Failed("cannot count the values of " + Quoted(name), hr);
    std::vector<std::pair<std::string, std::string>> parameters;
    // A record's values are indexed from 0 to count - 1, unlike store items.
    for (LONG index = 0; index < count; ++index) {
        com::Bstr key;
        if (HRESULT hr = record->get_InfoName(index, key.put()); FAILED(hr))
            return Failed("cannot read key " + std::to_string(index) + " of " + Quoted(name), hr);
        com::Variant value;
        if (HRESULT hr = record->get_UserInfo(index, value.put()); FAILED(hr))
            return Failed("cannot read value " + std::to_string(index) + " of " + Quoted(name), hr);
        std::string text;
        if (HRESULT hr = value.ToString(text); FAILED(hr))
            return NoText("the value " + Quoted(key.utf8()) + " of " + Quoted(name), hr);
        parameters.emplace_back(key.utf8(), std::move(text));
    }
    return parameters;
}

// Creates the configuration store and opens its section. The returned object is ready for
// ReadConfig and put_Value.
Result<ComPtr<IConfigStore>> OpenConfig()
{
    Result<ComPtr<IConfigStore>> config =
        Create<IConfigStore>(CLSID_ConfigStore, "the configuration store");
    if (!config)
        return config;
    com::Bstr section(kSection);
    if (HRESULT hr = (*config)->OpenSection(section.get()); FAILED(hr))
        return Failed(std::string("cannot open the configuration section ") + Quoted(kSection), hr);
    return config;
}

Result<std::optional<std::string>> ReadConfig(IConfigStore* config, const std::string& name)
{
    com::Bstr key(name);
    com::Variant value;
    HRESULT hr = config->get_Value(key.get(), value.put());
    // A missing value gives an empty optional. FillConfig relies on this to tell which defaults
    // still need writing.
    if (hr == DISP_E_UNKNOWNNAME)
        return std::optional<std::string>();
    if (FAILED(hr))
        return Failed("cannot read the configuration value " + Quoted(name), hr);
    std::string text;
    if (HRESULT converted = value.ToString(text); FAILED(converted))
        return NoText("the configuration value " + Quoted(name), converted);
    return std::optional<std::string>(std::move(text));
}

} // namespace ospreon::ctl
