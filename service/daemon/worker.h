#pragma once
// Worker mode: `wardenhost --worker FD`. Runs the calls the scheduler sends over
// the socket FD, each on the plug-in object that the record's UserFunc gives in
// this process, and answers each with its HRESULT: checks on a pool of `threads`
// threads (saying when each begins; a thread whose call the scheduler abandoned is
// replaced), alarm calls on a thread each, whose commands run under
// CommandTimeout(). Ends as soon as the scheduler's end closes, whatever is still
// running, and ends the commands still running with it.

#include <chrono>

namespace ospreon::daemon {

// How long a repair command may run unless the configuration's "CommandTimeout"
// (seconds) says otherwise; past it, it is ended with its process group.
inline constexpr std::chrono::seconds kCommandTimeout{300};

class ServiceLog;

// The configured time-out of repair commands; a value that is no number of seconds
// is said in `log` and the default used.
std::chrono::seconds CommandTimeout(ServiceLog* log);

// Never returns normally: the process ends with _exit, so calls still running on
// other threads are simply abandoned.
[[noreturn]] void RunWorker(int fd, int threads);

} // namespace ospreon::daemon
