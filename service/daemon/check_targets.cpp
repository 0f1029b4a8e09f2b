#include "service/daemon/check_targets.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include "platform/com/error_info.h"
#include "service/daemon/service_records.h"
#include "service/store/monitor_state.h"
#include "service/store/record_table.h"

namespace ospreon::daemon {

Result<store::Database*> CheckTargets::Database()
{
    if (!m_db) {
        Result<std::shared_ptr<store::Database>> opened = store::OpenDefault();
        if (!opened)
            return opened.error();
        m_db = std::move(*opened);
        // SQLite writes every commit of any process into the store's -wal (and a
        // checkpoint into the store) with write(2): a change to a file of the
        // folder, told before the commit returns. Without a watch, every check
        // asks the store.
        os::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        const std::filesystem::path folder = std::filesystem::path(m_db->path()).parent_path();
        if (watch && ::inotify_add_watch(watch.get(), folder.c_str(),
                                         IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) >= 0)
            m_watch = std::move(watch);
    }
    return m_db.get();
}

Result<std::int64_t> CheckTargets::SettingsVersion(store::Database& db)
{
    bool changed = !m_watch || !m_version;
    if (m_watch) {
        // Taken before the version is read: a commit after it is seen next time.
        alignas(inotify_event) char events[4096];
        while (::read(m_watch.get(), events, sizeof events) > 0)
            changed = true;
    }
    if (!changed)
        return *m_version;
    m_version.reset();
    Result<std::int64_t> version = store::MonitorStateTable(db).SettingsVersion();
    if (version)
        m_version = *version;
    return version;
}

Result<CheckTargets::Target> CheckTargets::Get(const std::string& name, bool reopen)
{
    std::lock_guard lock(m_mutex);
    if (!reopen) {
        if (auto found = m_targets.find(name); found != m_targets.end())
            return found->second;
    }
    m_targets.erase(name);
    Result<store::Database*> db = Database();
    if (!db)
        return db.error();
    if (!m_store) {
        Result<ComPtr<IUserStore>> store = OpenUserStore();
        if (!store)
            return store.error();
        m_store = std::move(*store);
    }
    Target target;
    Result<store::RecordId> id = store::RecordTable(**db).Find(name);
    if (!id)
        return id.error();
    target.id = *id;
    Result<ComPtr<IUser>> live = OpenRecord(m_store.get(), name);
    if (!live)
        return live.error();
    target.live = std::move(*live);
    com::ClearErrorInfo();
    if (HRESULT hr = ServingObject(target.live.get(), target.object); FAILED(hr))
        return Error::HResult(hr, "no plug-in object serves it: " + com::TakeFailureText(hr));
    m_targets.emplace(name, target);
    return target;
}

Result<store::RecordData> CheckTargets::Read(const std::string& name, store::RecordId id)
{
    Result<store::Database*> db = [&] {
        std::lock_guard lock(m_mutex);
        return Database();
    }();
    if (!db)
        return db.error();
    // The connection serialises its users itself; the store is never closed here.
    Result<std::int64_t> version = [&] {
        std::lock_guard lock(m_mutex);
        return SettingsVersion(**db);
    }();
    if (!version)
        return version.error();
    {
        std::lock_guard lock(m_mutex);
        if (auto kept = m_kept.find(name);
            kept != m_kept.end() && kept->second.id == id && kept->second.version == *version)
            return kept->second.data;
    }
    // Read after the version: at least as new as it says.
    Result<store::RecordData> data = store::RecordTable(**db).Read(id);
    if (!data)
        return data;
    std::lock_guard lock(m_mutex);
    m_kept[name] = Kept{id, *version, *data};
    return data;
}

} // namespace ospreon::daemon
