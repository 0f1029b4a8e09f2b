#pragma once
// What the creation wizard needs of the main frame: the monitor list's names, a
// monitor's record, and the Options command ("Proxy Setting").

#include <QString>
#include <QStringList>

#include "interfaces/user.h"
#include "platform/com/com_ptr.h"

namespace ospreon::creation {

class CreationHost
{
public:
    virtual ~CreationHost() = default;
    // Whether a row of the list shows `recordName`, letter case ignored.
    virtual bool IsMonitorNameInList(const QString& recordName) const = 0;
    // The record names of the list's rows, first to last.
    virtual QStringList monitorNames() const = 0;
    // The record of the monitor `recordName`; null when there is none.
    virtual com::ComPtr<IUser> FindMonitorRecord(const QString& recordName) = 0;
    // The Options command; the wizard stays open underneath.
    virtual void OnOptions() = 0;
};

} // namespace ospreon::creation
