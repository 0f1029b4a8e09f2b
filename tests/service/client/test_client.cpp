// The client library over the real service objects: the change counter another
// process's changes move and the daemon's results do not, what the daemon keeps of
// each monitor read through the service, the daemon's status, and the batches
// that start, stop and remove many monitors at once.

#include <fstream>

#include <gtest/gtest.h>

#include "interfaces/user_store.h"

#include "interfaces/guids.h"
#include "platform/com/com_scope.h"
#include "service/client/daemon_status.h"
#include "service/client/monitor_log.h"
#include "service/client/new_monitor.h"
#include "service/client/service_client.h"
#include "service/store/database.h"
#include "service/store/monitor_state.h"
#include "tests/service/ctl/ctl_fixture.h"

namespace ospreon::test {
namespace {

// Sets up through wardenctl with MustRun and reads the outcome through the client library; m_com
// is a member, so its scope spans every client call a test makes.
class Client : public ServiceHomeTest
{
protected:
    // wardenctl's one line of output.
    static std::string MustRunLine(const std::vector<std::string>& args)
    {
        // Strips every trailing newline, so "x" followed by two newlines becomes "x", ready to
        // compare or to pass on as a record name.
        std::string line = MustRun(args);
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }

    std::int64_t Changes()
    {
        Result<com::ComPtr<IServiceStatus>> status = client::OpenStatus();
        EXPECT_TRUE(status.ok()) << status.error().message;
        Result<std::int64_t> count = client::ChangeCount(status->get());
        EXPECT_TRUE(count.ok()) << count.error().message;
        // A failure is recorded without stopping the test, and -1 marks a count that could not be
        // read.
        return count ? *count : -1;
    }

    com::ComScope m_com;
};

// One value of a stored monitor, read through the service.
std::string Value(IUserStore* store, const std::string& name, const std::string& key)
{
    // Errors and missing values come back as text in parentheses, so an EXPECT_EQ on the result
    // shows what went wrong instead of ending the test.
    Result<com::ComPtr<IUser>> record = client::OpenRecord(store, name);
    if (!record)
        return "(" + record.error().message + ")";
    Result<std::optional<std::string>> value = client::ReadValue(record->get(), name, key);
    return value && *value ? **value : "(none)";
}

TEST_F(Client, BatchesStartStopAndRemoveEachNamedMonitorOnce)
{
    // b is started, and both b and c carry a Timeout result, so the batch below shows which
    // monitors it touches.
    for (const char* name : {"a", "b", "c"})
        MustRun({"add", "Testwarden", name});
    MustRun({"start", "Testwarden of b"});
    MustRun({"set", "Testwarden of b", "Monitor_Result", "Timeout"});
    MustRun({"set", "Testwarden of c", "Monitor_Result", "Timeout"});
    Result<com::ComPtr<IUserStore>> store =
        client::Create<IUserStore>(CLSID_UserStore, "the user store");
    ASSERT_TRUE(store.ok()) << store.error().message;
    using client::BatchOutcome;

    // Names compare without regard to case; a name twice is done the first time.
    Result<std::vector<BatchOutcome>> started = client::SetStatusOfMany(
        store->get(),
        {"Testwarden of a", "Testwarden of b", "nothing", "TESTWARDEN OF C", "Testwarden of a"},
        true);
    ASSERT_TRUE(started.ok()) << started.error().message;
    // One outcome per name, in order: b was already started, nothing does not exist, the
    // upper-case name matches c, and the second a is AlreadySo because the first a started it.
    EXPECT_EQ(*started, (std::vector<BatchOutcome>{BatchOutcome::Done, BatchOutcome::AlreadySo,
                                                   BatchOutcome::Missing, BatchOutcome::Done,
                                                   BatchOutcome::AlreadySo}));
    // a and c, started by the batch, now have result Ok, with c's Timeout gone; b keeps Timeout
    // because the batch left it alone.
    const struct
    {
        const char* name;
        const char* status;
        const char* result;
    } after[] = {{"Testwarden of a", "Enable", "Ok"},
                 {"Testwarden of b", "Enable", "Timeout"}, // already started: untouched
                 {"Testwarden of c", "Enable", "Ok"}};
    for (const auto& expected : after) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(Value(store->get(), expected.name, "Status"), expected.status);
        EXPECT_EQ(Value(store->get(), expected.name, "Monitor_Result"), expected.result);
    }

    Result<std::vector<BatchOutcome>> stopped =
        client::SetStatusOfMany(store->get(), {"Testwarden of b"}, false);
    ASSERT_TRUE(stopped.ok()) << stopped.error().message;
    EXPECT_EQ(*stopped, std::vector<BatchOutcome>{BatchOutcome::Done});
    EXPECT_EQ(Value(store->get(), "Testwarden of b", "Status"), "Disable");
    // Stopping also resets the result: b's Timeout becomes Ok.
    EXPECT_EQ(Value(store->get(), "Testwarden of b", "Monitor_Result"), "Ok");

    Result<std::vector<BatchOutcome>> removed =
        client::RemoveMany(store->get(), {"Testwarden of a", "nothing", "Testwarden of c"});
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    EXPECT_EQ(*removed, (std::vector<BatchOutcome>{BatchOutcome::Done, BatchOutcome::Missing,
                                                   BatchOutcome::Done}));
    // Only the two removed monitors are gone from the listing; b, though stopped, remains.
    const std::string listed = MustRun({"list"});
    EXPECT_EQ(listed.find("Testwarden of a"), std::string::npos);
    EXPECT_NE(listed.find("Testwarden of b"), std::string::npos);
    EXPECT_EQ(listed.find("Testwarden of c"), std::string::npos);

    // An empty batch changes nothing and answers nothing.
    Result<std::vector<BatchOutcome>> none = client::RemoveMany(store->get(), {});
    ASSERT_TRUE(none.ok()) << none.error().message;
    EXPECT_TRUE(none->empty());
}

TEST_F(Client, TheChangeCounterMovesWithTheMonitorsAndTheirSettingsNotWithResults)
{
    struct Step
    {
        std::vector<std::string> args;
        bool moves;
    };
    // Adding, changing a parameter, starting and removing move the counter; a get only reads.
    const Step steps[] = {
        {{"add", "Testwarden", "a"}, true},
        {{"set", "Testwarden of a", "Monitor_Parameter", "fail"}, true},
        {{"start", "Testwarden of a"}, true},
        // What the daemon writes after a check is no change of settings.
        {{"set", "Testwarden of a", "Monitor_Result", "Error"}, false},
        {{"get", "Testwarden of a", "Status"}, false},
        {{"remove", "Testwarden of a"}, true},
    };
    std::int64_t before = Changes();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args[0]);
        MustRun(step.args);
        const std::int64_t after = Changes();
        if (step.moves)
            EXPECT_GT(after, before);
        else
            EXPECT_EQ(after, before);
        // Each step is compared with the count after the step before it, not with the first count.
        before = after;
    }
}

TEST_F(Client, TheDaemonsStateAndWhatItKeepsOfEachMonitorComeThroughTheService)
{
    MustRun({"add", "Testwarden", "kept"});
    MustRun({"add", "Testwarden", "new"});
    {
        // The inner scope lets the database handle held here go before the service is queried.
        Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
        ASSERT_TRUE(db.ok()) << db.error().message;
        // The name is stored in other letter case than the record, so the read below shows that
        // lookups ignore case; the failure count, alarm, check time in ms and reason come back
        // unchanged.
        store::MonitorState state{3, true, false, 1700000000123, "the share is gone"};
        ASSERT_TRUE(store::MonitorStateTable(**db).Write({{"testwarden OF kept", state}}).ok());
    }
    Result<com::ComPtr<IServiceStatus>> status = client::OpenStatus();
    ASSERT_TRUE(status.ok()) << status.error().message;
    Result<std::optional<client::MonitorCheck>> kept =
        client::ReadMonitorCheck(status->get(), "Testwarden of kept");
    ASSERT_TRUE(kept.ok() && *kept) << (kept ? "nothing kept" : kept.error().message);
    EXPECT_EQ((*kept)->lastCheckMs, 1700000000123);
    EXPECT_EQ((*kept)->failures, 3);
    EXPECT_TRUE((*kept)->alarm);
    EXPECT_EQ((*kept)->reason, "the share is gone");
    Result<std::optional<client::MonitorCheck>> fresh =
        client::ReadMonitorCheck(status->get(), "Testwarden of new");
    ASSERT_TRUE(fresh.ok());
    // A monitor with nothing kept gives an empty optional, not an error.
    EXPECT_FALSE(*fresh);

    Result<client::DaemonStatus> daemon = client::ReadDaemonStatus(status->get());
    ASSERT_TRUE(daemon.ok()) << daemon.error().message;
    // With no daemon started here, the status reports it not running and with no counters.
    EXPECT_FALSE(daemon->running);
    EXPECT_TRUE(daemon->counters.empty());
}

TEST_F(Client, AListingGoesOnPastARecordItCannotReadAndSaysWhy)
{
    MustRun({"add", "Testwarden", "kept"});
    // Dropping the parameter table makes the record's values unreadable; the listing must still
    // name the record and carry the store's error in problem.
    DamageStore(home(), StoreDamage::kNoParameterTable);
    Result<com::ComPtr<IUserStore>> store =
        client::Create<IUserStore>(CLSID_UserStore, "the user store");
    ASSERT_TRUE(store.ok()) << store.error().message;
    Result<std::vector<client::ListedRecord>> records =
        client::ListRecords(store->get(), {"Status"});
    ASSERT_TRUE(records.ok()) << records.error().message;
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->at(0).name, "Testwarden of kept");
    ASSERT_TRUE(records->at(0).problem.has_value());
    EXPECT_NE(records->at(0).problem->message.find("no such table: params"), std::string::npos)
        << records->at(0).problem->message;
}

TEST_F(Client, UpdateLogFileStoresANewNameAndHasThePluginOpenIt)
{
    const std::string trace = (home() / "trace").string();
    // add prints the new record's name, which the later commands use.
    const std::string record = MustRunLine({"add", "Testwarden", "logged"});
    MustRun({"set", record, "Test_Trace", trace});
    Result<com::ComPtr<IUserStore>> store = client::Create<IUserStore>(CLSID_UserStore, "store");
    ASSERT_TRUE(store.ok()) << store.error().message;
    Result<com::ComPtr<IUser>> user = client::OpenRecord(store->get(), record);
    ASSERT_TRUE(user.ok()) << user.error().message;
    // Each Init the Testwarden plug-in receives for this record adds the line "Init <record>" to
    // the trace file named by Test_Trace.
    auto initCalls = [&] { return CountLinesEqualTo(trace, "Init " + record); };
    // Counted before any update, so the checks below measure only the Init calls the updates
    // cause.
    const int before = initCalls();

    // A record without a name takes its first one.
    Result<bool> first = client::UpdateLogFile(user->get(), "/tmp/One.log");
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_TRUE(*first);
    // One Init from fetching the plug-in object, one to open the new file.
    EXPECT_EQ(initCalls(), before + 2);

    // Letter case alone changes nothing.
    Result<bool> same = client::UpdateLogFile(user->get(), "/TMP/one.LOG");
    ASSERT_TRUE(same.ok());
    // Paths compare without regard to letter case, so this update returns false, stores nothing
    // and opens nothing.
    EXPECT_FALSE(*same);
    EXPECT_EQ(MustRunLine({"get", record, "Monitor_LogFile"}), "/tmp/One.log");
    EXPECT_EQ(initCalls(), before + 2);

    const std::string renamed = (home() / "log" / "Two%d%m%y.log").string();
    ASSERT_TRUE(client::UpdateLogFile(user->get(), renamed).ok());
    EXPECT_EQ(MustRunLine({"get", record, "Monitor_LogFile"}), renamed);
    // A real change costs two Init calls again, as the first one did.
    EXPECT_EQ(initCalls(), before + 4);
}

} // namespace
} // namespace ospreon::test

namespace ospreon::test {
namespace {

TEST(NewMonitor, TakesTheFolderAndPeriodOfTheServicesDefaultLogFile)
{
    const struct
    {
        const char* value;
        const char* folder;
        int period;
    } cases[] = {
        {"/var/log/ospreon/Wardenhost%m%y.log", "/var/log/ospreon", client::Monthly},
        {"/var/log/ospreon/x%d%m%y%w.log", "/var/log/ospreon", client::Daily},
        {"/srv/logs/w%w.log", "/srv/logs", client::Weekly},
        {"/srv/logs/plain.log", "/srv/logs", client::Daily},
        // No folder: the prepared folder and period stay.
        {"Wardenhost%m%y.log", "(prepared)", client::Daily},
    };
    // takeServiceLogFile keeps the folder before the last slash and reads the period from the %
    // fields: %m%y alone is Monthly, a %d makes it Daily even beside %w, %w alone is Weekly, and
    // none gives Daily.
    for (const auto& c : cases) {
        client::NewMonitorSettings settings;
        settings.logFolder = "(prepared)";
        settings.takeServiceLogFile(c.value);
        EXPECT_EQ(settings.logFolder, c.folder) << c.value;
        EXPECT_EQ(settings.period, c.period) << c.value;
    }
    client::NewMonitorSettings monthly;
    monthly.logFolder = "/srv/logs";
    monthly.period = client::Monthly;
    // logFileName joins the folder and the period's fields with no separator, so "/srv/logs" and
    // Monthly give "/srv/logs%m%y.log".
    EXPECT_EQ(monthly.logFileName(), "/srv/logs%m%y.log");
}

TEST(NewMonitor, ASuccessFlagIsCheckedBeforeItIsStored)
{
    // STR: takes any text, even none; SIZE: and SUM: take a non-negative whole number, SUM: at
    // most 2147483647, the largest 32-bit signed int. Each good flag is stored exactly as written.
    const std::pair<const char*, const char*> good[] = {
        {"STR:Welcome", "STR:Welcome"}, {"STR:", "STR:"},       {"SIZE:1500", "SIZE:1500"},
        {"SUM:0", "SUM:0"},             {"SUM:2147483647", "SUM:2147483647"},
    };
    for (const auto& [text, stored] : good) {
        Result<std::string> flag = client::ParseSuccessFlag(text);
        ASSERT_TRUE(flag.ok()) << text << ": " << flag.error().message;
        EXPECT_EQ(*flag, stored);
    }
    // Rejected: non-numbers, an empty or negative number, 2147483648 just past the SUM: maximum,
    // trailing letters, no prefix, and a lower-case prefix.
    for (const char* bad : {"SIZE:abc", "SIZE:", "SIZE:-1", "SUM:2147483648", "SUM:-1",
                            "SUM:12x", "Welcome", "size:10"}) {
        EXPECT_FALSE(client::ParseSuccessFlag(bad).ok()) << bad;
    }
}

} // namespace
} // namespace ospreon::test
