// The Options command's storing against the real store with a profile of the test's
// own: the proxy into the profile and every web monitor, the service's log file and
// backup file into its configuration, with the messages for what cannot be stored.

#include <csignal>
#include <filesystem>
#include <fstream>

#include <QSettings>
#include <QTemporaryDir>

#include "console/core/command_ids.h"
#include "console/options/proxy_options.h"
#include "console/options/service_file_options.h"
#include "platform/os/launcher.h"
#include "tests/console/core/console_fixture.h"
#include "tests/support/http_stub.h"
#include "tests/support/temp_home.h"

namespace ospreon::test {
namespace {

using options::ProxyOptions;
using options::ServiceFileOptions;

// Points QSettings' native user scope at a temporary profile, so the proxy options that the
// Options command stores land there, and a plain QSettings() in the test reads them back.
class OptionsCommand : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
    }
    // Strips trailing newlines from wardenctl's output so the value compares equal to a plain
    // path.
    std::string Config(const std::string& name)
    {
        std::string value = MustRun({"config", "get", name});
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
    ServiceFileOptions Files(const std::string& logFolder, const std::string& backup)
    {
        ServiceFileOptions files;
        files.logFolder = QString::fromStdString(logFolder);
        // The period is the same for every call; the LogFile value checked later is the one stored
        // for the folder with this period.
        files.logPeriod = 2;
        files.backupFile = QString::fromStdString(backup);
        return files;
    }
    QTemporaryDir m_profile;
};

TEST_F(OptionsCommand, TheProxyGoesIntoEveryWebMonitorAndOffAgain)
{
    const std::string web = AddMonitor("Pagewarden", "shop");
    const std::string memory = AddMonitor("Ramwarden", "memory");
    MustRun({"set", web, "Monitor_Parameter", "http://127.0.0.1:9/shop"});
    // The stub plays the proxy. The monitor's own address, port 9, is never reached directly, and
    // the stub records the full URL as the request target, which shows the check went through the
    // proxy.
    HttpStub gate; // the proxy
    Start();
    const std::string backup = (home() / "backup.Mnt").string();
    ProxyOptions proxy{true, QStringLiteral("127.0.0.1"), QString::number(gate.port()),
                       QStringLiteral("corp\\ann"), QStringLiteral("secret")};
    ASSERT_TRUE(frame().StoreOptions(proxy, Files((home() / "log").string(), backup)));
    EXPECT_EQ(RecordValue(web, "ProxyServer"), gate.BaseUrl());
    EXPECT_EQ(RecordValue(web, "ProxyUserName"), "corp\\ann");
    // The monitor's check goes through the proxy.
    RunSteps({{{"test", web}, 0, "Ok\n", ""}});
    ASSERT_EQ(gate.requests().size(), 1u);
    EXPECT_EQ(gate.requests()[0].target, "http://127.0.0.1:9/shop");
    // Only web monitors get the proxy; the memory monitor's record has no ProxyServer at all.
    EXPECT_EQ(MustRun({"show", memory}).find("ProxyServer"), std::string::npos);

    // Turning the proxy off clears only ProxyServer; the user name and password stay in the
    // record, and the profile stores byproxy as "0".
    proxy.byProxy = false;
    ASSERT_TRUE(frame().StoreOptions(proxy, Files((home() / "log").string(), backup)));
    EXPECT_EQ(RecordValue(web, "ProxyServer"), "");
    EXPECT_EQ(RecordValue(web, "ProxyUserName"), "corp\\ann");
    EXPECT_EQ(RecordValue(web, "ProxyPassword"), "secret");
    EXPECT_EQ(QSettings().value(QStringLiteral("proxy/byproxy")).toString(), "0");
    EXPECT_TRUE(prompter.messages.empty());

    // The log file with its period, the backup file; the backup is the owner's only.
    EXPECT_EQ(Config("LogFile"), (home() / "log" / "Wardenhost%m%y.log").string());
    EXPECT_EQ(Config("BackupFile"), backup);
    namespace fs = std::filesystem;
    (void)MustRun({"export", backup});
    EXPECT_EQ(fs::status(backup).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(home() / "wardenhost.db").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(OptionsCommand, TheDaemonsChecksOfAWebMonitorGoThroughTheProxySet)
{
    const std::string web = AddMonitor("Pagewarden", "shop");
    MustRun({"set", web, "Monitor_Parameter", "http://127.0.0.1:9/shop"});
    HttpStub gate; // the proxy
    Start();
    ProxyOptions proxy{true, QStringLiteral("127.0.0.1"), QString::number(gate.port()), QString(),
                       QString()};
    ASSERT_TRUE(frame().StoreOptions(
        proxy, Files((home() / "log").string(), (home() / "backup.Mnt").string())));
    // A one-second interval makes the daemon's first check come soon after start.
    MustRun({"set", web, "Monitor_InterVal (s)", "1"});
    MustRun({"start", web});

    Result<os::ChildProcess> daemon =
        os::Spawn({(BuildDir() / "bin" / "wardenhost").string(), "--foreground"});
    ASSERT_TRUE(daemon.ok()) << daemon.error().message;
    const bool through = gate.WaitForRequests(1, std::chrono::seconds(30));
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_TRUE(daemon->WaitFor(std::chrono::seconds(20)).has_value()) << "the daemon did not end";
    ASSERT_TRUE(through) << "the daemon's check never reached the proxy";
    EXPECT_EQ(gate.requests()[0].target, "http://127.0.0.1:9/shop");
}

TEST_F(OptionsCommand, WhatCannotBeStoredIsSaidAndTheRestFollowsItsOrder)
{
    Start();
    const std::string logBefore = Config("LogFile");
    const std::string backupBefore = Config("BackupFile");
    ProxyOptions proxy;
    proxy.port = QStringLiteral("8080");

    // A backup name without a folder: nothing reaches the service.
    EXPECT_FALSE(frame().StoreOptions(proxy, Files((home() / "elsewhere").string(), "backup.Mnt")));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please enter backup file name");
    EXPECT_EQ(Config("LogFile"), logBefore);
    EXPECT_EQ(Config("BackupFile"), backupBefore);

    // A log folder that cannot be made: said, and the backup is still stored.
    std::ofstream(home() / "plain") << "x";
    const std::string blocked = (home() / "plain" / "logs").string();
    const std::string backup = (home() / "saved" / "all.Mnt").string();
    // StoreOptions still returns true; the new message is at index 1 because the earlier one was
    // not cleared. The backup is stored even though its folder "saved" does not exist yet.
    EXPECT_TRUE(frame().StoreOptions(proxy, Files(blocked, backup)));
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].text,
              QString::fromStdString(blocked) + " can not be created, change it to another!");
    EXPECT_EQ(prompter.messages[1].icon, ui::MessageIcon::Error);
    EXPECT_EQ(Config("LogFile"), logBefore);
    EXPECT_EQ(Config("BackupFile"), backup);
}

} // namespace
} // namespace ospreon::test
