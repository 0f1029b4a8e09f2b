// The built daemon and its store under faults: pages damaged under it, another
// process's write lock, a full disk, a store lost before it starts, and a relay
// that is down when the alarm is raised.

#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/os/launcher.h"
#include "service/state/daemon_state.h"
#include "service/store/database.h"
#include "service/store/record_table.h"
#include "tests/service/daemon/daemon_fixture.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/raw_database.h"
#include "tests/support/scoped_env.h"
#include "tests/support/smtp_sink.h"

namespace ospreon::test {
namespace {

using namespace std::chrono_literals;

// Every raw connection and size check in this file opens the daemon's store at this one path under
// the home directory.
std::filesystem::path StoreFile(const std::filesystem::path& home)
{
    return home / "wardenhost.db";
}

// The notify mode sends by SMTP to the sink's loopback port. The text after ';' is passed on as it
// stands.
std::string SmtpMode(const SmtpSink& sink)
{
    return "SMTP://127.0.0.1:" + std::to_string(sink.port()) + ";warden@example.test";
}

// Takes the parameter table away under the running daemon, as a damaged store
// does to its readers: the records are there, none of their values can be read.
// Restore() gives back the table, its triggers and its rows.
class ParametersAway
{
public:
    // The 5000 ms busy time-out lets the statements below wait for a write the running daemon
    // holds, instead of failing at once with SQLITE_BUSY.
    explicit ParametersAway(const std::filesystem::path& home) : m_raw(StoreFile(home))
    {
        sqlite3_busy_timeout(m_raw.handle(), 5000);
        // This captures the CREATE statements of the table and of its indexes and triggers before
        // the drop. Ordering by `type = 'trigger'` puts the triggers (1) after the table and its
        // indexes (0), so Restore creates the table before anything that refers to it. Entries
        // whose sql is NULL, the automatic indexes, are skipped.
        m_schema = m_raw.Scalar("SELECT group_concat(sql, ';') FROM (SELECT sql FROM "
                                "sqlite_schema WHERE tbl_name = 'params' AND sql IS NOT NULL "
                                "ORDER BY type = 'trigger')");
        // The copy aside and the drop happen in one IMMEDIATE transaction, so the daemon sees
        // either the whole table or none of it. params_kept keeps the rows for Restore.
        m_raw.Exec("BEGIN IMMEDIATE; CREATE TABLE params_kept AS SELECT * FROM params; "
                   "DROP TABLE params; COMMIT");
    }

    // Restore may be called only once, after the constructor. It relies on params_kept still being
    // there.
    void Restore()
    {
        m_raw.Exec("BEGIN IMMEDIATE");
        // m_schema holds several ';'-joined statements. Running them inside the same transaction
        // means the daemon never sees a table without its triggers.
        m_raw.Exec(m_schema.c_str());
        // `SELECT *` relies on params_kept having the columns of params in the same order. That
        // holds because it was made by `CREATE TABLE AS SELECT *` from params.
        m_raw.Exec("INSERT INTO params SELECT * FROM params_kept; DROP TABLE params_kept; COMMIT");
    }

private:
    // This is a second connection of the test's own, apart from the daemon's.
    RawDatabase m_raw;
    // This holds the CREATE statements taken before the drop, so Restore can rebuild the table as
    // it was.
    std::string m_schema;
};

// The monitor fails at every check, once a second. After failTimes failures its alarm notifies the
// pager by `mode` with the text "down".
std::vector<store::Parameter> Failing(const std::string& mode, int failTimes)
{
    return {{"Monitor_Parameter", "fail"},
            {"Monitor_InterVal (s)", "1"},
            {"Monitor_FailTimes", std::to_string(failTimes)},
            {"Monitor_Notify Mode", mode},
            {"Monitor_Notify Pager", "admin@example.test"},
            {"Monitor_Notify Msg", "down"}};
}

TEST_F(DaemonTest, AStoreDamagedUnderTheDaemonKeepsEveryAlarmRunsNoUnreadableCheckAndIsLoggedOnce)
{
    SmtpSink sink;
    Add("down", Failing(SmtpMode(sink), 1));
    Add("up", {{"Monitor_Parameter", "ok"}, {"Monitor_InterVal (s)", "1"}});
    Start();
    ASSERT_TRUE(sink.WaitForMails(1, 20s)) << ServiceLogText();
    ASSERT_TRUE(WaitUntil(
        [&] { return State("Testwarden of down").value_or(store::MonitorState{}).alarm; }, 10s));
    const std::int64_t failures = State("Testwarden of down")->failures;

    ParametersAway damage(home());
    ASSERT_TRUE(
        WaitUntil([&] { return ServiceLogText().find("store fault") != std::string::npos; }, 10s))
        << ServiceLogText();
    const CtlRun status = RunCtl({"status"});
    EXPECT_NE(status.out.find("store fault: "), std::string::npos) << status.out;
    // No check is counted while the settings cannot be read (one on its way may
    // be); the heartbeat goes on meanwhile.
    const std::uint64_t checks = Counter("checks");
    const auto beat = std::filesystem::last_write_time(Heartbeat());
    ASSERT_TRUE(
        WaitUntil([&] { return std::filesystem::last_write_time(Heartbeat()) >= beat + 3s; }, 10s));
    EXPECT_LE(Counter("checks"), checks + 2) << ServiceLogText();

    damage.Restore();
    ASSERT_TRUE(WaitUntil(
        [&] { return ServiceLogText().find("the store works again") != std::string::npos; }, 15s))
        << ServiceLogText();
    // More than six further checks after the store works again show that the schedule resumed, not
    // just that the log line was written.
    ASSERT_TRUE(WaitUntil([&] { return Counter("checks") > checks + 6; }, 15s)) << ServiceLogText();

    const std::string log = ServiceLogText();
    std::size_t logged = 0;
    // Each match restarts the search one byte further on, so every occurrence is counted. The
    // whole outage must log "store fault" exactly once.
    for (std::size_t at = log.find("store fault"); at != std::string::npos;
         at = log.find("store fault", at + 1))
        ++logged;
    EXPECT_EQ(logged, 1u) << log;
    // The "up" monitor never failed: a check whose settings could not be read is not run as a
    // failure.
    EXPECT_EQ(log.find("failed: Testwarden of up"), std::string::npos) << log;
    const std::optional<store::MonitorState> down = State("Testwarden of down");
    ASSERT_TRUE(down);
    EXPECT_TRUE(down->alarm);
    EXPECT_GE(down->failures, failures);
    EXPECT_EQ(State("Testwarden of up").value_or(store::MonitorState{}).failures, 0);
    // One notify trace line and one mail across the outage: the damage raised no second alarm.
    EXPECT_EQ(CountLines(home() / "trace", "Notify Testwarden of down"), 1u);
    EXPECT_EQ(sink.mails().size(), 1u) << "no second alarm for the same outage";
}

TEST_F(DaemonTest, AWriteLockOfAnotherProcessFreezesNeitherTheScheduleNorTheAlarmNorTheStop)
{
    SmtpSink sink;
    // Four failures at one per second bring the alarm only after the lock below is taken, since
    // the lock begins once both monitors have been checked once.
    Add("down", Failing(SmtpMode(sink), 4));
    Add("up", {{"Monitor_Parameter", "ok"}, {"Monitor_InterVal (s)", "1"}});
    Start();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return CountLines(home() / "trace", "Monitor Testwarden of down") >= 1 &&
                   CountLines(home() / "trace", "Monitor Testwarden of up") >= 1;
        },
        20s));

    // Held for at most 30 s: the test ends it once it has seen what it looks for.
    RawDatabase lock(StoreFile(home()));
    // `BEGIN EXCLUSIVE` keeps the daemon from both reading and writing the store. The INSERT gives
    // the transaction a pending write of its own until COMMIT.
    sqlite3_busy_timeout(lock.handle(), 5000);
    lock.Exec("BEGIN EXCLUSIVE");
    lock.Exec("INSERT OR REPLACE INTO config(section, name, value) VALUES ('Test', 'lock', '1')");
    // Both later checks against `locked` require that the mail and the stop came within the 30 s
    // the lock is held.
    const auto locked = std::chrono::steady_clock::now();
    const std::uint64_t checks = Counter("checks");

    EXPECT_TRUE(sink.WaitForMails(1, 25s)) << ServiceLogText();
    EXPECT_LT(std::chrono::steady_clock::now() - locked, 30s);
    // At least eight checks counted during the lock show that the schedule did not wait on the
    // store.
    EXPECT_GE(Counter("checks"), checks + 8) << "the checks go on during the lock";
    const state::DaemonState daemon = state::ReadDaemonState(home() / "run");
    ASSERT_TRUE(daemon.heartbeatAge);
    // A heartbeat no older than 3 s shows that the daemon's loop was not held by the lock either.
    EXPECT_LE(*daemon.heartbeatAge, 3);

    const double seconds = Stop();
    EXPECT_LT(seconds, 8.0) << ServiceLogText();
    EXPECT_LT(std::chrono::steady_clock::now() - locked, 30s);
    // The lock ends only after Stop has returned, so the daemon stopped while the store refused
    // every write. The log lines below report the writes left undone.
    lock.Exec("COMMIT");
    const std::string log = ServiceLogText();
    EXPECT_NE(log.find("is not stored yet (the store is busy)"), std::string::npos) << log;
    EXPECT_NE(log.find("stop: the store took no more writes within"), std::string::npos) << log;
    EXPECT_NE(log.find("the state of Testwarden of down"), std::string::npos) << log;
}

TEST_F(DaemonTest, OnAFullDiskTheAlarmGoesOutAndARestartWithRoomSendsNoSecondForADeliveredOne)
{
    SmtpSink sink;
    // A reason of 2,000 bytes needs a page of its own beside the filler's.
    std::vector<store::Parameter> down = Failing(SmtpMode(sink), 2);
    // The "error:" prefix makes the check's error text its reason. This reason is 2000 bytes.
    down[0].value = "error:" + std::string(2000, 'r');
    Add("down", down);
    // An interval of 1000 s keeps the filler from being checked again while the test runs, so its
    // state stays as written below.
    Add("filler", {{"Monitor_Parameter", "ok"}, {"Monitor_InterVal (s)", "1000"}});
    {
        // The store is opened directly before the daemon starts. The filler gets a 3000-byte
        // reason, and the checkpoint makes the page count read next include it.
        Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
        ASSERT_TRUE(db.ok());
        store::MonitorState filler;
        filler.reason = std::string(3000, 'f');
        ASSERT_TRUE(store::MonitorStateTable(**db).Write({{"Testwarden of filler", filler}}));
        ASSERT_TRUE((*db)->Checkpoint());
    }
    const std::string pages = RawDatabase(StoreFile(home())).Scalar("PRAGMA page_count");
    {
        // The page cap equals the pages the store has now, so any write needing a new page fails.
        // It is set only inside the braces around this Start, and the second Start below is
        // outside them.
        ScopedEnv full("OSPREON_TEST_STORE_MAX_PAGES", pages);
        Start();
    }
    EXPECT_TRUE(sink.WaitForMails(1, 20s)) << ServiceLogText();
    EXPECT_TRUE(
        WaitUntil([&] { return ServiceLogText().find("disk full") != std::string::npos; }, 10s))
        << ServiceLogText();
    // The alarm was delivered by mail but could not be written to the full store.
    EXPECT_FALSE(State("Testwarden of down").value_or(store::MonitorState{}).alarm);

    // Stopped while the disk is still full, started again with room: the state
    // kept at the stop stands, with its delivery.
    Stop();
    EXPECT_NE(ServiceLogText().find("the states are kept in " +
                                    (home() / "run" / "wardenhost.pending").string()),
              std::string::npos)
        << ServiceLogText();
    Start();
    // Four more checks after the restart without a second mail show that the delivery kept in the
    // pending file was honoured.
    const std::size_t checked = CountLines(home() / "trace", "Monitor Testwarden of down");
    ASSERT_TRUE(WaitUntil(
        [&] { return CountLines(home() / "trace", "Monitor Testwarden of down") >= checked + 4; },
        20s));
    EXPECT_EQ(sink.mails().size(), 1u) << ServiceLogText();
    const std::optional<store::MonitorState> stored = State("Testwarden of down");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->alarm);
    EXPECT_FALSE(stored->notifyDue);
}

TEST_F(DaemonTest, ANotificationTheRelayRefusedIsSentOnceWhenItComesUpWithoutCommandOrSound)
{
    // Nothing listens on this port until the sink is made, so every SMTP try fails until then.
    const std::uint16_t port = UnusedLoopbackPort();
    const std::filesystem::path commands = home() / "commands";
    const std::filesystem::path sounds = home() / "sounds";
    const std::filesystem::path player = home() / "player";
    {
        // The player script appends "played" to the sounds file. The braces close the stream
        // before the file is made executable and run.
        std::ofstream(player) << "#!/bin/sh\necho played >> " << sounds.string() << "\n";
    }
    std::filesystem::permissions(player, std::filesystem::perms::owner_all);
    std::vector<store::Parameter> down =
        Failing("SMTP://127.0.0.1:" + std::to_string(port) + ";warden@example.test", 1);
    down.push_back({"Monitor_MaxFailTimes", "1"}); // the command runs once per outage
    down.push_back({"Monitor_Command", "sh -c \"echo ran >> " + commands.string() + "\""});
    down.push_back({"Monitor_Voice", (home() / "alarm.wav").string()});
    Add("down", down);
    {
        ScopedEnv sound("OSPREON_SOUND_PLAYER", player.string());
        Start();
    }
    // The relay comes up after the second try has failed too.
    ASSERT_TRUE(
        WaitUntil([&] { return ServiceLogText().find("(try 2)") != std::string::npos; }, 20s))
        << ServiceLogText();
    SmtpSink sink({.port = port});
    ASSERT_TRUE(sink.WaitForMails(1, 20s)) << ServiceLogText();
    ASSERT_TRUE(WaitUntil(
        [&] { return ServiceLogText().find("was delivered at try") != std::string::npos; }, 10s));
    // Three more failing checks after delivery must add no mail, no second command run and no
    // second sound, though the notification was tried several times.
    const std::size_t checked = CountLines(home() / "trace", "Monitor Testwarden of down");
    ASSERT_TRUE(WaitUntil(
        [&] { return CountLines(home() / "trace", "Monitor Testwarden of down") >= checked + 3; },
        20s));
    EXPECT_EQ(sink.mails().size(), 1u);
    EXPECT_EQ(CountLines(commands, "ran"), 1u);
    EXPECT_EQ(CountLines(sounds, "played"), 1u);
    EXPECT_FALSE(State("Testwarden of down").value_or(store::MonitorState{}).notifyDue);
}

TEST_F(DaemonTest, AnEmptyOrDamagedStoreIsRefusedAtStartWithItsPathAndKeptAsideOnlyWhenAsked)
{
    const std::filesystem::path file = StoreFile(home());
    struct Case
    {
        const char* what;
        std::function<void()> damage;
        const char* words;
    };
    // Each case damages the store in its own way and names the words the start-up log must give
    // for it.
    const Case cases[] = {
        {"cut to 0 bytes", [&] { std::filesystem::resize_file(file, 0); }, "is empty (0 bytes)"},
        {"damaged pages", [&] { DamageStore(home(), StoreDamage::kGarbagePages); },
         "is damaged: *** in database main ***; Page "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Add(std::string("m ") + c.what, {{"Monitor_Parameter", "ok"}});
        c.damage();
        const auto size = std::filesystem::file_size(file);
        Result<os::ChildProcess> child =
            os::Spawn({(BuildDir() / "bin" / "wardenhost").string(), "--foreground"});
        ASSERT_TRUE(child.ok());
        const std::optional<int> status = child->WaitFor(20s);
        ASSERT_TRUE(status);
        // The start must end with a normal exit of status 1, not a signal or a time-out.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
        const std::string log = ServiceLogText();
        EXPECT_NE(log.find("cannot start: store " + file.string()), std::string::npos) << log;
        EXPECT_NE(log.find(c.words), std::string::npos) << log;
        EXPECT_EQ(std::filesystem::file_size(file), size) << "the file is left as it was";

        // A plain setup refuses the damaged store and points to `--rebuild`. Only the rebuild
        // moves the old file aside.
        const CtlRun refused = RunCtl({"setup"});
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.err.find("wardenctl setup --rebuild"), std::string::npos) << refused.err;
        const CtlRun rebuilt = RunCtl({"setup", "--rebuild"});
        ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
        const std::size_t kept = rebuilt.out.find("the old file is kept as ");
        ASSERT_NE(kept, std::string::npos) << rebuilt.out;
        // 24 is the length of "the old file is kept as ". The path runs from there to the next
        // ';'.
        const std::string aside =
            rebuilt.out.substr(kept + 24, rebuilt.out.find(';', kept) - kept - 24);
        EXPECT_EQ(std::filesystem::file_size(aside), size);
        EXPECT_TRUE(store::Verify(file).ok());
        // A second rebuild on the sound new store keeps it as it is.
        EXPECT_NE(RunCtl({"setup", "--rebuild"}).out.find("not damaged, kept as it is"),
                  std::string::npos);
    }
}

} // namespace
} // namespace ospreon::test
