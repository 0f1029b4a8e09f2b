// Start, Stop and Delete on the selected rows, and the log file change, against the
// real service: the list, the count of started monitors and timer 2 must follow
// what the service stored.

#include <fstream>

#include <QStatusBar>

#include "console/core/command_ids.h"
#include "console/core/service_objects.h"
#include "tests/console/core/console_fixture.h"

namespace ospreon::test {
namespace {

using namespace console;
using ControlCommands = ConsoleTest;

std::vector<std::string> Names(COspreonView& view)
{
    std::vector<std::string> names;
    for (int row = 0; row < view.GetItemCount(); ++row)
        names.push_back(view.GetItemText(row, kNameColumn).toStdString());
    return names;
}

TEST_F(ControlCommands, StartChangesOnlyStoppedRowsAndStartsTheTimerAtTheFirst)
{
    for (const char* name : {"a", "b", "c", "d"})
        AddMonitor("Testwarden", name, {{"Monitor_Result", "Timeout"}});
    Start();
    ASSERT_EQ(view().GetItemCount(), 4);
    EXPECT_FALSE(view().isTimerRunning(kRefreshTimer));
    // Started behind the console's back: the row still says "Disable".
    MustRun({"start", "Testwarden of b"});

    SelectRows({0, 1, 2});
    ASSERT_TRUE(frame().router().execute(ID_START_MONITOR));
    EXPECT_EQ(view().enabledCount(), 2);
    EXPECT_TRUE(view().isTimerRunning(kRefreshTimer));
    const struct
    {
        std::string status;
        quintptr icon;
    } expected[] = {{"Enable", 147}, {"Disable", 146}, {"Enable", 147}, {"Disable", 146}};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(RowTexts(row)[kStatusColumn], expected[row].status);
        EXPECT_EQ(view().GetItemData(row), expected[row].icon);
        EXPECT_EQ(view().GetItemImage(row), int(expected[row].icon) - 140);
    }
    EXPECT_EQ(RecordValue("Testwarden of a", "Status"), "Enable");
    EXPECT_EQ(RecordValue("Testwarden of a", "Monitor_Result"), "Ok");
    // The skipped monitor keeps what it had.
    EXPECT_EQ(RecordValue("Testwarden of b", "Monitor_Result"), "Ok");
    EXPECT_EQ(RecordValue("Testwarden of d", "Status"), "Disable");
    EXPECT_EQ(RecordValue("Testwarden of d", "Monitor_Result"), "Timeout");

    // With monitors started already the timer is left as it is: only the first
    // start (the count becoming 1) starts it.
    view().KillTimer(kRefreshTimer);
    SelectRows({3});
    frame().router().execute(ID_START_MONITOR);
    EXPECT_EQ(view().enabledCount(), 3);
    EXPECT_FALSE(view().isTimerRunning(kRefreshTimer));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(ControlCommands, StopClearsTheRowAndTheLastStopEndsTheTimer)
{
    AddMonitor("Testwarden", "failing", {{"Monitor_Result", "Timeout"}});
    AddMonitor("Pagewarden", "site");
    MustRun({"start", "Testwarden of failing"});
    MustRun({"set", "Testwarden of failing", "Monitor_Result", "Timeout"});
    MustRun({"start", "Pagewarden of site"});
    Start();
    frame().router().execute(ID_REFRESH);
    ASSERT_EQ(RowTexts(0)[kErrorColumn], "Error");
    ASSERT_EQ(RowTexts(0)[kActionColumn], "|");
    ASSERT_EQ(view().enabledCount(), 2);

    SelectRows({0});
    frame().router().execute(ID_STOP_MONITOR);
    EXPECT_EQ(RowTexts(0)[kStatusColumn], "Disable");
    EXPECT_EQ(RowTexts(0)[kErrorColumn], "");
    EXPECT_EQ(RowTexts(0)[kActionColumn], "");
    EXPECT_EQ(view().GetItemStateImage(0), 0);
    EXPECT_EQ(view().GetItemData(0), 146u);
    EXPECT_EQ(RecordValue("Testwarden of failing", "Status"), "Disable");
    EXPECT_EQ(RecordValue("Testwarden of failing", "Monitor_Result"), "Ok");
    EXPECT_TRUE(view().isTimerRunning(kRefreshTimer));

    // Stopping both again skips the stopped one; the last started one ends the timer.
    SelectRows({0, 1});
    frame().router().execute(ID_STOP_MONITOR);
    EXPECT_EQ(view().enabledCount(), 0);
    EXPECT_EQ(view().GetItemData(1), 140u);
    EXPECT_FALSE(view().isTimerRunning(kRefreshTimer));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(ControlCommands, StartAndStopWithoutSelectionAskForOne)
{
    AddMonitor("Testwarden", "a");
    Start();
    for (unsigned id : {ID_START_MONITOR, ID_STOP_MONITOR}) {
        prompter.messages.clear();
        frame().router().execute(id);
        ASSERT_EQ(prompter.messages.size(), 1u) << id;
        EXPECT_EQ(prompter.messages[0],
                  (ui::MessageRequest{"Select One or More Monitor From The List Please!", "Ospreon",
                                      ui::MessageIcon::Information}));
    }
    EXPECT_EQ(RecordValue("Testwarden of a", "Status"), "Disable");
}

class DeleteCommand : public ConsoleTest
{
protected:
    // Seven monitors m0..m6, m1 and m5 started.
    void StartWithSeven()
    {
        for (int i = 0; i < 7; ++i)
            AddMonitor("Testwarden", "m" + std::to_string(i));
        MustRun({"start", "Testwarden of m1", "Testwarden of m5"});
        Start();
        ASSERT_EQ(view().GetItemCount(), 7);
        ASSERT_EQ(view().enabledCount(), 2);
    }

    std::vector<std::string> Expect(std::initializer_list<int> numbers)
    {
        std::vector<std::string> names;
        for (int i : numbers)
            names.push_back("Testwarden of m" + std::to_string(i));
        return names;
    }
};

TEST_F(DeleteCommand, RemovesTheSelectedRowsAndSelectsTheRowAfterTheLast)
{
    StartWithSeven();
    SelectRows({2, 5});
    frame().router().execute(ID_DELETE_MONITOR);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(
        prompter.messages[0],
        (ui::MessageRequest{"Proceed to delete all selected monitors?\n\n2 monitors: "
                            "Testwarden of m2, Testwarden of m5",
                            "attention", ui::MessageIcon::Warning, ui::MessageButtons::OkCancel}));
    EXPECT_EQ(Names(view()), Expect({0, 1, 3, 4, 6}));
    EXPECT_EQ(view().GetSelectedRows(), QList<int>{4}); // the former row 6
    EXPECT_EQ(view().GetFocusedItem(), 4);
    EXPECT_EQ(view().enabledCount(), 1);
    EXPECT_TRUE(view().isTimerRunning(kRefreshTimer));
    EXPECT_EQ(MustRun({"list"}).find("m2"), std::string::npos);
    EXPECT_EQ(MustRun({"list"}).find("m5"), std::string::npos);

    // The last row: the first is selected; the last started monitor gone ends the timer.
    SelectRows({1, 4});
    frame().router().execute(ID_DELETE_MONITOR);
    EXPECT_EQ(Names(view()), Expect({0, 3, 4}));
    EXPECT_EQ(view().GetSelectedRows(), QList<int>{0});
    EXPECT_EQ(view().enabledCount(), 0);
    EXPECT_FALSE(view().isTimerRunning(kRefreshTimer));
}

TEST_F(DeleteCommand, CancelAndRefusalKeepRows)
{
    StartWithSeven();
    SelectRows({0, 3});
    prompter.answers = {ui::Answer::Cancel};
    frame().router().execute(ID_DELETE_MONITOR);
    EXPECT_EQ(view().GetItemCount(), 7);
    EXPECT_NE(MustRun({"list"}).find("m0"), std::string::npos);

    // m3 is gone from the service already: its removal fails and its row stays.
    MustRun({"remove", "Testwarden of m3"});
    prompter.messages.clear();
    frame().router().execute(ID_DELETE_MONITOR);
    EXPECT_EQ(prompter.messages.size(), 1u); // the question only
    EXPECT_EQ(Names(view()), Expect({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(frame().statusBar()->currentMessage(),
              "One of the selected monitors no longer exists.");

    // Nothing removed at all: the list and the selection stay as they are.
    SelectRows({2});
    frame().router().execute(ID_DELETE_MONITOR);
    EXPECT_EQ(view().GetItemCount(), 6);
    EXPECT_EQ(view().GetSelectedRows(), QList<int>{2});

    // No selection: not even the question.
    SelectRows({});
    prompter.messages.clear();
    frame().router().execute(ID_DELETE_MONITOR);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(DeleteCommand, DeletingEveryRowHidesTheSettingsWindow)
{
    AddMonitor("Testwarden", "x");
    AddMonitor("Testwarden", "y");
    Start();
    SelectRows({0});
    frame().toggleSettingsWindow();
    ASSERT_FALSE(frame().settingsHidden());
    SelectRows({0, 1});
    frame().router().execute(ID_DELETE_MONITOR);
    EXPECT_EQ(view().GetItemCount(), 0);
    EXPECT_TRUE(frame().settingsHidden());
}

} // namespace
} // namespace ospreon::test
