#include "service/daemon/check_targets.h"

#include "platform/com/error_info.h"
#include "service/daemon/service_records.h"
#include "service/store/record_table.h"

namespace ospreon::daemon {

Result<store::Database*> CheckTargets::Database()
{
    if (!m_db) {
        Result<std::shared_ptr<store::Database>> opened = store::OpenDefault();
        if (!opened)
            return opened.error();
        m_db = std::move(*opened);
    }
    return m_db.get();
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

Result<store::RecordData> CheckTargets::Read(store::RecordId id)
{
    Result<store::Database*> db = [&] {
        std::lock_guard lock(m_mutex);
        return Database();
    }();
    if (!db)
        return db.error();
    // The connection serialises its users itself; the store is never closed here.
    return store::RecordTable(**db).Read(id);
}

} // namespace ospreon::daemon
