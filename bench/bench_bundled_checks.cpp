// The page and free space checks as a daemon runs them, each beside its floor in the
// same run: the same exchange in a few lines of plain sockets, or one statvfs; and
// beside both the monitoring plug-ins' check_http and check_disk run on the same
// server and path, where they are installed.

#include <array>
#include <string>
#include <vector>

#include <cerrno>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plugins/common/plugin_log.h"
#include "plugins/pagewarden/pagewarden_check.h"
#include "plugins/volumewarden/volumewarden_check.h"
#include "tests/support/fake_user.h"
#include "tests/support/http_stub.h"
#include "tests/support/temp_home.h"
#include "web/fetch_page.h"

// Passed to posix_spawn so the plug-ins run with this process's environment.
extern char** environ;

namespace {

using ospreon::test::FakeUser;
using ospreon::test::HttpStub;

// The installed plug-ins are looked for here; when they are absent, their rows are skipped.
constexpr char kMonitoringPlugins[] = "/usr/lib/nagios/plugins/";

std::string Page(std::size_t bytes)
{
    std::string page;
    page.reserve(bytes);
    // Appends numbered paragraphs until the page reaches the size, then truncates it to exactly
    // that size, so the last paragraph may be cut. The same size always yields the same page,
    // which lets a check's expected flag be computed from a fresh copy.
    for (std::size_t i = 0; page.size() < bytes; ++i)
        page += "<p>line " + std::to_string(i) + "</p>\n";
    page.resize(bytes);
    return page;
}

// One server per page size for the whole run, as a monitored site is.
HttpStub& Server(std::size_t bytes)
{
    static HttpStub small;
    static HttpStub large;
    // The lambda runs once, on the first call, and fills both stubs.
    static const bool filled = [] {
        small.SetResponse({200, Page(10 * 1024), {}});
        large.SetResponse({200, Page(1024 * 1024), {}});
        return true;
    }();
    (void)filled;
    // Any size above 10 KiB gets the 1 MiB page. Server and Page therefore agree only for the two
    // sizes the rows use.
    return bytes > 10 * 1024 ? large : small;
}

std::string Flag(const std::string& form, const std::string& page)
{
    if (form == "SIZE")
        return "SIZE:" + std::to_string(page.size());
    if (form == "SUM")
        return "SUM:" + std::to_string(ospreon::pagewarden::ByteSum(page));
    // Takes 12 characters starting 20 before the end, which needs a page of at least 20 bytes. For
    // 10240 bytes these are the characters at positions 10220 through 10231.
    return "STR:" + page.substr(page.size() - 20, 12);
}

void BM_PagewardenCheck(benchmark::State& state, std::size_t bytes, std::string form)
{
    ospreon::test::TempHome home;
    ospreon::plugin::SetLogFile((home.path() / "Pagewarden.log").string());
    HttpStub& server = Server(bytes);
    auto user = FakeUser::Create("Pagewarden of bench", "Pagewarden");
    user->Set("Monitor_Parameter", server.BaseUrl() + "/page");
    user->Set("MonitorExt_SuccessFlag", Flag(form, Page(bytes)));
    // One check object serves every iteration, as in a daemon that runs the same monitor again and
    // again.
    ospreon::pagewarden::PagewardenCheck check;
    for (auto _ : state) {
        // A result other than S_OK ends the row with an error, so failures are never timed as if
        // they were checks.
        if (check.Monitor(user.get()) != S_OK) {
            state.SkipWithError("the check failed");
            return;
        }
        // Drops what the fake user recorded during this check before the next one.
        user->ClearCalls();
    }
}
BENCHMARK_CAPTURE(BM_PagewardenCheck, 10KB_SIZE, 10 * 1024, "SIZE")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PagewardenCheck, 10KB_SUM, 10 * 1024, "SUM")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PagewardenCheck, 10KB_STR, 10 * 1024, "STR")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PagewardenCheck, 1MB_SIZE, 1024 * 1024, "SIZE")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PagewardenCheck, 1MB_SUM, 1024 * 1024, "SUM")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PagewardenCheck, 1MB_STR, 1024 * 1024, "STR")->Unit(benchmark::kMicrosecond);

// The fetch alone, as the page check makes it: a new connection each time.
void BM_FetchPage(benchmark::State& state, std::size_t bytes)
{
    HttpStub& server = Server(bytes);
    const std::string url = server.BaseUrl() + "/page";
    for (auto _ : state) {
        std::string body;
        unsigned size = 0;
        ospreon::web::FetchDetail detail;
        // The same 5000 ms is given as the total in the detail and as the time-out argument. An
        // empty return means the fetch succeeded.
        detail.totalMs = 5000;
        if (!ospreon::web::FetchPage(url, "", "", "", body, 5000, "", "", size, &detail).empty()) {
            state.SkipWithError("the fetch failed");
            return;
        }
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK_CAPTURE(BM_FetchPage, 10KB, 10 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FetchPage, 1MB, 1024 * 1024)->Unit(benchmark::kMicrosecond);

// The floor: connect, send the request, receive until the server closes, close.
void BM_PageSocketFloor(benchmark::State& state, std::size_t bytes)
{
    HttpStub& server = Server(bytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The loopback address and port are set directly, so no name is resolved inside the timed
    // loop.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    // An HTTP/1.0 request makes the server close after its answer, and that close ends the receive
    // loop below.
    const std::string request = "GET /page HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // The buffer is reused, so a 1 MiB page takes at least 16 receive calls.
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) ||
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
            state.SkipWithError("the exchange failed");
            if (fd >= 0)
                ::close(fd);
            return;
        }
        std::size_t received = 0;
        // Stops when the server closes (0) or on an error (-1). The count includes the headers as
        // well as the body.
        for (ssize_t got; (got = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
            received += static_cast<std::size_t>(got);
        ::close(fd);
        benchmark::DoNotOptimize(received);
    }
}
BENCHMARK_CAPTURE(BM_PageSocketFloor, 10KB, 10 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PageSocketFloor, 1MB, 1024 * 1024)->Unit(benchmark::kMicrosecond);

// Runs a monitoring plug-in and waits for it; false when it cannot be started.
bool RunPlugin(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The plug-in's output goes to /dev/null; its stderr stays on the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // argv[0] must be a full path, because posix_spawn does not search PATH.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    // Waits again when a signal interrupts waitpid. The exit status is not examined, so a plug-in
    // that reports CRITICAL still counts as a run.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void RunPluginRows(benchmark::State& state, const std::vector<std::string>& args)
{
    // A plug-in that is not installed skips its row with a hint instead of failing every
    // iteration.
    if (::access(args[0].c_str(), X_OK) != 0) {
        state.SkipWithError(
            (args[0] + " is not installed (Debian: monitoring-plugins-basic)").c_str());
        return;
    }
    for (auto _ : state) {
        if (!RunPlugin(args)) {
            state.SkipWithError(("cannot run " + args[0]).c_str());
            return;
        }
    }
}

void BM_CheckHttp(benchmark::State& state, std::size_t bytes)
{
    HttpStub& server = Server(bytes);
    // Every paragraph of the page contains "</p>", so the string search finds it in both sizes.
    RunPluginRows(state, {std::string(kMonitoringPlugins) + "check_http", "-H", "127.0.0.1", "-p",
                          std::to_string(server.port()), "-u", "/page", "-s", "</p>"});
}
BENCHMARK_CAPTURE(BM_CheckHttp, 10KB, 10 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckHttp, 1MB, 1024 * 1024)->Unit(benchmark::kMicrosecond);

void BM_VolumewardenCheck(benchmark::State& state)
{
    ospreon::test::TempHome home;
    ospreon::plugin::SetLogFile((home.path() / "Volumewarden.log").string());
    auto user = FakeUser::Create("Volumewarden of bench", "Volumewarden");
    user->Set("Monitor_Parameter", home.path().string());
    // A threshold of 1 is used for the free space check.
    user->Set("Ext_Free space threshold (Mb)", "1");
    ospreon::volumewarden::VolumewardenCheck check;
    for (auto _ : state) {
        if (check.Monitor(user.get()) != S_OK) {
            state.SkipWithError("the check failed");
            return;
        }
        user->ClearCalls();
    }
}
BENCHMARK(BM_VolumewardenCheck)->Unit(benchmark::kMicrosecond);

void BM_StatvfsFloor(benchmark::State& state)
{
    ospreon::test::TempHome home;
    const std::string path = home.path().string();
    for (auto _ : state) {
        struct statvfs fs;
        // Handing the result to DoNotOptimize keeps the call from being optimised away.
        benchmark::DoNotOptimize(::statvfs(path.c_str(), &fs));
    }
}
BENCHMARK(BM_StatvfsFloor)->Unit(benchmark::kMicrosecond);

void BM_CheckDisk(benchmark::State& state)
{
    ospreon::test::TempHome home;
    // A warning and a critical level of 1, on the same temporary path the Volumewarden row checks.
    RunPluginRows(state, {std::string(kMonitoringPlugins) + "check_disk", "-w", "1", "-c", "1",
                          "-p", home.path().string()});
}
BENCHMARK(BM_CheckDisk)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
