/*
 * Writes monitor states and "Monitor_Result" values through a store connection opened with a short
 * busy time-out. Result writes first run Revalidate, which compares the store's data_version with
 * the last one seen and empties the m_stored cache when it has moved. Write then skips a text that
 * matches the cache. Otherwise it reads the record's stored value, puts the new text only when the
 * two differ, and caches it.
 */
#include "service/daemon/store_sink.h"

#include "interfaces/service_errors.h"
#include "service/store/monitor_state.h"
#include "service/store/record_table.h"

namespace ospreon::daemon {

Result<std::unique_ptr<StoreFileSink>> StoreFileSink::Open(const std::string& path)
{
    Result<std::shared_ptr<store::Database>> db = store::Open(path);
    if (!db)
        return db.error();
    (*db)->SetBusyTimeout(kBusyMs);
    return std::unique_ptr<StoreFileSink>(new StoreFileSink(std::move(*db)));
}

Result<void>
StoreFileSink::WriteStates(const std::vector<std::pair<std::string, store::MonitorState>>& states)
{
    return store::MonitorStateTable(*m_db).Write(states);
}

Result<void> StoreFileSink::Revalidate()
{
    // data_version moves with every commit of another connection, never with ours.
    Result<std::int64_t> version = store::MonitorStateTable(*m_db).DataVersion();
    if (!version)
        return version.error();
    // Starting from the initial -1, the first version that differs resets the cache and is
    // adopted.
    if (*version != m_dataVersion) {
        m_stored.clear();
        m_dataVersion = *version;
    }
    return {};
}

Result<void> StoreFileSink::WriteResult(const std::string& name, const std::string& text)
{
    if (Result<void> checked = Revalidate(); !checked)
        return checked;
    return Write(name, text);
}

Result<void> StoreFileSink::WriteResults(const std::map<std::string, std::string>& results,
                                         std::vector<std::string>& written)
{
    if (Result<void> checked = Revalidate(); !checked)
        return checked;
    for (const auto& [name, text] : results) {
        if (Result<void> put = Write(name, text); !put)
            return put;
        // Names are added in map order up to the first failure; results written before a failure
        // stay written.
        written.push_back(name);
    }
    return {};
}

Result<void> StoreFileSink::Write(const std::string& name, const std::string& text)
{
    if (auto known = m_stored.find(name); known != m_stored.end() && known->second == text)
        return {};
    // Dropped before the look-up, so a failure below leaves no stale entry and the next call reads
    // the store again.
    m_stored.erase(name);
    store::RecordTable records(*m_db);
    Result<store::RecordId> id = records.Find(name);
    if (!id) {
        // A missing record counts as success, with nothing cached.
        if (id.error().code == WARDEN_E_NORECORD)
            return {};
        return id.error();
    }
    Result<std::optional<std::string>> stored = records.Value(*id, "Monitor_Result");
    if (!stored)
        return stored.error();
    // A missing value (nullopt) never equals the text, so it is written.
    if (*stored != text) {
        if (Result<bool> put = records.Put(*id, "Monitor_Result", text); !put) {
            // A record removed between Find and Put counts as done, and its text is not cached.
            if (put.error().code == WARDEN_E_RECORDGONE)
                return {};
            return put.error();
        }
    }
    // Reached both when the stored value already matched and after a successful Put.
    m_stored[name] = text;
    return {};
}

void StoreFileSink::Idle()
{
    sqlite::CheckpointIdle(kIdleCheckpoint);
}

bool StoreFileSink::IsBusy(const Error& error) const
{
    // Only HResult errors carrying WARDEN_E_BUSY count; the writer retries with growing waits on
    // these and waits longer after anything else.
    return error.kind == ErrorKind::HResult && error.code == WARDEN_E_BUSY;
}

} // namespace ospreon::daemon
