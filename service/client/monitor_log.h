#pragma once
// A monitor's log file name, changed as the front ends change it: stored only when
// it differs in more than letter case, and opened at once by the monitor's plug-in
// object (its Init), so the next line goes to the new file.

#include <string>

#include "interfaces/user.h"
#include "platform/base/result.h"

namespace ospreon::client {

// Whether the name was stored (false: the stored one already equals it ignoring
// case; a record without one takes any name but ""). Fails, with the service's reason, when the
// stored name cannot be read or the new one cannot be written. A record whose type has no plug-in
// object keeps the name for when it has one.
Result<bool> UpdateLogFile(IUser* record, const std::string& name);

} // namespace ospreon::client
