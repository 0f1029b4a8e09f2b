#include "service/daemon/worker_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace ospreon::daemon {

Result<std::unique_ptr<WorkerProcess>> WorkerProcess::Start(const std::string& program, int threads)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return Error::Errno(errno,
                            std::string("cannot make a worker socket: ") + std::strerror(errno));
    os::UniqueFd ours(pair[0]);
    os::UniqueFd theirs(pair[1]);
    // Everything the child needs is built before fork: after it, only calls that
    // are safe in a child of a threaded process.
    const std::string threadText = std::to_string(threads);
    const char* argv[] = {program.c_str(), "--worker",         "3",
                          "--threads",     threadText.c_str(), nullptr};
    sigset_t none;
    sigemptyset(&none);
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    const pid_t pid = ::fork();
    if (pid < 0)
        return Error::Errno(errno, std::string("cannot start a worker: ") + std::strerror(errno));
    if (pid == 0) {
        // Ignored dispositions survive exec; the commands a worker starts get the
        // default ones back (os::Spawn).
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &ignore, nullptr);
        // The scheduler blocks the signals it reads from a signalfd.
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(theirs.get(), 3) < 0)
            ::_exit(127);
        ::execv(program.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    return std::unique_ptr<WorkerProcess>(new WorkerProcess(std::move(ours), pid));
}

WorkerProcess::~WorkerProcess()
{
    m_socket.reset();
    Kill();
}

void WorkerProcess::Kill()
{
    if (!m_ended)
        ::kill(m_pid, SIGKILL);
}

} // namespace ospreon::daemon
