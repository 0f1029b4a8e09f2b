#pragma once
// What a worker keeps of each monitor it checks: the record's identity in the
// store, its live IUser, and the plug-in object serving it, got once through the
// record's UserFunc (which makes the object, declares its settings and gives it
// Init) and kept while the record lives. A check then costs one read of the whole
// record (Read) instead of a store query for every value the check asks for, and no
// look-up of the monitor types. A record removed (and perhaps added again under
// the same name) is found afresh (`reopen`).

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "interfaces/service_monitor.h"
#include "interfaces/user.h"
#include "interfaces/user_store.h"
#include "platform/base/result.h"
#include "platform/com/com_ptr.h"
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

    // The record as stored now, in one read; WARDEN_E_RECORDGONE once it was removed.
    Result<store::RecordData> Read(store::RecordId id);

private:
    Result<store::Database*> Database();

    std::mutex m_mutex;
    std::shared_ptr<store::Database> m_db;
    com::ComPtr<IUserStore> m_store;
    std::map<std::string, Target> m_targets;
};

} // namespace ospreon::daemon
