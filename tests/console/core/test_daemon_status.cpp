// The status bar's word on the monitor service daemon, read through the service from
// the lock and the heartbeat the daemon keeps, at each fill and refresh of the list
// and on a timer of its own.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QRegularExpression>

#include "console/core/command_ids.h"
#include "console/core/daemon_status.h"
#include "platform/os/unique_fd.h"
#include "tests/console/core/console_fixture.h"

namespace ospreon::test {
namespace {

using namespace console;
using DaemonStatus = ConsoleTest;

void AgeFile(const std::filesystem::path& file, int seconds)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(DaemonStatus, TellsARunningDaemonFromAStoppedOneAHungOneAndOneThatCannotUseItsStore)
{
    const std::filesystem::path run = home() / "run";
    std::filesystem::create_directories(run);
    {
        std::ofstream(run / "wardenhost.lock").put('\n'); // left by a daemon that ended
    }
    Start();
    CDaemonStatus& status = *frame().daemonStatus();
    EXPECT_EQ(status.health(), DaemonHealth::Stopped);
    EXPECT_EQ(status.text(), "Monitor service not running: started monitors are not checked");

    // What a daemon does: hold the lock, beat.
    os::UniqueFd lock(::open((run / "wardenhost.lock").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(lock);
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
    {
        std::ofstream(run / "wardenhost.heartbeat") << "pid 1\n";
    }
    frame().router().execute(ID_REFRESH);
    EXPECT_EQ(status.health(), DaemonHealth::Running);
    EXPECT_EQ(status.text(), "Monitor service running");

    // A store fault has a light and a text of its own, with the store's words.
    {
        std::ofstream(run / "wardenhost.heartbeat")
            << "pid 1\nchecks 4\nstore_fault store /d/wardenhost.db: database disk image is "
               "malformed (SQLite code 11)\n";
    }
    frame().router().execute(ID_REFRESH);
    EXPECT_EQ(status.health(), DaemonHealth::StoreFault);
    EXPECT_EQ(status.text(), "Monitor service cannot use its store: store /d/wardenhost.db: "
                             "database disk image is malformed (SQLite code 11)");
    {
        std::ofstream(run / "wardenhost.heartbeat") << "pid 1\nchecks 5\n";
    }
    frame().router().execute(ID_REFRESH);
    EXPECT_EQ(status.health(), DaemonHealth::Running);

    AgeFile(run / "wardenhost.heartbeat", 90);
    frame().router().execute(ID_REFRESH);
    EXPECT_EQ(status.health(), DaemonHealth::NotResponding);
    EXPECT_TRUE(status.text().contains(
        QRegularExpression(R"(^Monitor service not responding \(last heartbeat 9[0-2] s ago\)$)")))
        << status.text().toStdString();

    // The daemon goes while nothing is started, so nothing refreshes the list: the
    // light's own timer sees it within its period.
    lock = os::UniqueFd();
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(2 * kDaemonLightPeriodMs + 1000);
    while (status.health() != DaemonHealth::Stopped && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(status.health(), DaemonHealth::Stopped);
}

} // namespace
} // namespace ospreon::test
