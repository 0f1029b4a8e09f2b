// Command routing: handlers by id and by range, the enabled and checked state the
// update handlers decide, and the texts each command's action carries.

#include <gtest/gtest.h>

#include <vector>

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "console/ui/command_router.h"
#include "tests/support/qt_print.h"

namespace ospreon::ui {
namespace {

// The fixture registers three commands with menu text and a prompt, plus ids 60006 to 60009 for
// the range tests. A prompt splits at the newline into a status tip and a tool tip.
struct Router : ::testing::Test
{
    Router()
    {
        router.add({32771, "&Start Monitor", "Start the selected monitor\nStart"});
        router.add({32772, "S&top Monitor", "Stop the selected monitor"});
        router.add({32773, "&Refresh\tF5", ""});
        for (unsigned id = 60006; id <= 60009; ++id)
            router.add({id, QString("Type %1").arg(id), ""});
    }
    CommandRouter router;
    // Records the ids the handlers receive. The range handler adds 1000, which tells its calls
    // apart from those of the id handler.
    std::vector<unsigned> ran;
};

// With no tool tip part, the tool tip is the plain menu text. "S&top Monitor" becomes "Stop
// Monitor", and "&Refresh\tF5" loses its tab and shortcut to become "Refresh". An unknown id has
// no action.
TEST_F(Router, ActionsCarryTextPromptToolTipAndName)
{
    const QAction* start = router.action(32771);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), "&Start Monitor");
    EXPECT_EQ(start->statusTip(), "Start the selected monitor");
    EXPECT_EQ(start->toolTip(), "Start");
    EXPECT_EQ(start->objectName(), "command-32771");
    // Without a tool tip part the tip is the plain menu text.
    EXPECT_EQ(router.action(32772)->statusTip(), "Stop the selected monitor");
    EXPECT_EQ(router.action(32772)->toolTip(), "Stop Monitor");
    EXPECT_EQ(router.action(32773)->toolTip(), "Refresh");
    EXPECT_EQ(router.action(1), nullptr);
    EXPECT_EQ(router.info(32772)->prompt, "Stop the selected monitor");

    // Adding again updates the same action.
    QAction* again = router.add({32772, "Stop", "Stop it"});
    EXPECT_EQ(again, router.action(32772));
    EXPECT_EQ(again->statusTip(), "Stop it");
}

TEST_F(Router, HandlersRunByIdAndByRangeAndUnhandledCommandsAreDisabled)
{
    router.on(32771, [&](unsigned id) { ran.push_back(id); });
    // The range includes both ends: 60008 runs, and 60009 lies outside it.
    router.onRange(60006, 60008, [&](unsigned id) { ran.push_back(id + 1000); });
    // updateActions enables each action that has a handler and disables the rest.
    router.updateActions();

    router.action(32771)->trigger();
    router.action(60007)->trigger();
    // execute returns true only when a handler ran.
    EXPECT_TRUE(router.execute(60008));
    EXPECT_EQ(ran, (std::vector<unsigned>{32771, 61007, 61008}));

    for (unsigned id : {32772u, 32773u, 60009u}) {
        EXPECT_FALSE(router.hasHandler(id)) << id;
        EXPECT_FALSE(router.action(id)->isEnabled()) << id;
        EXPECT_FALSE(router.execute(id)) << id;
    }
    EXPECT_TRUE(router.action(32771)->isEnabled());
    EXPECT_TRUE(router.action(60006)->isEnabled());
    EXPECT_EQ(ran.size(), 3u);
}

// While held, neither execute nor trigger runs the handler, but the enabled state set earlier is
// kept.
TEST_F(Router, AHeldRouterRunsNothingAndKeepsTheLook)
{
    router.on(32771, [&](unsigned id) { ran.push_back(id); });
    router.updateActions();
    router.setHeld(true);
    EXPECT_FALSE(router.execute(32771));
    router.action(32771)->trigger();
    EXPECT_TRUE(router.action(32771)->isEnabled());
    EXPECT_TRUE(ran.empty());
    router.setHeld(false);
    EXPECT_TRUE(router.execute(32771));
    EXPECT_EQ(ran, std::vector<unsigned>{32771});
}

TEST_F(Router, UpdateHandlersDecideEnabledAndChecked)
{
    bool ready = false;
    bool shown = true;
    router.on(32771, [&](unsigned id) { ran.push_back(id); });
    // An update handler overrides the enabled state that the presence of a handler would give.
    // Here it follows ready.
    router.onUpdate(32771, [&](CommandUi& ui) { ui.Enable(ready); });
    router.on(32772, [&](unsigned) { shown = !shown; });
    // Calling SetCheck makes the action checkable. Command 32771 never calls it, so it stays
    // uncheckable.
    router.onUpdate(32772, [&](CommandUi& ui) { ui.SetCheck(shown); });
    // Only even ids are enabled: 60006 is enabled and 60007 is not.
    router.onUpdateRange(60006, 60009, [](CommandUi& ui) { ui.Enable(ui.id() % 2 == 0); });
    router.updateActions();

    QAction* start = router.action(32771);
    EXPECT_FALSE(start->isEnabled());
    // A disabled command is refused, and its handler does not run.
    EXPECT_FALSE(router.execute(32771)); // disabled: nothing runs
    start->trigger();
    EXPECT_TRUE(ran.empty());
    ready = true;
    router.updateActions();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(router.execute(32771));
    EXPECT_EQ(ran, std::vector<unsigned>{32771});
    EXPECT_FALSE(start->isCheckable());

    // A toggle: checked as its update handler says after each command.
    QAction* toggle = router.action(32772);
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_TRUE(toggle->isChecked());
    // The handler flips shown to false, and the update that follows each command unchecks the
    // action.
    toggle->trigger();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());

    EXPECT_TRUE(router.action(60006)->isEnabled());
    EXPECT_FALSE(router.action(60007)->isEnabled());
}

TEST_F(Router, WatchedMenusAndDynamicActionsFollowTheHandlers)
{
    QMenu menu;
    router.watch(&menu);
    bool ready = false;
    // The range covers 60010, so the dynamic action created below gets a handler and is enabled.
    // The action for 70000 has none and stays disabled.
    router.onRange(60006, 60100, [&](unsigned id) { ran.push_back(id); });
    router.onUpdate(32771, [&](CommandUi& ui) { ui.Enable(ready); });
    menu.addAction(router.action(32771));
    QAction* created = router.dynamicAction(60010, "Testwarden", &menu);
    QAction* stray = router.dynamicAction(70000, "Unrouted", &menu);
    menu.addAction(created);
    menu.addAction(stray);

    EXPECT_EQ(created->objectName(), "command-60010");
    EXPECT_TRUE(created->isEnabled());
    EXPECT_FALSE(stray->isEnabled());
    created->trigger();
    stray->trigger();
    EXPECT_EQ(ran, std::vector<unsigned>{60010});

    ready = true;
    // Watching the menu makes aboutToShow re-run the update handlers, which enables 32771 without
    // a call to updateActions.
    emit menu.aboutToShow();
    EXPECT_TRUE(router.action(32771)->isEnabled());

    delete created; // the menu's refill removes them; the router must not touch them
    // If the router still held the deleted action, this update would touch freed memory.
    router.updateActions();
}

// Hovering emits the action's status tip, and 32773's tip is empty. Hiding the menu emits an empty
// prompt, so three prompts arrive in all.
TEST_F(Router, PromptFollowsThePointerAndClearsWhenTheMenuCloses)
{
    QMenu menu;
    router.watch(&menu);
    std::vector<QString> prompts;
    QObject::connect(&router, &CommandRouter::promptChanged,
                     [&](const QString& prompt) { prompts.push_back(prompt); });
    router.action(32771)->hover();
    router.action(32773)->hover();
    emit menu.aboutToHide();
    EXPECT_EQ(prompts, (std::vector<QString>{"Start the selected monitor", "", ""}));
}

// PlainText drops a single "&", turns "&&" into "&", and cuts everything from the tab onward.
// "&&&Both" gives "&Both".
TEST(CommandText, PlainTextAndToolButtonNames)
{
    const struct
    {
        const char* menu;
        const char* plain;
    } cases[] = {
        {"&S&top Monitor", "Stop Monitor"}, {"Save &As...\tCtrl+S", "Save As..."},
        {"Tom && Jerry", "Tom & Jerry"},    {"&&&Both", "&Both"},
        {"Trailing&", "Trailing"},          {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlainText(c.menu), QString(c.plain)) << c.menu;

    CommandRouter router;
    QToolBar bar;
    bar.addAction(router.add({57600, "&New Monitor", "Create a monitor\nNew"}));
    bar.addSeparator();
    bar.addAction(router.add({32790, "", "Show or hide explorer bar\nToggle Explorer Bar"}));
    // Each tool button is named after the plain menu text when there is one, and otherwise after
    // the tool tip part. The separator gets no name.
    NameToolButtons(&bar);
    EXPECT_EQ(bar.widgetForAction(router.action(57600))->accessibleName(), "New Monitor");
    EXPECT_EQ(bar.widgetForAction(router.action(32790))->accessibleName(), "Toggle Explorer Bar");
}

} // namespace
} // namespace ospreon::ui
