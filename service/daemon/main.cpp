// wardenhost: the monitor service daemon. Without options it detaches and runs the
// started monitors until SIGTERM; `--worker FD` is the worker mode the daemon
// starts itself in.

#include <fcntl.h>
#include <malloc.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/com_scope.h"
#include "platform/os/paths.h"
#include "service/daemon/instance.h"
#include "service/daemon/scheduler.h"
#include "service/daemon/worker.h"
#include "service/store/database.h"

namespace {

using namespace ospreon;

constexpr char kUsage[] =
    "Usage: wardenhost [OPTION]...\n"
    "Run the started monitors of $OSPREON_HOME on their intervals, count their\n"
    "failures and raise their alarms. One instance runs per OSPREON_HOME.\n"
    "\n"
    "  --foreground   stay in the foreground; log lines also go to standard error\n"
    "  --workers N    shared check workers (default 1: a worker's threads wait on\n"
    "                 the network and the disk, and each process costs memory);\n"
    "                 with the workers for suspect checks and for alarm calls, and\n"
    "                 those being replaced, at most 2 x (N + 3) worker processes\n"
    "  --threads N    threads of each worker (default 8)\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "SIGTERM stops the daemon, SIGHUP reloads the configuration, the monitor types\n"
    "and changed plug-in modules. `wardenctl status` shows whether it runs.\n";

struct Arguments
{
    bool foreground = false;
    int workers = 1;
    int threads = 8;
    int workerFd = -1;
};

bool ReadCount(const char* text, int& value)
{
    char* end = nullptr;
    const long number = text ? std::strtol(text, &end, 10) : 0;
    if (!text || *end != '\0' || number < 1 || number > 1024)
        return false;
    value = static_cast<int>(number);
    return true;
}

// The exit status when the arguments end the run (help, version, a mistake).
std::optional<int> Parse(int argc, char** argv, Arguments& arguments)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("wardenhost %s\n", OSPREON_VERSION);
            return 0;
        }
        if (option == "--foreground") {
            arguments.foreground = true;
        } else if (option == "--workers" && ReadCount(value, arguments.workers)) {
            ++i;
        } else if (option == "--threads" && ReadCount(value, arguments.threads)) {
            ++i;
        } else if (option == "--worker" && value) {
            arguments.workerFd = std::atoi(value);
            ++i;
        } else {
            std::fprintf(stderr, "wardenhost: unknown or incomplete option '%s'\n%s",
                         option.c_str(), "Try 'wardenhost --help'.\n");
            return 2;
        }
    }
    return std::nullopt;
}

std::string ThisProgram()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "wardenhost";
}

// Leaves the terminal: a child in a session of its own carries on; the parent ends
// at once. The instance lock, taken before, stays with the child.
void Detach()
{
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("wardenhost: fork");
        std::exit(1);
    }
    if (child > 0)
        ::_exit(0);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2 && null >= 0; ++fd)
        ::dup2(null, fd);
    if (null > 2)
        ::close(null);
}

int RunDaemon(const Arguments& arguments)
{
    const std::filesystem::path runFolder = os::HomeFolder("run");
    Result<daemon::InstanceLock> lock = daemon::InstanceLock::Acquire(runFolder);
    if (!lock) {
        std::fprintf(stderr, "wardenhost: %s\n", lock.error().message.c_str());
        return 1;
    }
    // A store that is missing, empty or damaged is never taken for a new one: the
    // daemon refuses to start, where the one who started it reads why.
    if (Result<void> usable = store::Verify(store::DefaultPath()); !usable) {
        std::fprintf(stderr, "wardenhost: cannot start: %s\n", usable.error().message.c_str());
        daemon::ServiceLog refusal(false);
        refusal.ConfigureDefault();
        refusal.Write("cannot start: " + usable.error().message);
        return 1;
    }
    if (!arguments.foreground)
        Detach();
    lock->RecordPid();

    // Read through a signalfd in the scheduler's loop, SIGCHLD included: the ends
    // of the workers are collected there. Workers unblock them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&signals, signal);
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    os::UniqueFd signalFd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!signalFd) {
        std::fprintf(stderr, "wardenhost: cannot make a signal descriptor: %s\n",
                     std::strerror(errno));
        return 1;
    }

    const com::ComScope com;
    daemon::ServiceLog log(arguments.foreground);
    log.Configure();
    Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
    if (!db) {
        log.Write("cannot open the store: " + db.error().message);
        return 1;
    }
    daemon::Scheduler scheduler({ThisProgram(), runFolder, arguments.workers, arguments.threads},
                                log, *db);
    return scheduler.Run(signalFd.get());
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (std::optional<int> status = Parse(argc, argv, arguments))
        return *status;
    if (arguments.workerFd >= 0) {
        // One heap for a worker's threads: they allocate little, mostly one at a
        // time, and an arena of its own for each kept some 250 KB resident per
        // thread on the watched machine.
        (void)::mallopt(M_ARENA_MAX, 1);
        daemon::RunWorker(arguments.workerFd, arguments.threads);
    }
    return RunDaemon(arguments);
}
