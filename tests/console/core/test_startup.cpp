// Start-up: with the service unreachable, with an empty store, and the type
// discovery that fills the Create menu; the program's options, and its end at the
// end of the session.

#include <csignal>
#include <fstream>

#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include "console/core/command_ids.h"
#include "console/core/service_objects.h"
#include "console/settings/snap_view.h"
#include "tests/console/core/console_fixture.h"
#include "tests/support/temp_home.h"

namespace ospreon::test {
namespace {

using console::CMainFrame;

// The Create menu as a user opens it: its items' texts and command ids.
std::vector<std::pair<std::string, unsigned>> OpenCreateMenu(CMainFrame& frame)
{
    // Emitting aboutToShow is what fills the menu, just as it does when a user opens it.
    QMenu* menu = frame.createMenu();
    emit menu->aboutToShow();
    std::vector<std::pair<std::string, unsigned>> items;
    for (QAction* action : menu->actions())
        items.emplace_back(action->text().toStdString(), action->data().toUInt());
    return items;
}

QString ConsoleProgram()
{
    return QString::fromStdString((BuildDir() / "bin" / "ospreon").string());
}

// What `ospreon ARGS` prints, when it ends by itself within the deadline.
std::string ConsoleOutput(const QStringList& arguments, int& exitCode)
{
    QProcess console;
    console.start(ConsoleProgram(), arguments);
    // Waits at most 20 s; on timeout the process is killed and reaped, and the marker string
    // returned fails any comparison with the expected output.
    if (!console.waitForFinished(20'000)) {
        console.kill();
        console.waitForFinished();
        return "(still running)";
    }
    // exitCode is set only when the program finished, so callers preset it to -1.
    exitCode = console.exitCode();
    return console.readAllStandardOutput().toStdString();
}

TEST(ConsoleOptions, VersionAndEveryHelpAnswerWithoutAWindow)
{
    int exitCode = -1;
    // The one version of the program, the About box's.
    EXPECT_EQ(ConsoleOutput({"--version"}, exitCode), "Ospreon 2.0.0\n");
    EXPECT_EQ(exitCode, 0);
    for (const char* help : {"--help", "--help-all"}) {
        SCOPED_TRACE(help);
        exitCode = -1;
        const std::string text = ConsoleOutput({QString::fromLatin1(help)}, exitCode);
        EXPECT_NE(text.find("Usage:"), std::string::npos) << text;
        EXPECT_EQ(exitCode, 0);
    }
}

// Whether process `pid` catches `signal` (its handler is installed).
bool Catches(qint64 pid, int signal)
{
    // On Linux, the SigCgt line of /proc/<pid>/status is a hex mask of caught signals, with signal
    // n at bit n-1. For SIGTERM (15) that is bit 14, mask 0x4000.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    // False when the file or the line is missing, for example after the process has ended.
    return false;
}

class SessionEnd : public ConsoleTest
{};

TEST_F(SessionEnd, SigtermClosesTheConsoleWithItsBackup)
{
    AddMonitor("Testwarden", "kept");
    const std::filesystem::path backup = home() / "backup.Mnt";
    // The backup is absent beforehand, so finding it afterwards proves that the console wrote it
    // on exit.
    ASSERT_FALSE(std::filesystem::exists(backup));
    QProcess console;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the console start without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    console.setProcessEnvironment(environment);
    console.start(ConsoleProgram(), {});
    ASSERT_TRUE(console.waitForStarted());
    // SIGTERM is sent only once the handler is installed; sent earlier, its default action would
    // end the process abnormally, without a backup and without a normal exit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Catches(console.processId(), SIGTERM); }, 20'000));
    ::kill(pid_t(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(20'000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    std::ifstream written(backup);
    const std::string content((std::istreambuf_iterator<char>(written)), {});
    EXPECT_NE(content.find("Testwarden of kept"), std::string::npos) << content;
}

TEST(ConsoleStartUp, WithoutTheServiceRegisteredTellsOnceAndOpensEmpty)
{
    TempHome home; // no setup: no service class is registered
    RecordingPrompter prompter;
    // The app is given the factory that builds its settings view.
    auto app = std::make_unique<console::COspreonApp>(&settings::CSnapView::Make);
    RecordingWizardRunner wizards;
    // Start-up succeeds even though the service is unreachable.
    ASSERT_TRUE(app->InitInstance({QStringLiteral("ospreon")}));
    CMainFrame& frame = *app->mainFrame();

    EXPECT_FALSE(frame.serviceReady());
    EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(frame.settingsHidden());
    EXPECT_EQ(frame.GetMonitorView()->GetItemCount(), 0);
    EXPECT_TRUE(OpenCreateMenu(frame).empty());
    frame.OnNewMonitor();
    // With no service, asking for a new monitor starts no refresh timer and opens no wizard.
    EXPECT_FALSE(frame.GetMonitorView()->isTimerRunning(console::kRefreshTimer));
    EXPECT_TRUE(wizards.types.empty());
    frame.close();
    app.reset(); // the list's end, where the backup would be made

    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, QString::fromLatin1(console::kNotRegisteredMessage));
    EXPECT_EQ(prompter.messages[0].caption, QStringLiteral("Ospreon"));
    // Below the program's message: the cause, and what to do about it.
    EXPECT_TRUE(prompter.messages[0].informative.contains(QStringLiteral("class not registered")))
        << prompter.messages[0].informative.toStdString();
    EXPECT_TRUE(prompter.messages[0].informative.contains(QStringLiteral("wardenctl setup")));
}

} // namespace
} // namespace ospreon::test

namespace ospreon::test {
namespace {

using console::CMainFrame;
using StartUp = ConsoleTest;

TEST_F(StartUp, AnEmptyStoreAsksForTheWebMonitorFlowOnce)
{
    Start();
    EXPECT_TRUE(frame().serviceReady());
    EXPECT_EQ(wizards.types, std::vector<std::string>{"Pagewarden"});
    EXPECT_TRUE(prompter.messages.empty());
    // Cancelled: nothing is created.
    EXPECT_EQ(view().GetItemCount(), 0);
    EXPECT_EQ(MustRun({"list"}), "");
}

TEST_F(StartUp, MonitorsInTheStoreOpenNoFlow)
{
    AddMonitor("Ramwarden", "memory");
    Start();
    EXPECT_EQ(view().GetItemCount(), 1);
    EXPECT_TRUE(wizards.types.empty());
}

TEST_F(StartUp, TheCreateMenuListsEveryRegisteredTypeEachTimeItOpens)
{
    AddMonitor("Ramwarden", "memory");
    Start();
    // Expected type names with their command ids; comparing maps ignores the order of the menu
    // items.
    const std::map<std::string, unsigned> expected{
        {"Daemonwarden", 60003}, {"Loadwarden", 60005},   {"Mailboxwarden", 60000},
        {"Pagewarden", 60002},   {"Ramwarden", 60006},    {"Relaywarden", 60001},
        {"Testwarden", 60008},   {"Volumewarden", 60004},
    };
    // The menu is opened twice: a menu that kept its old items would then hold each type twice and
    // fail the size check.
    for (int opening = 0; opening < 2; ++opening) {
        std::vector<std::pair<std::string, unsigned>> items = OpenCreateMenu(frame());
        const std::map<std::string, unsigned> shown(items.begin(), items.end());
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(items.size(), expected.size()) << "the menu is emptied before each filling";
    }
    // Only these four ids are expected in pluginTypeNames.
    const std::map<unsigned, QString> names{{60003, "Daemonwarden"},
                                            {60005, "Loadwarden"},
                                            {60006, "Ramwarden"},
                                            {60008, "Testwarden"}};
    EXPECT_EQ(app().pluginTypeNames, names);

    // Choosing a type opens its creation wizard.
    QMenu* menu = frame().createMenu();
    // Triggering the Volumewarden item must open that type's creation wizard, and nothing else.
    for (QAction* action : menu->actions()) {
        if (action->text() == QLatin1String("Volumewarden"))
            action->trigger();
    }
    EXPECT_EQ(wizards.types, std::vector<std::string>{"Volumewarden"});
    EXPECT_TRUE(prompter.messages.empty());
}

} // namespace
} // namespace ospreon::test
