/*
 * Wraps the service's COM objects for the front ends: it creates them in process, opens, adds and
 * removes records singly or in batches, lists records and monitor types, and reads and writes
 * record and configuration values. Each call returns a Result, and a failure becomes an Error that
 * holds the HRESULT and a message built from the service's reason. A record is reached by naming a
 * fresh IUserRef with the user provider and a name, then passing that reference to the store. The
 * configuration needs its section opened by OpenConfig before ReadConfig or WriteConfig use it.
 */
#include "service/client/service_client.h"

#include "interfaces/guids.h"
#include "interfaces/plugin_catalog.h"
#include "interfaces/plugin_info.h"
#include "interfaces/plugin_list.h"
#include "interfaces/service_errors.h"
#include "interfaces/user_batch.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"

namespace ospreon::client {

namespace {

// The configuration section that OpenConfig opens, which every ReadConfig and WriteConfig then
// goes through.
constexpr char kSection[] = "Wardenhost";

std::string Quoted(const std::string& text)
{
    return '"' + text + '"';
}

// A failed service call, with its reason taken first (building `what` may call
// the service again).
Error Failed(const std::string& what, HRESULT hr)
{
    std::string why = FailureReason(hr);
    return Error::HResult(hr, what + ": " + why);
}

// A value that has no text form: no service call failed, so no error information.
Error NoText(const std::string& what, HRESULT hr)
{
    return Error::HResult(hr, what + " has no text form: " + com::DescribeHResult(hr));
}

// A failure that is no service call's: an answer of the wrong kind.
Error Unusable(const std::string& message)
{
    return Error::HResult(E_NOINTERFACE, message);
}

} // namespace

// Takes the failure text pending for hr; callers take it before building any message that could
// call the service again, as Failed does.
std::string FailureReason(HRESULT hr)
{
    return com::TakeFailureText(hr);
}

std::string DescribeFailure(HRESULT hr)
{
    std::string text = com::DescribeHResult(hr);
    // A class that is not registered gets the setup hint and no activation text; any other failure
    // gets the last activation error appended when there is one.
    if (hr == REGDB_E_CLASSNOTREG)
        return text + " (run `wardenctl setup`)";
    if (std::string reason = com::LastActivationError(); !reason.empty())
        text += ": " + reason;
    return text;
}

Result<ComPtr<IUnknown>> CreateServiceObject(REFCLSID clsid, REFIID iid, const char* what)
{
    IUnknown* object = nullptr;
    // Only an in-process server is asked for.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                                  reinterpret_cast<void**>(&object));
    // A call that succeeds yet yields no object is reported as E_POINTER, so a successful Result
    // never holds a null pointer.
    if (FAILED(hr) || !object)
        return Error::HResult(FAILED(hr) ? hr : E_POINTER,
                              std::string("cannot create ") + what + ": " +
                                  DescribeFailure(FAILED(hr) ? hr : E_POINTER));
    return ComPtr<IUnknown>::Attach(object);
}

Result<ComPtr<IUserRef>> NewReference()
{
    return Create<IUserRef>(CLSID_UserRef, "a record reference");
}

// Sets the provider kUserProvider first and then the name; every store call in this file passes a
// reference prepared this way.
Result<void> NameRecord(IUserRef* ref, const std::string& name)
{
    com::Bstr provider(kUserProvider);
    if (HRESULT hr = ref->put_Provider(provider.get()); FAILED(hr))
        return Failed("the record reference refused its provider", hr);
    com::Bstr text(name);
    if (HRESULT hr = ref->put_Name(text.get()); FAILED(hr))
        return Failed("the record reference refused the name " + Quoted(name), hr);
    return {};
}

Result<ComPtr<IUserRef>> ReferenceTo(const std::string& name)
{
    Result<ComPtr<IUserRef>> ref = NewReference();
    if (!ref)
        return ref;
    if (Result<void> named = NameRecord(ref->get(), name); !named)
        return named.error();
    return ref;
}

// Opening the reference is the existence test: success means the record exists, WARDEN_E_NORECORD
// means it does not, and any other failure is an Error rather than a guess.
Result<bool> RecordExists(IUserStore* store, const std::string& name)
{
    Result<ComPtr<IUserRef>> ref = ReferenceTo(name);
    if (!ref)
        return ref.error();
    const HRESULT hr = store->Open(ref->get());
    if (SUCCEEDED(hr))
        return true;
    if (hr == WARDEN_E_NORECORD)
        return false;
    return Failed("cannot read the monitor store", hr);
}

// Reuses `ref` for the name. The record itself is the reference's object after the store opened
// it, a VARIANT converted to IUser.
Result<ComPtr<IUser>> OpenRecord(IUserStore* store, IUserRef* ref, const std::string& name)
{
    if (Result<void> named = NameRecord(ref, name); !named)
        return named.error();
    if (HRESULT hr = store->Open(ref); FAILED(hr)) {
        // A missing record gets its own message naming it, instead of the general store failure.
        if (hr == WARDEN_E_NORECORD)
            return Error::HResult(hr, "no monitor named " + Quoted(name));
        return Failed("cannot read the monitor store", hr);
    }
    com::Variant object;
    if (HRESULT hr = ref->get_Object(object.put()); FAILED(hr))
        return Failed("the monitor " + Quoted(name) + " gives no record", hr);
    ComPtr<IUser> record = FromVariant<IUser>(object.get());
    if (!record)
        return Unusable("the monitor " + Quoted(name) + " gives no IUser record");
    return record;
}

Result<void> AddRecord(IUserStore* store, const std::string& name)
{
    Result<ComPtr<IUserRef>> ref = ReferenceTo(name);
    if (!ref)
        return ref.error();
    if (HRESULT hr = store->Add(ref->get()); FAILED(hr)) {
        // For E_INVALIDARG the service's reason stands alone as the message, without the "cannot
        // add" prefix.
        if (hr == E_INVALIDARG)
            return Error::HResult(hr, FailureReason(hr));
        return Failed("cannot add " + Quoted(name), hr);
    }
    return {};
}

Result<void> RemoveRecord(IUserStore* store, const std::string& name)
{
    Result<ComPtr<IUserRef>> ref = ReferenceTo(name);
    if (!ref)
        return ref.error();
    if (HRESULT hr = store->Remove(ref->get()); FAILED(hr))
        return Failed("cannot remove the monitor " + Quoted(name), hr);
    return {};
}

namespace {

// Batch changes need the store to implement IUserBatch as well; a store without it is reported as
// Unusable, not as a failed call.
Result<ComPtr<IUserBatch>> BatchOf(IUserStore* store)
{
    ComPtr<IUserBatch> batch;
    if (FAILED(store->QueryInterface(IID_IUserBatch, batch.putVoid())) || !batch)
        return Unusable("the user store changes no monitors in batches");
    return batch;
}

// The store's names argument: each name followed by a line feed.
com::Bstr NameList(const std::vector<std::string>& names)
{
    // For {"Mail", "Disk"} the text is "Mail\nDisk\n", with a line feed after the last name too.
    std::string text;
    for (const std::string& name : names)
        text += name + '\n';
    return com::Bstr(text);
}

// The store answers one character per name, in the order the names were sent. A count that is off
// by even one rejects the whole answer, since the outcomes could not then be matched to names.
Result<std::vector<BatchOutcome>> Outcomes(const com::Bstr& marks, std::size_t expected,
                                           const std::string& what)
{
    const std::string text = marks.utf8();
    if (text.size() != expected)
        return Unusable("the user store answered " + std::to_string(text.size()) +
                        " outcomes for " + std::to_string(expected) + " monitors to " + what);
    std::vector<BatchOutcome> outcomes;
    outcomes.reserve(expected);
    // '+' is Done, '=' is AlreadySo and any other character is Missing: "+=x" for three names
    // gives Done, AlreadySo, Missing.
    for (char mark : text)
        outcomes.push_back(mark == '+'   ? BatchOutcome::Done
                           : mark == '=' ? BatchOutcome::AlreadySo
                                         : BatchOutcome::Missing);
    return outcomes;
}

} // namespace

Result<std::vector<BatchOutcome>>
SetStatusOfMany(IUserStore* store, const std::vector<std::string>& names, bool enable)
{
    Result<ComPtr<IUserBatch>> batch = BatchOf(store);
    if (!batch)
        return batch.error();
    // The verb goes into the messages, so a failure for 4 names reads "cannot stop 4 monitors".
    const char* what = enable ? "start" : "stop";
    com::Bstr status(enable ? "Enable" : "Disable");
    com::Bstr marks;
    if (HRESULT hr = (*batch)->SetStatusOfMany(NameList(names).get(), status.get(), marks.put());
        FAILED(hr))
        return Failed(
            std::string("cannot ") + what + " " + std::to_string(names.size()) + " monitors", hr);
    return Outcomes(marks, names.size(), what);
}

Result<std::vector<BatchOutcome>> RemoveMany(IUserStore* store,
                                             const std::vector<std::string>& names)
{
    Result<ComPtr<IUserBatch>> batch = BatchOf(store);
    if (!batch)
        return batch.error();
    com::Bstr marks;
    if (HRESULT hr = (*batch)->RemoveMany(NameList(names).get(), marks.put()); FAILED(hr))
        return Failed("cannot remove " + std::to_string(names.size()) + " monitors", hr);
    return Outcomes(marks, names.size(), "remove");
}

// A fresh reference for each open; the OpenRecord that takes a reference does the naming and the
// opening.
Result<ComPtr<IUser>> OpenRecord(IUserStore* store, const std::string& name)
{
    Result<ComPtr<IUserRef>> ref = NewReference();
    if (!ref)
        return ref.error();
    return OpenRecord(store, ref->get(), name);
}

Result<std::vector<ListedRecord>> ListRecords(IUserStore* store,
                                              const std::vector<std::string>& keys)
{
    LONG count = 0;
    if (HRESULT hr = store->get_Count(&count); FAILED(hr))
        return Failed("cannot count the monitors", hr);
    std::vector<ListedRecord> records;
    // A count of zero or less reserves nothing, and the loop below then does not run.
    records.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    // The store's items are numbered from 1.
    for (LONG index = 1; index <= count; ++index) {
        const std::string place =
            "monitor " + std::to_string(index) + " of " + std::to_string(count);
        com::Variant item;
        if (HRESULT hr = store->get_Item(index, item.put()); FAILED(hr)) {
            // A store that shrank ends the list early instead of failing it.
            if (hr == DISP_E_BADINDEX)
                break; // records removed since they were counted
            // Any other failure becomes an entry with no record, a name such as "monitor 3 of 10"
            // and the Error as its problem, and the listing goes on at the next index.
            records.push_back({nullptr, place, "", {}, Failed("cannot read " + place, hr)});
            continue;
        }
        ComPtr<IUser> record = FromVariant<IUser>(item.get());
        if (!record) {
            records.push_back(
                {nullptr, place, "", {}, Unusable(place + " is not an IUser record")});
            continue;
        }
        // A record that ReadListed finds gone is dropped without an entry.
        if (std::optional<ListedRecord> listed = ReadListed(std::move(record), keys))
            records.push_back(std::move(*listed));
    }
    return records;
}

Result<ComPtr<IPluginList>> PluginList(IPluginCatalog* catalog)
{
    Result<ComPtr<IUserRef>> ref = NewReference();
    if (!ref)
        return ref.error();
    com::Bstr listIid(kPluginListIid);
    ComPtr<IUnknown> answer;
    // The list's interface id goes in as text together with a fresh record reference, and the
    // answer must still be queried for IPluginList.
    if (HRESULT hr = catalog->Plugins(listIid.get(), ref->get(), answer.put()); FAILED(hr))
        return Failed("the plug-in catalogue gives no list", hr);
    ComPtr<IPluginList> list = answer.As<IPluginList>();
    if (!list)
        return Unusable("the plug-in catalogue's answer is not a plug-in list");
    return list;
}

Result<std::vector<std::string>> MonitorTypes()
{
    Result<ComPtr<IPluginCatalog>> catalog =
        Create<IPluginCatalog>(CLSID_PluginCatalog, "the plug-in catalogue");
    if (!catalog)
        return catalog.error();
    Result<ComPtr<IPluginList>> plugins = PluginList(catalog->get());
    if (!plugins)
        return plugins.error();
    IPluginList* list = plugins->get();
    LONG count = 0;
    if (HRESULT hr = list->get_Count(&count); FAILED(hr))
        return Failed("cannot count the monitor types", hr);
    std::vector<std::string> types;
    // Unlike ListRecords, any failure here fails the whole list of types.
    for (LONG index = 1; index <= count; ++index) {
        com::Variant item;
        if (HRESULT hr = list->get_Item(index, item.put()); FAILED(hr))
            return Failed("cannot read monitor type " + std::to_string(index), hr);
        ComPtr<IPluginInfo> info = FromVariant<IPluginInfo>(item.get());
        if (!info)
            return Unusable("monitor type " + std::to_string(index) + " is not a plug-in info");
        com::Bstr name;
        if (HRESULT hr = info->get_Name(name.put()); FAILED(hr))
            return Failed("cannot read the name of monitor type " + std::to_string(index), hr);
        types.push_back(name.utf8());
    }
    return types;
}

// WARDEN_E_RECORDGONE, whether at the name, the type or a value, means the record vanished while
// being read and gives nullopt. Any other failure stops reading and returns what was read so far,
// with `problem` set.
std::optional<ListedRecord> ReadListed(ComPtr<IUser> record, const std::vector<std::string>& keys)
{
    ListedRecord listed;
    listed.record = std::move(record);
    IUser* user = listed.record.get();
    com::Bstr name;
    HRESULT hr = user->get_UserName(name.put());
    if (hr == WARDEN_E_RECORDGONE)
        return std::nullopt;
    if (FAILED(hr)) {
        listed.problem = Failed("cannot read the name of a monitor", hr);
        return listed;
    }
    listed.name = name.utf8();
    com::Bstr type;
    hr = user->get_ServiceType(type.put());
    if (hr == WARDEN_E_RECORDGONE)
        return std::nullopt;
    if (FAILED(hr)) {
        listed.problem = Failed("cannot read the type of " + Quoted(listed.name), hr);
        return listed;
    }
    listed.type = type.utf8();
    for (const std::string& key : keys) {
        com::Bstr text(key);
        com::Variant value;
        hr = user->get_InfoVal(text.get(), value.put());
        if (hr == WARDEN_E_RECORDGONE)
            return std::nullopt;
        // A key the record lacks gets an empty value, so values stays aligned with keys by index:
        // keys {"A", "B"} with only B set give {"", B's text}.
        if (hr == DISP_E_UNKNOWNNAME) {
            listed.values.emplace_back();
            continue;
        }
        if (FAILED(hr)) {
            listed.problem =
                Failed("cannot read " + Quoted(key) + " of " + Quoted(listed.name), hr);
            return listed;
        }
        std::string converted;
        // A value that was returned but has no text form is a problem of its own, reported through
        // NoText rather than with the service's reason.
        if (HRESULT toText = value.ToString(converted); FAILED(toText)) {
            listed.problem =
                NoText("the value " + Quoted(key) + " of " + Quoted(listed.name), toText);
            return listed;
        }
        listed.values.push_back(std::move(converted));
    }
    return listed;
}

Result<std::optional<std::string>> ReadValue(IUser* record, const std::string& name,
                                             const std::string& key)
{
    com::Bstr text(key);
    com::Variant value;
    HRESULT hr = record->get_InfoVal(text.get(), value.put());
    // A missing key is nullopt, which is a success, so callers can tell "not set" from a failed
    // read.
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
    com::Variant converted(value);
    // The text goes in as a string VARIANT, and both the key and the record name appear in the
    // error.
    if (HRESULT hr = record->put_InfoVal(text.get(), converted.get()); FAILED(hr)) {
        return Failed("cannot write " + Quoted(key) + " of " + Quoted(name), hr);
    }
    return {};
}

Result<std::vector<std::pair<std::string, std::string>>> Parameters(IUser* record,
                                                                    const std::string& name)
{
    LONG count = 0;
    if (HRESULT hr = record->get_InfoNumber(&count); FAILED(hr))
        return Failed("cannot count the values of " + Quoted(name), hr);
    std::vector<std::pair<std::string, std::string>> parameters;
    // Values are numbered from 0 here, unlike the store's items. The key and the value at one
    // index form a pair, and the first failure ends the whole read.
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

Result<ComPtr<IConfigStore>> OpenConfig()
{
    Result<ComPtr<IConfigStore>> config =
        Create<IConfigStore>(CLSID_ConfigStore, "the configuration store");
    if (!config)
        return config;
    com::Bstr section(kSection);
    // The section is opened on the new object itself, so any successful Result this returns holds
    // an object ready for ReadConfig and WriteConfig.
    if (HRESULT hr = (*config)->OpenSection(section.get()); FAILED(hr))
        return Failed(std::string("cannot open the configuration section ") + Quoted(kSection), hr);
    return config;
}

Result<std::optional<std::string>> ReadConfig(IConfigStore* config, const std::string& name)
{
    com::Bstr key(name);
    com::Variant value;
    HRESULT hr = config->get_Value(key.get(), value.put());
    // As with record values, a missing configuration key is nullopt rather than an Error.
    if (hr == DISP_E_UNKNOWNNAME)
        return std::optional<std::string>();
    if (FAILED(hr))
        return Failed("cannot read the configuration value " + Quoted(name), hr);
    std::string text;
    if (HRESULT converted = value.ToString(text); FAILED(converted))
        return NoText("the configuration value " + Quoted(name), converted);
    return std::optional<std::string>(std::move(text));
}

Result<void> WriteConfig(IConfigStore* config, const std::string& name, const std::string& value)
{
    com::Bstr key(name);
    com::Variant text(value);
    if (HRESULT hr = config->put_Value(key.get(), text.get()); FAILED(hr))
        return Failed("cannot set the configuration value " + Quoted(name), hr);
    // Each write is saved at once, and a failed Save is reported apart from a failed put.
    if (HRESULT hr = config->Save(); FAILED(hr))
        return Failed("cannot save the configuration value " + Quoted(name), hr);
    return {};
}

} // namespace ospreon::client
