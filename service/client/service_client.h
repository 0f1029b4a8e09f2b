#pragma once
// The one way into the monitor service for its front ends (the console, wardenctl)
// and the daemon: the service's COM objects, each created for one operation, every
// HRESULT checked, and every failure an Error that names what was unavailable and
// why, in the service's own words, with the HRESULT as its code.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/config_store.h"
#include "interfaces/plugin_catalog.h"
#include "interfaces/plugin_list.h"
#include "interfaces/user.h"
#include "interfaces/user_ref.h"
#include "interfaces/user_store.h"
#include "platform/base/result.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant_interface.h"

namespace ospreon::client {

using com::ComPtr;

// CoCreateInstance of a service class; `what` names it in the message ("the user
// store"). An unregistered class points at `wardenctl setup`.
Result<ComPtr<IUnknown>> CreateServiceObject(REFCLSID clsid, REFIID iid, const char* what);

template <class T> Result<ComPtr<T>> Create(REFCLSID clsid, const char* what)
{
    Result<ComPtr<IUnknown>> object = CreateServiceObject(clsid, uuidof<T>(), what);
    if (!object)
        return object.error();
    return ComPtr<T>::Attach(static_cast<T*>(object->detach()));
}

// A new IUserRef, not yet naming a record.
Result<ComPtr<IUserRef>> NewReference();

// Names the record `name` on `ref`: Provider first, then Name.
Result<void> NameRecord(IUserRef* ref, const std::string& name);

// An IUserRef naming the record `name`.
Result<ComPtr<IUserRef>> ReferenceTo(const std::string& name);

// The record `name`, opened live through IUserStore.Open (WARDEN_E_NORECORD, "no
// monitor named ...", when the store has none).
Result<ComPtr<IUser>> OpenRecord(IUserStore* store, const std::string& name);
// The same with a reference the caller made.
Result<ComPtr<IUser>> OpenRecord(IUserStore* store, IUserRef* ref, const std::string& name);

// Adds the record `name` ("TYPE of NAME") to `store` (IUserStore.Add); a name the
// store refuses fails with E_INVALIDARG and the store's reason alone.
Result<void> AddRecord(IUserStore* store, const std::string& name);

// Removes the record `name` (IUserStore.Remove).
Result<void> RemoveRecord(IUserStore* store, const std::string& name);

// What a change of many records did to each named one.
enum class BatchOutcome
{
    Done,      // started, stopped or removed
    AlreadySo, // nothing to do (started or stopped already)
    Missing    // no record of that name
};

// Starts (`enable`) or stops every record of `names` in one transaction of the
// store: "Status" becomes "Enable" or "Disable" and "Monitor_Result" "Ok", except
// on a record that is so already. One outcome per name, in order; an Error, with
// nothing changed, when the store refuses the whole.
Result<std::vector<BatchOutcome>>
SetStatusOfMany(IUserStore* store, const std::vector<std::string>& names, bool enable);

// Removes every record of `names` in one transaction of the store.
Result<std::vector<BatchOutcome>> RemoveMany(IUserStore* store,
                                             const std::vector<std::string>& names);

// Whether the store holds a record `name`; an Error when the store cannot be read.
Result<bool> RecordExists(IUserStore* store, const std::string& name);

// The plug-in catalogue's list of the monitor types.
Result<ComPtr<IPluginList>> PluginList(IPluginCatalog* catalog);

// The monitor types of the plug-in catalogue, in its order.
Result<std::vector<std::string>> MonitorTypes();

// A record as the listings show it: its name, its type and the values of the keys
// asked for, in their order; a key the record lacks reads as empty. A record that
// could not be read whole carries the reason (`problem`), with as much of the rest
// as was read.
struct ListedRecord
{
    ComPtr<IUser> record;
    std::string name;
    std::string type;
    std::vector<std::string> values;
    std::optional<Error> problem;
};

// Reads `record` for a listing: nullopt when the record was removed meanwhile
// (WARDEN_E_RECORDGONE), so the listing leaves it out; `problem` set, naming the
// record and what could not be read, for any other failure.
std::optional<ListedRecord> ReadListed(ComPtr<IUser> record, const std::vector<std::string>& keys);

// Every record with the values of `keys`, in the store's order: the one policy for
// a record that cannot be read (listed by name, or by its place when even that
// fails, with the reason) and for one removed meanwhile (left out). An Error only
// when the store cannot be counted.
Result<std::vector<ListedRecord>> ListRecords(IUserStore* store,
                                              const std::vector<std::string>& keys);

// The functions below take the record's name for their messages: a record removed
// meanwhile no longer tells it.

// The record's value of `key` as text; nullopt when the record lacks the key.
Result<std::optional<std::string>> ReadValue(IUser* record, const std::string& name,
                                             const std::string& key);

// Puts `value` (a string) under `key`: one committed write. A key the service
// refuses fails with E_INVALIDARG (a control character in it).
Result<void> WriteValue(IUser* record, const std::string& name, const std::string& key,
                        const std::string& value);

// The ordered parameter list of the record.
Result<std::vector<std::pair<std::string, std::string>>> Parameters(IUser* record,
                                                                    const std::string& name);

// The configuration section "Wardenhost", opened.
Result<ComPtr<IConfigStore>> OpenConfig();

// A configuration value; nullopt when it was never set.
Result<std::optional<std::string>> ReadConfig(IConfigStore* config, const std::string& name);

// Puts and saves one configuration value.
Result<void> WriteConfig(IConfigStore* config, const std::string& name, const std::string& value);

// "0x80040154 class not registered", with the activation's reason when it has one.
std::string DescribeFailure(HRESULT hr);

// Why the service call that just failed with `hr` failed: the description it left
// as the thread's error information (taken, so it is read once), else the code
// ("0x80310006"). Call it right after the failing call, before any other.
std::string FailureReason(HRESULT hr);

using com::FromVariant;

} // namespace ospreon::client
