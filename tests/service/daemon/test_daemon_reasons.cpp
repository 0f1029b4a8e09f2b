// The built daemon keeps the reason of every failure: a check's exception, a
// failing HRESULT with its description, the line a check logged, a module that
// does not load, each in the daemon's log, `wardenctl list --json`, `show` and
// `test`. Names of any length the store holds are checked without harm to a worker.
// Repair commands end with their process group at their time-out and at the stop.

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/service/daemon/daemon_fixture.h"

namespace ospreon::test {
namespace {

using namespace std::chrono_literals;

struct ReasonCase
{
    const char* name;
    std::string script; // the test plug-in's "Monitor_Parameter"
    std::string reason;
};

class DaemonReasons : public DaemonTest
{
protected:
    std::string Reason(const std::string& name)
    {
        return State(name).value_or(store::MonitorState{}).reason;
    }

    // The reason reaches the log, the list, show and test.
    void ExpectEverywhere(const std::string& name, const std::string& reason)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(WaitUntil([&] { return Reason(name) == reason; }, 20s)) << Reason(name) << "\n"
                                                                            << ServiceLogText();
        EXPECT_NE(ServiceLogText().find("failed: " + name + " (Error): " + reason),
                  std::string::npos)
            << ServiceLogText();
        const std::string listed = MustRun({"list", "--json"});
        EXPECT_NE(listed.find("\"reason\": \"" + reason + "\""), std::string::npos) << listed;
        const std::string shown = MustRun({"show", name});
        EXPECT_NE(shown.find("\nreason: " + reason + "\n"), std::string::npos) << shown;
    }
};

TEST_F(DaemonReasons, EveryFailureKeepsItsReasonToTheLogListShowAndTest)
{
    const ReasonCase cases[] = {
        {"thrown", "throw", "exception in the check: scripted failure inside the check"},
        {"described", "error:the share is not mounted", "the share is not mounted"},
        {"logged", "fail", "Testwarden Monitor found trouble: fail"},
    };
    for (const ReasonCase& c : cases)
        Add(c.name, {{"Monitor_Parameter", c.script}, {"Monitor_InterVal (s)", "1"}});
    Start();
    for (const ReasonCase& c : cases) {
        const std::string name = std::string("Testwarden of ") + c.name;
        ExpectEverywhere(name, c.reason);
        const CtlRun run = RunCtl({"test", name});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "Error\nreason: " + c.reason +
                               "\nlog: " + (home() / "log" / "Testwarden.log").string() + "\n");
    }

    // The module is replaced by a file that does not load: the loader's words.
    Stop();
    const std::filesystem::path module = home() / "plugins" / "Testwarden.so";
    std::filesystem::copy_file(TestwardenModule(), module,
                               std::filesystem::copy_options::overwrite_existing);
    MustRun({"register", module.string()});
    std::ofstream(module, std::ios::trunc) << "not a module";
    Start();
    const std::string name = "Testwarden of thrown";
    ASSERT_TRUE(
        WaitUntil([&] { return Reason(name).starts_with("no plug-in object serves it"); }, 20s))
        << Reason(name) << "\n"
        << ServiceLogText();
    EXPECT_NE(Reason(name).find(module.string()), std::string::npos) << Reason(name);
    ExpectEverywhere(name, Reason(name));
    const CtlRun run = RunCtl({"test", name});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find(module.string()), std::string::npos) << run.err;
}

TEST_F(DaemonReasons, NamesOfAnyLengthTheStoreHoldsAreCheckedWithoutHarmToAWorker)
{
    // 1,000 bytes: within the limit. 20 KiB and 100 KiB: only an older store holds
    // such names, written before the limit.
    const std::string prefix = "Testwarden of ";
    const std::string fits = prefix + std::string(1000 - prefix.size(), 'a');
    const std::string longer = prefix + std::string(20 * 1024, 'b');
    const std::string tooLong = prefix + std::string(100 * 1024, 'c');
    for (const std::string& name : {fits, longer, tooLong}) {
        AddRecord(name, "Testwarden",
                  {{"Monitor_Parameter", "ok"},
                   {"Monitor_InterVal (s)", "1"},
                   {"Test_Trace", (home() / "trace").string()}});
    }
    Start();
    for (const std::string& name : {fits, longer}) {
        EXPECT_TRUE(
            WaitUntil([&] { return CountLines(home() / "trace", "Monitor " + name) >= 2; }, 15s))
            << name.size() << " bytes";
        EXPECT_EQ(State(name).value_or(store::MonitorState{}).failures, 0);
    }
    EXPECT_TRUE(WaitUntil(
        [&] {
            return State(tooLong).value_or(store::MonitorState{}).reason ==
                   "its name of 102414 bytes is too long to be sent to a worker";
        },
        15s))
        << ServiceLogText().substr(0, 2000);
    EXPECT_EQ(Counter("workers_replaced"), 0u);
}

TEST_F(DaemonReasons, ARepairCommandEndsWithItsGroupAtItsTimeOutAndAtTheDaemonsStop)
{
    const auto add = [&](const std::string& name, const std::string& sleeps) {
        Add(name,
            {{"Monitor_Parameter", "fail"},
             {"Monitor_InterVal (s)", "1"},
             {"Monitor_FailTimes", "1"},
             {"Monitor_MaxFailTimes", "1"},
             {"Monitor_Command", "sh -c \"sleep " + sleeps + "1 & exec sleep " + sleeps + "2\""}});
    };
    const auto running = [&](const std::string& sleeps) {
        return Processes("sleep " + sleeps + "1").size() +
               Processes("sleep " + sleeps + "2").size();
    };
    MustRun({"config", "set", "CommandTimeout", "2"});
    add("bounded", "98765");
    Start();
    ASSERT_TRUE(WaitUntil([&] { return running("98765") == 2; }, 15s)) << ServiceLogText();
    EXPECT_TRUE(WaitUntil([&] { return running("98765") == 0; }, 15s))
        << "the command and its child";
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ServiceLogText().find("the command of Testwarden of bounded (pid ") !=
                   std::string::npos;
        },
        5s))
        << ServiceLogText();
    EXPECT_NE(ServiceLogText().find(") ran past its time-out of 2 s: ended with its process group"),
              std::string::npos)
        << ServiceLogText();

    // Well within its time-out when the daemon stops: it goes with the daemon.
    MustRun({"config", "set", "CommandTimeout", "300"});
    add("running", "98764");
    ASSERT_TRUE(WaitUntil([&] { return running("98764") == 2; }, 15s)) << ServiceLogText();
    Stop();
    EXPECT_TRUE(WaitUntil([&] { return running("98764") == 0; }, 5s));
}

} // namespace
} // namespace ospreon::test
