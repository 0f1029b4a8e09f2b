#pragma once
// What a worker keeps of each monitor it checks: the record's identity in the
// store, its live IUser, and the plug-in object serving it, got once through the
// record's UserFunc (which makes the object, declares its settings and gives it
// Init) and kept while the record lives. A check then costs one read of the whole
// record (Read) instead of a store query for every value the check asks for, and no
// look-up of the monitor types; and while the store's settings version stays where
// it was (it moves with every change of a record or a setting, but not with a
// result), the record as read last time. That version is read again only after a
// file of the store's folder was written (inotify): a commit by any process writes
// one before it returns, so a check never misses a change committed before it
// began. A record removed (and perhaps added again under the same name) is found
// afresh (`reopen`).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "interfaces/service_monitor.h"
#include "interfaces/user.h"
#include "interfaces/user_store.h"
#include "platform/base/result.h"
#include "platform/com/com_ptr.h"
#include "platform/os/unique_fd.h"
#include "service/store/database.h"
#include "service/store/record_data.h"

namespace ospreon::daemon {

class CheckTargets
{
public:
    struct Target
    {
        store::RecordId id = 0;
        com::ComPtr<IUser> live;
        com::ComPtr<IServiceMonitor> object;
    };

    // The monitor `name`; fails with the store's error (WARDEN_E_NORECORD when there
    // is no such record), or with the reason no plug-in object serves it (kind
    // HResult, "no plug-in object serves it: ...").
    Result<Target> Get(const std::string& name, bool reopen);

    // The record of monitor `name` as stored now; WARDEN_E_RECORDGONE once it was
    // removed. Its "Monitor_Result" may be older: the daemon writes it apart from
    // the settings.
    Result<store::RecordData> Read(const std::string& name, store::RecordId id);

private:
    // With m_mutex held.
    Result<store::Database*> Database();
    Result<std::int64_t> SettingsVersion(store::Database& db);

    std::mutex m_mutex;
    std::shared_ptr<store::Database> m_db;
    com::ComPtr<IUserStore> m_store;
    os::UniqueFd m_watch;                  // the store's folder
    std::optional<std::int64_t> m_version; // the settings version, while nothing was written since
    std::map<std::string, Target> m_targets;
    struct Kept
    {
        store::RecordId id = 0;
        std::int64_t version = -1; // the settings version it was read at
        store::RecordData data;
    };
    std::map<std::string, Kept> m_kept;
};

} // namespace ospreon::daemon
