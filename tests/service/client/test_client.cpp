// The client library over the real service objects: the change counter another
// process's changes move and the daemon's results do not, what the daemon keeps of
// each monitor read through the service, and the daemon's status.

#include <fstream>

#include <gtest/gtest.h>

#include "interfaces/guids.h"
#include "platform/com/com_scope.h"
#include "service/client/daemon_status.h"
#include "service/client/monitor_log.h"
#include "service/client/service_client.h"
#include "service/store/database.h"
#include "service/store/monitor_state.h"
#include "tests/service/ctl/ctl_fixture.h"

namespace ospreon::test {
namespace {

class Client : public ServiceHomeTest
{
protected:
    // wardenctl's one line of output.
    static std::string MustRunLine(const std::vector<std::string>& args)
    {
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
        return count ? *count : -1;
    }

    com::ComScope m_com;
};

TEST_F(Client, TheChangeCounterMovesWithTheMonitorsAndTheirSettingsNotWithResults)
{
    struct Step
    {
        std::vector<std::string> args;
        bool moves;
    };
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
        before = after;
    }
}

TEST_F(Client, TheDaemonsStateAndWhatItKeepsOfEachMonitorComeThroughTheService)
{
    MustRun({"add", "Testwarden", "kept"});
    MustRun({"add", "Testwarden", "new"});
    {
        Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
        ASSERT_TRUE(db.ok()) << db.error().message;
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
    EXPECT_FALSE(*fresh);

    Result<client::DaemonStatus> daemon = client::ReadDaemonStatus(status->get());
    ASSERT_TRUE(daemon.ok()) << daemon.error().message;
    EXPECT_FALSE(daemon->running);
    EXPECT_TRUE(daemon->counters.empty());
}

TEST_F(Client, AListingGoesOnPastARecordItCannotReadAndSaysWhy)
{
    MustRun({"add", "Testwarden", "kept"});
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
    const std::string record = MustRunLine({"add", "Testwarden", "logged"});
    MustRun({"set", record, "Test_Trace", trace});
    Result<com::ComPtr<IUserStore>> store = client::Create<IUserStore>(CLSID_UserStore, "store");
    ASSERT_TRUE(store.ok()) << store.error().message;
    Result<com::ComPtr<IUser>> user = client::OpenRecord(store->get(), record);
    ASSERT_TRUE(user.ok()) << user.error().message;
    auto initCalls = [&] { return CountLines(trace, "Init " + record); };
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
    EXPECT_FALSE(*same);
    EXPECT_EQ(MustRunLine({"get", record, "Monitor_LogFile"}), "/tmp/One.log");
    EXPECT_EQ(initCalls(), before + 2);

    const std::string renamed = (home() / "log" / "Two%d%m%y.log").string();
    ASSERT_TRUE(client::UpdateLogFile(user->get(), renamed).ok());
    EXPECT_EQ(MustRunLine({"get", record, "Monitor_LogFile"}), renamed);
    EXPECT_EQ(initCalls(), before + 4);
}

} // namespace
} // namespace ospreon::test
