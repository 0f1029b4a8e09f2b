#pragma once
// A plug-in's check or notification can take as long as its time-out, and a faulty
// plug-in can hang. The console makes such calls on a worker thread and waits in a
// local event loop, so the window goes on painting and its timers go on running;
// user input (clicks, keys, closing the window) waits until the call has returned.

#include <string>

#include "interfaces/service_monitor.h"

namespace ospreon::console {

using MonitorMethod = HRESULT (IServiceMonitor::*)(IUser*);

// Calls `method` of `monitor` with `record` on a worker thread that initialises COM
// for itself, and returns the call's result; for a failure, `reason` (when given)
// receives what went wrong in the plug-in's words, taken on that thread. The
// thread holds its own references to both objects for the time of the call.
HRESULT CallOnWorker(IServiceMonitor* monitor, IUser* record, MonitorMethod method,
                     std::string* reason = nullptr);

} // namespace ospreon::console
