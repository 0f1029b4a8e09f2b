#pragma once
// One worker process: `wardenhost --worker 3` started from this program's own file,
// with its end of a SOCK_SEQPACKET socket pair as descriptor 3 and nothing else
// inherited (every other descriptor of the daemon, the instance lock above all, is
// close-on-exec). A worker ignores SIGTERM, SIGINT and SIGHUP: a stop sent to the
// whole process group (Ctrl-C, a service manager's kill) is the daemon's to handle,
// and the daemon ends its workers itself.
//
// The daemon reaps its children through SIGCHLD; this object never waits. Ending
// it kills the process unless its end was already collected (Ended).

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/base/result.h"
#include "platform/os/unique_fd.h"

namespace ospreon::daemon {

class WorkerProcess
{
public:
    static Result<std::unique_ptr<WorkerProcess>> Start(const std::string& program, int threads);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    int fd() const { return m_socket.get(); }
    pid_t pid() const { return m_pid; }

    // SIGKILL, unless the process was already collected.
    void Kill();
    // Closes the daemon's end: the worker ends by itself once it sees that.
    void CloseSocket() { m_socket.reset(); }
    // The process was collected by waitpid: its id may already belong to another.
    void Ended() { m_ended = true; }

private:
    WorkerProcess(os::UniqueFd socket, pid_t pid) : m_socket(std::move(socket)), m_pid(pid) {}

    os::UniqueFd m_socket;
    pid_t m_pid;
    bool m_ended = false;
};

} // namespace ospreon::daemon
