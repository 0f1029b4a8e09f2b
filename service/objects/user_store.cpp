/*
 * Serves the record store to COM callers: each call turns an IUserRef into a checked record name,
 * gets the shared connection from Connection, acts through store::RecordTable and hands back a new
 * UserRecord. Open, Add and Remove empty the reference's record before anything can fail, so a
 * failed call leaves no stale record in it. Item reads ids through IdAt, which keeps a snapshot of
 * the ids until the table's records version changes. The batch calls split a list of names
 * separated by line feeds and answer with one mark per outcome, in the order RecordTable returns
 * them.
 */
#include "service/objects/user_store.h"

#include "interfaces/guids.h"
#include "interfaces/service_errors.h"
#include "platform/com/activation.h"
#include "service/objects/com_support.h"
#include "service/objects/monitor_types.h"
#include "service/objects/plugin_objects.h"
#include "service/objects/record_text.h"
#include "service/objects/user_record.h"
#include "service/objects/user_ref.h"
#include "service/store/record_table.h"

namespace ospreon::service {

namespace {

bool IsUserProvider(const std::string& provider)
{
    // The expected GUID is parsed once; the comparison is between parsed GUID values, not between
    // the strings.
    static const std::optional<GUID> expected = com::GuidFromString(kUserProvider);
    return com::GuidFromString(provider) == expected;
}

// Gives the plug-in of a new record the chance to declare its parameters. Failures
// leave the record as it is: it is still a valid record of its type.
void Declare(const MonitorType& type, const std::shared_ptr<store::Database>& db,
             store::RecordId id)
{
    // A type without a plug-in class has nothing to declare.
    if (!type.clsid)
        return;
    com::ComPtr<IServiceMonitor> monitor;
    // A failed creation and a success that yields no object are handled the same way: the record
    // stays as Add made it.
    if (FAILED(CoCreateInstance(*type.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IServiceMonitor,
                                monitor.putVoid())) ||
        !monitor)
        return;
    UserRecord::InitNewPluginObject(monitor.get(), db, id);
}

// The names of a batch: each followed by a line feed.
std::vector<std::string> SplitNames(BSTR names)
{
    const std::string text = com::BstrToUtf8(names);
    std::vector<std::string> split;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
        split.push_back(text.substr(start, end - start));
    // This keeps a last name that has no line feed after it. "a\nb\n" gives {"a", "b"} with no
    // empty entry at the end, "a\nb" gives the same, "a\n\nb" gives {"a", "", "b"}, and an empty
    // text gives no names.
    if (start < text.size())
        split.push_back(text.substr(start));
    return split;
}

char OutcomeMark(store::RecordTable::BatchOutcome outcome)
{
    switch (outcome) {
    case store::RecordTable::BatchOutcome::Changed:
        return '+';
    case store::RecordTable::BatchOutcome::Unchanged:
        return '=';
    case store::RecordTable::BatchOutcome::Missing:
        break;
    }
    // Missing, and any value the switch does not name, gives '-'.
    return '-';
}

} // namespace

Result<std::shared_ptr<store::Database>> UserStore::Connection()
{
    // The lock makes concurrent first calls share one open. A failed open is not stored, so the
    // next call tries again.
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        Result<std::shared_ptr<store::Database>> opened = store::OpenDefault();
        if (!opened)
            return opened;
        m_db = std::move(*opened);
    }
    return m_db;
}

HRESULT UserStore::Named(IUserRef* ref, com::ComPtr<UserRef>& implementation, std::string& name)
{
    if (!ref)
        return E_POINTER;
    // A reference that is not backed by this library's UserRef is refused before its provider or
    // name is read.
    implementation = ImplementationOf(ref);
    if (!implementation)
        return Fail(E_INVALIDARG, "the record reference was not made by the monitor service");
    if (!IsUserProvider(implementation->Provider()))
        return Fail(WARDEN_E_PROVIDER,
                    "the record reference names another provider: " + implementation->Provider());
    name = implementation->Name();
    return name.empty() ? Fail(E_INVALIDARG, "the record reference names no record") : S_OK;
}

HRESULT UserStore::Open(IUserRef* ref)
{
    return Guarded([&] {
        com::ComPtr<UserRef> implementation;
        std::string name;
        if (HRESULT hr = Named(ref, implementation, name); FAILED(hr))
            return hr;
        // The record is cleared before any check that can fail, so a failed Open never leaves the
        // previous record in the reference.
        implementation->SetRecord(nullptr);
        Result<std::shared_ptr<store::Database>> db = Connection();
        if (!db)
            return Fail(db.error());
        Result<store::RecordId> id = store::RecordTable(**db).Find(name);
        if (!id)
            return Fail(id.error());
        com::ComPtr<UserRecord> record = MakeObject<UserRecord>(*db, *id);
        if (!record)
            return E_OUTOFMEMORY;
        implementation->SetRecord(com::ComPtr<IUser>(record.get()));
        return S_OK;
    });
}

HRESULT UserStore::Add(IUserRef* ref)
{
    return Guarded([&] {
        com::ComPtr<UserRef> implementation;
        std::string name;
        if (HRESULT hr = Named(ref, implementation, name); FAILED(hr))
            return hr;
        // The record is cleared first, as in Open, so every refusal below leaves the reference
        // empty.
        implementation->SetRecord(nullptr);
        if (Result<void> checked = CheckRecordName(name); !checked)
            return Fail(checked.error());
        // The name and type checks come before Connection, so these refusals do not need the
        // store.
        const std::optional<std::string_view> named = TypeInName(name);
        if (!named)
            return Fail(WARDEN_E_UNKNOWNTYPE, "the name " + name + " states no type (no \" of \")");
        Result<std::vector<MonitorType>> types = ReadMonitorTypes();
        if (!types)
            return Fail(types.error());
        const MonitorType* type = FindMonitorType(*types, *named);
        if (!type)
            return Fail(WARDEN_E_UNKNOWNTYPE,
                        "the monitor type " + std::string(*named) + " is not registered");
        Result<std::shared_ptr<store::Database>> db = Connection();
        if (!db)
            return Fail(db.error());
        // Every new record starts disabled. Declare runs only after the record exists, and its
        // failures are ignored.
        Result<store::RecordId> id = store::RecordTable(**db).Add(
            store::RecordData{name, type->name, {{"Status", "Disable"}}});
        if (!id)
            return Fail(id.error());
        Declare(*type, *db, *id);
        com::ComPtr<UserRecord> record = MakeObject<UserRecord>(*db, *id);
        if (!record)
            return E_OUTOFMEMORY;
        implementation->SetRecord(com::ComPtr<IUser>(record.get()));
        return S_OK;
    });
}

HRESULT UserStore::Remove(IUserRef* ref)
{
    return Guarded([&] {
        com::ComPtr<UserRef> implementation;
        std::string name;
        if (HRESULT hr = Named(ref, implementation, name); FAILED(hr))
            return hr;
        implementation->SetRecord(nullptr);
        Result<std::shared_ptr<store::Database>> db = Connection();
        if (!db)
            return Fail(db.error());
        Result<store::RecordId> id = store::RecordTable(**db).Remove(name);
        if (!id)
            return Fail(id.error());
        // Forget takes the store's path and the removed id, so the objects held for another store
        // are left alone.
        PluginObjects().Forget((*db)->path(), *id);
        return S_OK;
    });
}

HRESULT UserStore::get_Count(LONG* count)
{
    return Guarded([&] {
        if (!count)
            return E_POINTER;
        *count = 0;
        Result<std::shared_ptr<store::Database>> db = Connection();
        if (!db)
            return Fail(db.error());
        Result<std::int64_t> records = store::RecordTable(**db).Count();
        if (!records)
            return Fail(records.error());
        *count = static_cast<LONG>(*records);
        return S_OK;
    });
}

HRESULT UserStore::IdAt(store::Database& db, LONG index, store::RecordId& id)
{
    store::RecordTable table(db);
    // The version is read before the lock is taken. The ids are read again only when the version
    // differs from the snapshot's.
    Result<std::int64_t> version = table.RecordsVersion();
    if (!version)
        return Fail(version.error());
    std::lock_guard lock(m_mutex);
    if (*version != m_snapshot.version) {
        Result<store::RecordIds> ids = table.Ids();
        if (!ids)
            return Fail(ids.error());
        m_snapshot = std::move(*ids);
    }
    // Indexes start at 1. With three ids, 1..3 map to ids[0..2], while 0 or 4 give DISP_E_BADINDEX
    // with the current size.
    if (index < 1 || static_cast<std::size_t>(index) > m_snapshot.ids.size())
        return Fail(DISP_E_BADINDEX, "no record at " + std::to_string(index) + " of " +
                                         std::to_string(m_snapshot.ids.size()));
    id = m_snapshot.ids[static_cast<std::size_t>(index) - 1];
    return S_OK;
}

HRESULT UserStore::get_Item(LONG index, VARIANT* record)
{
    return Guarded([&] {
        if (!record)
            return E_POINTER;
        // Initialising the VARIANT first leaves it empty on every failure path.
        VariantInit(record);
        Result<std::shared_ptr<store::Database>> db = Connection();
        if (!db)
            return Fail(db.error());
        store::RecordId id = 0;
        if (HRESULT hr = IdAt(**db, index, id); FAILED(hr))
            return hr;
        com::ComPtr<UserRecord> item = MakeObject<UserRecord>(*db, id);
        if (!item)
            return E_OUTOFMEMORY;
        MoveOut(std::move(item), record);
        return S_OK;
    });
}

} // namespace ospreon::service

namespace ospreon::service {

HRESULT UserStore::SetStatusOfMany(BSTR names, BSTR status, BSTR* outcome)
{
    return Guarded([&] {
        if (!outcome)
            return E_POINTER;
        *outcome = nullptr;
        const std::string wanted = com::BstrToUtf8(status);
        // Only these two exact spellings are accepted; the comparison is case-sensitive.
        if (wanted != "Enable" && wanted != "Disable")
            return Fail(E_INVALIDARG,
                        "a monitor is started or stopped, not set to \"" + wanted + "\"");
        Result<std::shared_ptr<store::Database>> db = Connection();
        if (!db)
            return Fail(db.error());
        Result<std::vector<store::RecordTable::BatchOutcome>> done =
            store::RecordTable(**db).SetStatusOfMany(SplitNames(names), wanted);
        if (!done)
            return Fail(done.error());
        std::string marks;
        // One mark per outcome, in order. For example, a changed record, one already in that state
        // and a missing one give "+=-".
        for (store::RecordTable::BatchOutcome each : *done)
            marks += OutcomeMark(each);
        return CopyOut(marks, outcome);
    });
}

HRESULT UserStore::RemoveMany(BSTR names, BSTR* outcome)
{
    return Guarded([&] {
        if (!outcome)
            return E_POINTER;
        *outcome = nullptr;
        Result<std::shared_ptr<store::Database>> db = Connection();
        if (!db)
            return Fail(db.error());
        Result<std::vector<std::optional<store::RecordId>>> removed =
            store::RecordTable(**db).RemoveMany(SplitNames(names));
        if (!removed)
            return Fail(removed.error());
        std::string marks;
        for (const std::optional<store::RecordId>& id : *removed) {
            // '+' means the record was removed and '-' means there was none. Objects are forgotten
            // only for ids that were actually removed.
            marks += id ? '+' : '-';
            if (id)
                PluginObjects().Forget((*db)->path(), *id);
        }
        return CopyOut(marks, outcome);
    });
}

} // namespace ospreon::service
