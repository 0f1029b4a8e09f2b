#include "tests/support/silent_resolver.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace ospreon::test {

namespace {

// Exit statuses of the child before exec: the step that failed, reported back.
constexpr int kNoNamespace = 90;
constexpr int kNoLoopback = 91;
constexpr int kNoMount = 92;
constexpr int kNoSocket = 93;

const char* StepText(int status)
{
    switch (status) {
    case kNoNamespace:
        return "cannot make a network and mount namespace (unshare)";
    case kNoLoopback:
        return "cannot bring up the loopback interface in the namespace";
    case kNoMount:
        return "cannot mount a resolv.conf of its own in the namespace";
    case kNoSocket:
        return "cannot take UDP port 53 in the namespace";
    default:
        return nullptr;
    }
}

} // namespace

Result<ResolverRun> RunWithSilentResolver(const std::vector<std::string>& argv,
                                          const std::filesystem::path& scratch)
{
    const std::filesystem::path resolvConf = scratch / "resolv.conf";
    // With one attempt and a 30-second timeout, a lookup stalls for about 30 seconds instead of
    // failing fast.
    std::ofstream(resolvConf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
    // The argument pointers and the config path are prepared before fork so that the child needs
    // no allocation; execv takes argv[0] as a path and does not search PATH.
    std::vector<char*> pointers;
    for (const std::string& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    const std::string conf = resolvConf.string();

    int output[2];
    // O_CLOEXEC closes both pipe ends in the child at exec, but the dup2 copies on stdout and
    // stderr do not carry the flag and stay open.
    if (::pipe2(output, O_CLOEXEC) != 0)
        return Error::Errno(errno, std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0)
        return Error::Errno(errno, std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // Only system calls from here on: this is a child of a threaded process.
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
            ::_exit(kNoNamespace);
        ifreq lo{};
        std::strcpy(lo.ifr_name, "lo");
        const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (control < 0 || ::ioctl(control, SIOCGIFFLAGS, &lo) != 0)
            ::_exit(kNoLoopback);
        lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
        if (::ioctl(control, SIOCSIFFLAGS, &lo) != 0)
            ::_exit(kNoLoopback);
        // Making every mount private first keeps the bind mount from spreading back to the
        // parent's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            ::_exit(kNoMount);
        // Taken and never read: every query waits for an answer that never comes.
        const int server = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address))
            ::_exit(kNoSocket);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(output[1]);
    ResolverRun run;
    char buffer[4096];
    // read returns 0 only once every write end is closed, which is why the parent closed its own
    // copy first.
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The status is the exit code, or the signal number negated: a child killed by SIGKILL gives
    // -9.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // Only exit statuses 90 to 93 become errors; the 127 from a failed execv is returned as an
    // ordinary run.
    if (const char* step = WIFEXITED(status) ? StepText(run.status) : nullptr)
        return Error::Plain(step);
    return run;
}

} // namespace ospreon::test
