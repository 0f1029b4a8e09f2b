// Start-up: with the service unreachable, with an empty store, and the type
// discovery that fills the Create menu.

#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>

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
    QMenu* menu = frame.createMenu();
    emit menu->aboutToShow();
    std::vector<std::pair<std::string, unsigned>> items;
    for (QAction* action : menu->actions())
        items.emplace_back(action->text().toStdString(), action->data().toUInt());
    return items;
}

TEST(ConsoleStartUp, WithoutTheServiceRegisteredTellsOnceAndOpensEmpty)
{
    TempHome home; // no setup: no service class is registered
    RecordingPrompter prompter;
    auto app = std::make_unique<console::COspreonApp>(&settings::CSnapView::Make);
    std::unique_ptr<QSignalSpy> createFlow;
    app->onFrameCreated = [&](CMainFrame& frame) {
        createFlow = std::make_unique<QSignalSpy>(&frame, &CMainFrame::createMonitorRequested);
    };
    ASSERT_TRUE(app->InitInstance({QStringLiteral("ospreon")}));
    CMainFrame& frame = *app->mainFrame();

    EXPECT_FALSE(frame.serviceReady());
    EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(frame.settingsHidden());
    EXPECT_EQ(frame.GetMonitorView()->GetItemCount(), 0);
    EXPECT_TRUE(OpenCreateMenu(frame).empty());
    frame.OnNewMonitor();
    EXPECT_FALSE(frame.GetMonitorView()->isTimerRunning(console::kRefreshTimer));
    EXPECT_EQ(createFlow->count(), 0);
    createFlow.reset();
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
    ASSERT_EQ(createFlow->count(), 1);
    EXPECT_EQ(createFlow->at(0).at(0).toUInt(), 60002u);
    EXPECT_TRUE(prompter.messages.empty());

    // With no creation wizard to answer, a create command says how monitors are made.
    createFlow.reset();
    frame().router().execute(60002);
    EXPECT_EQ(frame().statusBar()->currentMessage(),
              QString::fromLatin1(console::kNoCreationWizard));
}

TEST_F(StartUp, MonitorsInTheStoreOpenNoFlow)
{
    AddMonitor("Ramwarden", "memory");
    Start();
    EXPECT_EQ(view().GetItemCount(), 1);
    EXPECT_EQ(createFlow->count(), 0);
}

TEST_F(StartUp, TheCreateMenuListsEveryRegisteredTypeEachTimeItOpens)
{
    AddMonitor("Ramwarden", "memory");
    Start();
    const std::map<std::string, unsigned> expected{
        {"Daemonwarden", 60003}, {"Loadwarden", 60005},   {"Mailboxwarden", 60000},
        {"Pagewarden", 60002},   {"Ramwarden", 60006},    {"Relaywarden", 60001},
        {"Testwarden", 60008},   {"Volumewarden", 60004},
    };
    for (int opening = 0; opening < 2; ++opening) {
        std::vector<std::pair<std::string, unsigned>> items = OpenCreateMenu(frame());
        const std::map<std::string, unsigned> shown(items.begin(), items.end());
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(items.size(), expected.size()) << "the menu is emptied before each filling";
    }
    const std::map<unsigned, QString> names{{60003, "Daemonwarden"},
                                            {60005, "Loadwarden"},
                                            {60006, "Ramwarden"},
                                            {60008, "Testwarden"}};
    EXPECT_EQ(app().pluginTypeNames, names);

    // Choosing a type asks for its create flow.
    QMenu* menu = frame().createMenu();
    for (QAction* action : menu->actions()) {
        if (action->text() == QLatin1String("Volumewarden"))
            action->trigger();
    }
    ASSERT_EQ(createFlow->count(), 1);
    EXPECT_EQ(createFlow->at(0).at(0).toUInt(), 60004u);
    EXPECT_TRUE(prompter.messages.empty());
}

} // namespace
} // namespace ospreon::test
