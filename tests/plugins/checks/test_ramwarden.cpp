// Ramwarden: the memory load of the machine against a percentage, then the working
// set of the first process whose executable name starts with the record's name.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plugins/ramwarden/ramwarden_check.h"
#include "tests/plugins/checks/check_support.h"

// Tests the Ramwarden memory check, which compares the machine's memory load with a percentage
// limit and then, if that passes, compares the working set of the first matching process with a
// limit in KB. RamwardenFabricated builds a proc tree in a temporary folder and points the check
// at it through OSPREON_TEST_PROC_ROOT, changing meminfo and per-process files between cases.
// RamwardenRealProcess leaves the proc root alone. It spawns a copy of memory_holder under a name
// unique to this test process, then kills and restarts it to change the real process table. Each
// table-driven case removes the log, builds a fresh FakeUser record, runs Monitor, and compares
// its HRESULT and logged lines with the expected ones.
extern char** environ;

namespace ospreon::test {
namespace {

namespace fs = std::filesystem;
using ramwarden::RamwardenCheck;

// Record keys the check reads; the strings must match the check's own keys exactly.
constexpr char kPercent[] = "Ext_Maximum Usuage Percentage";
constexpr char kName[] = "Monitor_Parameter";
constexpr char kSize[] = "Ext_The Memory Usage Not Extend (Kb)";

using Record = std::vector<std::pair<std::string, std::string>>;

// A process name of 259 characters, longer than any file name Linux allows.
std::string LongName259()
{
    std::string name = "LongNamed";
    // Cycles the alphabet by the current length: the first letter appended, at size 9, is 'a' + 9
    // % 26 = 'j', and the loop stops once the name reaches 259 characters.
    while (name.size() < 259)
        name += static_cast<char>('a' + name.size() % 26);
    return name;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // Creating the parent folders first lets callers write a pid's comm or status without making
    // its folder; binary mode writes each newline as given.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(RamwardenModule, RegistersIsCreatedByProgIdAndDeclaresOnce)
{
    // The third list is the exact sequence of declaration calls expected, with 90 as the
    // percentage's default; the lambda then runs one check against the created monitor.
    ExpectRegisteredModuleDeclaresOnce({
        "Ramwarden",
        MakeGuid("F63F544A-5F2F-4756-86A2-263709242D54"),
        {"put_InfoName(8,DisplayName)", "put_InfoVal(DisplayName,Process(Service) Name)",
         "put_InfoName(8,Monitor_Voice)", "put_InfoVal(Monitor_Voice,)",
         "put_InfoName(8,Ext_The Memory Usage Not Extend (Kb))",
         "put_InfoVal(Ext_The Memory Usage Not Extend (Kb),)",
         "put_InfoName(8,Ext_Maximum Usuage Percentage)",
         "put_InfoVal(Ext_Maximum Usuage Percentage,90)"},
        {"DisplayName", "Monitor_Voice", kSize, kPercent},
        [](IServiceMonitor* monitor, const fs::path& logFile) {
            auto record = FakeUser::Create("Ramwarden of probe", "Ramwarden");
            // A limit that is not a number is logged with its raw text, yet Monitor returns S_OK,
            // and with no process name set nothing else is logged.
            record->Set(kPercent, "abc");
            EXPECT_EQ(monitor->Monitor(record.get()), S_OK);
            EXPECT_EQ(ReadLogLines(logFile),
                      LinesOf({"Get Parameter [Ext_Maximum Usuage Percentage] failure,value=abc"}));
        },
    });
}

// A proc root of our making: a meminfo of a chosen load and a few processes.
class RamwardenFabricated : public CheckTest
{
protected:
    void SetUp() override
    {
        CheckTest::SetUp();
        // The only process here with an executable link named holder and a working set, so every
        // successful lookup of holder must land on it: 2048 kB.
        AddProcess("101", "/usr/bin/holder", "VmRSS:\t    2048 kB\n");
        // A kernel thread: no executable, no working set.
        WriteFile(Root() / "102/comm", "idlethread\n");
        WriteFile(Root() / "102/status", "Name:\tidlethread\nState:\tI (idle)\n");
        // Processes whose status cannot be read: "locked", and namesakes of "holder"
        // that must not hide it, wherever they stand in the list.
        WriteFile(Root() / "103/comm", "locked\n");
        for (int pid = 201; pid <= 208; ++pid)
            WriteFile(Root() / std::to_string(pid) / "comm", "holder\n");
        // The executable's file name is 300 characters: the 259-character name followed by 41
        // 'q's, so only a match on the first 259 characters finds it, with 4096 kB.
        AddProcess("104", "/opt/" + LongName259() + std::string(41, 'q'), "VmRSS:\t4096 kB\n");
    }

    fs::path Root() const { return root.path(); }

    void AddProcess(const std::string& pid, const std::string& executable,
                    const std::string& status)
    {
        fs::create_directories(Root() / pid);
        fs::create_symlink(executable, Root() / pid / "exe"); // the target need not exist
        // No case looks up the status Name x, so each match these processes give comes from the
        // executable link's file name.
        WriteFile(Root() / pid / "status", "Name:\tx\n" + status + "Threads:\t1\n");
    }

    void SetLoad(std::optional<unsigned> percent)
    {
        // Removing first means a case without a load sees no meminfo left from the case before it.
        fs::remove(Root() / "meminfo");
        // Only MemTotal and MemAvailable give the intended load: for 91, MemAvailable is 1000 -
        // 910 = 90 kB, so 91 percent is in use; with MemFree of 1 kB, a load of 90 would read as
        // nearly 100 and fail the at-the-limit case.
        if (percent)
            WriteFile(Root() / "meminfo", "MemTotal:  1000 kB\nMemFree:  1 kB\nMemAvailable: " +
                                              std::to_string(1000 - 10 * *percent) + " kB\n");
    }

    TempDir root;
    // Declared after root so root exists when its path is read; the check then reads its proc
    // files under that folder for as long as the fixture lives.
    ScopedEnv rootVariable{"OSPREON_TEST_PROC_ROOT", root.path().string()};
};

TEST_F(RamwardenFabricated, ChecksTheLoadThenTheNamedProcess)
{
    // load is the percentage SetLoad writes, faults lists the keys whose reading fails, and
    // messages are the expected log lines in order.
    struct Case
    {
        const char* name;
        Record record;
        std::optional<unsigned> load; // nullopt: no meminfo
        std::vector<std::string> faults;
        HRESULT hr;
        std::vector<std::string> messages;
    };
    // The message carries the full meminfo path and the system's error text, and ends in a newline
    // like the other check messages.
    const std::string noMeminfo = "Get Memory Usage failure,cannot read " +
                                  (Root() / "meminfo").string() + ": No such file or directory\n";
    // A load up to and including the limit passes: 90 against 90 goes on to the process, 2048 kB
    // against 4096. A limit is read by its leading number, so " +95%" is 95. A limit of 0, given
    // or unset, is logged, turns the load test off and needs no meminfo. A limit of -1 passes even
    // a load of 100.
    const std::vector<Case> cases = {
        {"load above the limit",
         {{kPercent, "90"}, {kName, "holder"}, {kSize, "4096"}},
         91,
         {},
         E_FAIL,
         {"Test failure,the memory usage is 91 percent\n"}},
        {"load at the limit leaves it to the process",
         {{kPercent, "90"}, {kName, "holder"}, {kSize, "4096"}},
         90,
         {},
         S_OK,
         {}},
        {"limit read by its leading number",
         {{kPercent, " +95%"}, {kName, ""}},
         96,
         {},
         E_FAIL,
         {"Test failure,the memory usage is 96 percent\n"}},
        {"limit -1 is never exceeded", {{kPercent, "-1"}, {kName, ""}}, 100, {}, S_OK, {}},
        {"limit without a number is logged, the process still checked",
         {{kPercent, "abc"}, {kName, "holder"}, {kSize, "1"}},
         99,
         {},
         E_FAIL,
         {"Get Parameter [Ext_Maximum Usuage Percentage] failure,value=abc",
          "holder mem size is 2048 KB, extend the desire\n"}},
        {"no limit reads 0",
         {{kName, ""}},
         99,
         {},
         S_OK,
         {"Get Parameter [Ext_Maximum Usuage Percentage] failure,value=0"}},
        {"load that cannot be read",
         {{kPercent, "90"}, {kName, "holder"}},
         std::nullopt,
         {},
         E_FAIL,
         {noMeminfo}},
        {"unset limit needs no load",
         {{kPercent, "0"}, {kName, ""}},
         std::nullopt,
         {},
         S_OK,
         {"Get Parameter [Ext_Maximum Usuage Percentage] failure,value=0"}},
        {"process above its limit",
         {{kPercent, "90"}, {kName, "holder"}, {kSize, "2047"}},
         50,
         {},
         E_FAIL,
         {"holder mem size is 2048 KB, extend the desire\n"}},
        {"process at its limit",
         {{kPercent, "90"}, {kName, "holder"}, {kSize, "2048"}},
         50,
         {},
         S_OK,
         {}},
        {"a prefix in other letter case matches, logged as configured",
         {{kPercent, "90"}, {kName, "HOLD"}, {kSize, "1"}},
         50,
         {},
         E_FAIL,
         {"HOLD mem size is 2048 KB, extend the desire\n"}},
        {"a longer name finds nothing",
         {{kPercent, "90"}, {kName, "holders"}, {kSize, "-1"}},
         50,
         {},
         E_FAIL,
         {"holders not exists\n"}},
        {"size limit -1 is never exceeded",
         {{kPercent, "90"}, {kName, "holder"}, {kSize, "-1"}},
         50,
         {},
         S_OK,
         {}},
        {"size limit 0 fails every process",
         {{kPercent, "90"}, {kName, "holder"}, {kSize, "0"}},
         50,
         {},
         E_FAIL,
         {"holder mem size is 2048 KB, extend the desire\n"}},
        {"no size limit reads 0",
         {{kPercent, "90"}, {kName, "holder"}},
         50,
         {},
         E_FAIL,
         {"holder mem size is 2048 KB, extend the desire\n"}},
        {"empty name watches nothing",
         {{kPercent, "90"}, {kName, ""}, {kSize, "0"}},
         50,
         {},
         S_OK,
         {}},
        {"two blanks watch nothing",
         {{kPercent, "90"}, {kName, "  "}, {kSize, "0"}},
         50,
         {},
         S_OK,
         {}},
        {"a leading control character watches nothing",
         {{kPercent, "90"}, {kName, "\x01holder"}, {kSize, "0"}},
         50,
         {},
         S_OK,
         {}},
        {"one blank and a letter is looked up",
         {{kPercent, "90"}, {kName, " h"}},
         50,
         {},
         E_FAIL,
         {" h not exists\n"}},
        {"a process that cannot be read is not running",
         {{kPercent, "90"}, {kName, "locked"}, {kSize, "-1"}},
         50,
         {},
         E_FAIL,
         {"locked not exists\n"}},
        {"a process without a working set is not running",
         {{kPercent, "90"}, {kName, "idlethread"}, {kSize, "-1"}},
         50,
         {},
         E_FAIL,
         {"idlethread not exists\n"}},
        {"only the first 259 characters of a name are matched and logged",
         {{kPercent, "90"}, {kName, LongName259() + std::string(41, 'z')}, {kSize, "1"}},
         50,
         {},
         E_FAIL,
         {LongName259() + " mem size is 4096 KB, extend the desire\n"}},
        {"a fault reading the limit is logged, the process still checked",
         {{kName, "holder"}, {kSize, "4096"}},
         99,
         {kPercent},
         S_OK,
         {"Get Service User Parameter Exception\n",
          "Get Parameter [Ext_Maximum Usuage Percentage] failure\n"}},
        {"a fault reading the name passes",
         {{kPercent, "90"}},
         50,
         {kName},
         S_OK,
         {"Get Service User Parameter Exception\n"}},
        {"a fault reading the size limit fails",
         {{kPercent, "90"}, {kName, "holder"}},
         50,
         {kSize},
         E_FAIL,
         {"Get Service User Parameter Exception\n", "Access Memory Usage Parameter Failure\n"}},
    };
    // Meminfo, the log and the record are all reset, so nothing from the previous case is seen; a
    // fresh user has no values set and no failures injected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLoad(c.load);
        fs::remove(logFile);
        user = FakeUser::Create();
        for (const auto& [key, value] : c.record)
            user->Set(key, value);
        // Reading each listed key fails, and the check logs this as an exception; of the three
        // keys, only a failed size limit fails the check.
        for (const std::string& key : c.faults)
            user->FaultOn(key);

        // A name matches by prefix without regard to case and is logged as configured. A working
        // set equal to the limit passes, and 2048 against 2047 fails. A limit of -1 never fails; a
        // limit of 0, or none, fails any process found. A name that is empty, blank only, or led
        // by a control character checks nothing, while " h" is looked up.
        EXPECT_EQ(RamwardenCheck().Monitor(user.get()), c.hr);
        EXPECT_EQ(LogLines(), LinesOf(c.messages));
    }
}

TEST_F(RamwardenFabricated, PassesOverProcessesWithoutAnAddressSpace)
{
    // Kernel threads "watchdogd" (no executable, no VmRSS) wherever they stand in the
    // list around the "watchdog" daemon, and a zombie namesake.
    for (int pid = 300; pid < 340; ++pid) {
        // Leaving 320 out puts the daemon among the kernel threads, with namesakes of a longer,
        // matching name both before and after it.
        if (pid == 320)
            continue;
        const fs::path folder = Root() / std::to_string(pid);
        WriteFile(folder / "comm", "watchdogd\n");
        WriteFile(folder / "status", "Name:\twatchdogd\nState:\tI (idle)\nThreads:\t1\n");
    }
    // The only watchdog with an executable link and a working set, so the prefix watchdog must
    // pass over the watchdogd threads to report 3072 kB.
    AddProcess("320", "/usr/sbin/watchdog", "VmRSS:\t    3072 kB\n");
    WriteFile(Root() / "341/comm", "watchdog\n");
    WriteFile(Root() / "341/status", "Name:\twatchdog\nState:\tZ (zombie)\nThreads:\t1\n");
    // Another user's process: its executable link cannot be read, comm names it.
    WriteFile(Root() / "350/comm", "guarded\n");
    // No exe link is made for 350, so only comm and status can name it.
    WriteFile(Root() / "350/status", "Name:\tguarded\nVmRSS:\t    1024 kB\nThreads:\t1\n");
    SetLoad(50);

    struct Case
    {
        std::string target;
        HRESULT hr;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"watchdog", E_FAIL, {"watchdog mem size is 3072 KB, extend the desire\n"}},
        {"watchdogd", E_FAIL, {"watchdogd not exists\n"}},
        {"guarded", E_FAIL, {"guarded mem size is 1024 KB, extend the desire\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        fs::remove(logFile);
        user = FakeUser::Create();
        user->Set(kPercent, "90");
        user->Set(kName, c.target);
        user->Set(kSize, "1");
        EXPECT_EQ(RamwardenCheck().Monitor(user.get()), c.hr);
        EXPECT_EQ(LogLines(), LinesOf(c.messages));
    }
    // Mixed case and a limit equal to the 3072 kB working set: the lookup ignores case, and a size
    // at the limit passes.
    user = FakeUser::Create();
    user->Set(kPercent, "90");
    user->Set(kName, "WatchDog");
    user->Set(kSize, "3072");
    EXPECT_EQ(RamwardenCheck().Monitor(user.get()), S_OK);
}

// Within the second a listing of names is shared, the process found is still read
// at each check: its memory as it is now, its id no longer its once another
// program holds it.
TEST_F(RamwardenFabricated, ReadsTheProcessFoundAtEachCheck)
{
    // A load of 50 against the limit of 90 set in each step, so every step reaches the process
    // lookup.
    SetLoad(50);
    struct Step
    {
        const char* name;
        std::function<void()> change;
        HRESULT hr;
        std::vector<std::string> messages;
    };
    const Step steps[] = {
        {"as listed", [] {}, E_FAIL, {"holder mem size is 2048 KB, extend the desire\n"}},
        {"its memory grew",
         [&] { WriteFile(Root() / "101/status", "Name:\tx\nVmRSS:\t 8192 kB\n"); },
         E_FAIL,
         {"holder mem size is 8192 KB, extend the desire\n"}},
        {"its id taken by another program",
         [&] {
             // Removing the whole folder drops the old exe link, so the same id now names a
             // program called other, and holder, listed before, must be reported missing.
             fs::remove_all(Root() / "101");
             AddProcess("101", "/usr/bin/other", "VmRSS:\t 1024 kB\n");
         },
         E_FAIL,
         {"holder not exists\n"}},
        {"started again under a new id",
         [&] { AddProcess("105", "/usr/bin/holder", "VmRSS:\t 4096 kB\n"); },
         E_FAIL,
         {"holder mem size is 4096 KB, extend the desire\n"}},
    };
    // Steps run in order, and each change stays for the steps after it; the size limit of 1 KB
    // fails any process found, so the logged size shows what was read.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        fs::remove(logFile);
        user = FakeUser::Create();
        user->Set(kPercent, "90");
        user->Set(kName, "holder");
        user->Set(kSize, "1");
        EXPECT_EQ(RamwardenCheck().Monitor(user.get()), step.hr);
        EXPECT_EQ(LogLines(), LinesOf(step.messages));
    }
}

TEST_F(RamwardenFabricated, LoadAboveTheLimitLooksUpNoProcess)
{
    SetLoad(91);
    user->Set(kPercent, "90");
    user->Set(kName, "holder");
    EXPECT_EQ(RamwardenCheck().Monitor(user.get()), E_FAIL);
    // The only call on the record reads the limit: once the load exceeds it, the check returns
    // before reading the name or the size limit.
    EXPECT_EQ(user->Calls(),
              std::vector<std::string>{"get_InfoVal(" + std::string(kPercent) + ")"});
}

// A child process run under a file name of our choosing that holds 64 MB.
class RamwardenRealProcess : public CheckTest
{
protected:
    void SetUp() override
    {
        CheckTest::SetUp();
        // Copying memory_holder under this name makes the name the executable's file name, which
        // the check matches.
        const fs::path program = dir.path() / name;
        fs::copy_file(BuildDir() / "bin" / "memory_holder", program);
        // owner_all gives the copy execute permission, so posix_spawn can run it.
        fs::permissions(program, fs::perms::owner_all);
        // Start reports with ASSERT, which leaves only Start; ASSERT_NO_FATAL_FAILURE stops SetUp
        // as well.
        ASSERT_NO_FATAL_FAILURE(Start());
    }

    // Starts the child and waits until it holds its memory.
    void Start()
    {
        int output[2];
        // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action gives the child a copy
        // of the write end as standard output, which stays open across exec.
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string path = (dir.path() / name).string();
        // The second argument, 64, is the megabytes the child is to hold, checked later as at
        // least 64 * 1024 KB.
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("64"), nullptr};
        const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        // posix_spawn returns the error number itself rather than setting errno, hence
        // strerror(spawned); child is reset so Stop kills nothing.
        if (spawned != 0) {
            ::close(output[0]);
            child = -1;
            FAIL() << "cannot start " << path << ": " << std::strerror(spawned);
        }
        std::string ready;
        pollfd wait{output[0], POLLIN, 0};
        char buffer[16];
        // Reads until a newline arrives, waiting up to 10 seconds each time; because the parent's
        // write end is closed, a child that dies gives end of file and the loop ends, so the
        // ASSERT below fails instead of hanging.
        while (ready.find('\n') == std::string::npos && ::poll(&wait, 1, 10'000) > 0) {
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            ready.append(buffer, got);
        }
        ::close(output[0]);
        ASSERT_EQ(ready, "READY\n");
    }

    // Kills the child and collects it: it is gone from the process table.
    void Stop()
    {
        // The guard lets Stop run twice, as TearDown does after a test that already stopped the
        // child; waitpid reaps the child, which would otherwise keep a /proc entry as a zombie.
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            child = -1;
        }
    }

    void TearDown() override { Stop(); }

    // The child's working set in KB, as the kernel reports it now.
    unsigned ChildWorkingSet() const
    {
        // Reads the real /proc; the figure after VmRSS: starts with blanks and ends in kB, and
        // stoul skips the blanks and stops at the unit. A missing file or line gives 0.
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0)
                return static_cast<unsigned>(std::stoul(line.substr(6)));
        }
        return 0;
    }

    // Carrying this process's id keeps children of concurrent test runs from matching one
    // another's names.
    const std::string name = "RamHold" + std::to_string(::getpid()) + "Kid";
    TempDir dir;
    pid_t child = -1;
};

TEST_F(RamwardenRealProcess, FindsTheChildByPrefixAndComparesItsWorkingSet)
{
    // Dropping the last two letters and lowercasing makes the lookup prove both prefix matching
    // and case-insensitivity.
    std::string prefix = name.substr(0, name.size() - 2); // "RamHold<pid>K"
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const unsigned before = ChildWorkingSet();
    // Below 64 * 1024 KB the child does not yet hold its memory, and the comparisons below would
    // prove nothing.
    ASSERT_GE(before, 64u * 1024) << "the child holds 64 MB";

    struct Case
    {
        const char* name;
        std::string target;
        std::string limit;
        HRESULT hr;
        std::vector<std::string> messages;
    };
    // 4194304 KB is far above a 64 MB working set; name + "2" is longer than the executable's
    // name, so no prefix match exists.
    const Case cases[] = {
        {"limit above the working set", prefix, "4194304", S_OK, {}},
        {"limit -1", prefix, "-1", S_OK, {}},
        {"a longer name", name + "2", "-1", E_FAIL, {name + "2 not exists\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(logFile);
        user = FakeUser::Create();
        user->Set(kPercent, "100"); // the load is never above 100
        user->Set(kName, c.target);
        user->Set(kSize, c.limit);
        EXPECT_EQ(RamwardenCheck().Monitor(user.get()), c.hr);
        EXPECT_EQ(LogLines(), LinesOf(c.messages));
    }

    // Below the working set: the line names the size the kernel reported. The kernel
    // syncs a process's RSS counter in batches of up to 64 pages, so the figure read
    // here and the one the check read may differ by that much.
    fs::remove(logFile);
    user = FakeUser::Create();
    user->Set(kPercent, "100");
    user->Set(kName, prefix);
    // 32768 KB is half of the 64 MB held, so the check must fail and log the size it read.
    user->Set(kSize, "32768");
    EXPECT_EQ(RamwardenCheck().Monitor(user.get()), E_FAIL);
    const unsigned after = ChildWorkingSet();
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    // head goes through LinesOf like every expected line, so it takes the same form as the lines
    // LogLines returns.
    const std::string head = LinesOf({prefix + " mem size is "})[0];
    const std::string tail = " KB, extend the desire\n";
    ASSERT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    ASSERT_TRUE(lines[0].ends_with(tail)) << lines[0];
    const std::string number =
        lines[0].substr(head.size(), lines[0].size() - tail.size() - head.size());
    const unsigned logged = static_cast<unsigned>(std::stoul(number));
    // 64 pages of 4 KB each, the most the batched counter may lag.
    constexpr unsigned kBatchKb = 64 * 4;
    // Adding kBatchKb to logged, rather than subtracting it from the minimum, keeps unsigned
    // values from wrapping; with before 65600 and after 65700, any logged value from 65344 to
    // 65956 is accepted.
    EXPECT_GE(logged + kBatchKb, std::min(before, after)) << lines[0];
    EXPECT_LE(logged, std::max(before, after) + kBatchKb) << lines[0];
}

// The process checks of a worker share a listing of names for up to a second, yet
// each sees the process table as it is: one killed just before is gone, one started
// just before is found.
TEST_F(RamwardenRealProcess, SeesAProcessKilledOrStartedJustBeforeTheCheck)
{
    // Each call starts from an empty log and a fresh record naming the child in full; the size
    // limit of -1 makes finding it enough for S_OK.
    const auto check = [&] {
        fs::remove(logFile);
        user = FakeUser::Create();
        user->Set(kPercent, "100");
        user->Set(kName, name);
        user->Set(kSize, "-1");
        return RamwardenCheck().Monitor(user.get());
    };
    ASSERT_EQ(check(), S_OK) << "the running child is found, and the listing shared";

    // Stop kills and reaps the child, so it has left the real process table before the next check.
    Stop();
    EXPECT_EQ(check(), E_FAIL);
    EXPECT_EQ(LogLines(), LinesOf({name + " not exists\n"}));

    // A new child under the same name must be found even though a listing was taken moments
    // before.
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(check(), S_OK);
    EXPECT_EQ(LogLines(), LinesOf({}));
}

} // namespace
} // namespace ospreon::test
