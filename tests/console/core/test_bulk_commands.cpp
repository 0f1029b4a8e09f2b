// Start, Stop and Delete over many monitors, batch by batch, and the keys and the
// context menu of the list: against the real service, what the list shows must be
// what the service holds, also when the user cancels half-way.

#include <QSignalSpy>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include "console/core/command_ids.h"
#include "console/ui/wait_cursor.h"
#include "tests/console/core/console_fixture.h"

namespace ospreon::test {
namespace {

using namespace console;
constexpr int kMonitors = 10;

std::string Name(int i)
{
    return "Testwarden of m" + std::to_string(i);
}

class BulkCommands : public ConsoleTest
{
protected:
    static void AddTen()
    {
        for (int i = 0; i < kMonitors; ++i)
            AddMonitor("Testwarden", "m" + std::to_string(i));
    }
};

TEST_F(BulkCommands, CancelHalfWayLeavesTheCommittedBatchesDoneAsTheListShows)
{
    AddTen();
    Start();
    ASSERT_EQ(view().GetItemCount(), kMonitors);
    view().setBulkBatchSize(2);

    // Start: cancelled before the third batch, so four monitors are started.
    view().SetItemState(-1, controls::ItemSelected, controls::ItemSelected);
    std::vector<int> seen;
    bool waitingShown = true, commandsHeld = true;
    auto cancelAtFour =
        QObject::connect(&view(), &COspreonView::bulkProgress, [&](int done, int total) {
            EXPECT_EQ(total, kMonitors);
            seen.push_back(done);
            waitingShown = waitingShown && ui::WaitCursor::active();
            commandsHeld = commandsHeld && frame().router().held();
            if (done == 4)
                view().cancelBulk();
        });
    ASSERT_TRUE(frame().router().execute(ID_START_MONITOR));
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 4}));
    EXPECT_TRUE(waitingShown);
    EXPECT_TRUE(commandsHeld);
    EXPECT_FALSE(frame().router().held());
    EXPECT_FALSE(ui::WaitCursor::active());
    EXPECT_EQ(view().enabledCount(), 4);
    EXPECT_TRUE(view().isTimerRunning(kRefreshTimer));
    for (int row = 0; row < kMonitors; ++row) {
        SCOPED_TRACE(row);
        const std::string expected = row < 4 ? "Enable" : "Disable";
        EXPECT_EQ(RecordValue(Name(row), "Status"), expected);
        EXPECT_EQ(RowTexts(row)[kStatusColumn], expected);
        EXPECT_EQ(view().GetItemData(row), row < 4 ? 147u : 146u);
    }
    QObject::disconnect(cancelAtFour);

    // Delete: cancelled before the second batch of three; the rows of the first
    // are gone, the others stay with the monitors the service still holds.
    view().setBulkBatchSize(3);
    SelectRows({1, 2, 3, 6, 8});
    auto cancelAtThree = QObject::connect(&view(), &COspreonView::bulkProgress, [&](int done, int) {
        if (done == 3)
            view().cancelBulk();
    });
    frame().router().execute(ID_DELETE_MONITOR);
    QObject::disconnect(cancelAtThree);
    std::vector<std::string> shown;
    for (int row = 0; row < view().GetItemCount(); ++row)
        shown.push_back(RowTexts(row)[kNameColumn]);
    EXPECT_EQ(shown, (std::vector<std::string>{Name(0), Name(4), Name(5), Name(6), Name(7), Name(8),
                                               Name(9)}));
    const std::string listed = MustRun({"list"});
    for (int i = 0; i < kMonitors; ++i)
        EXPECT_EQ(listed.find(Name(i)) != std::string::npos,
                  std::find(shown.begin(), shown.end(), Name(i)) != shown.end())
            << Name(i);
    // Two started monitors went (m1..m3 were started, m0 stays).
    EXPECT_EQ(view().enabledCount(), 1);
    // The monitors left undeleted stay selected, alone, for the user to go on with.
    EXPECT_EQ(view().GetSelectedRows(), (QList<int>{3, 5}));
}

TEST_F(BulkCommands, TheProgressDialogsCancelStopsBeforeTheNextBatch)
{
    AddTen();
    Start();
    view().setBulkBatchSize(3);
    view().setBulkProgressDelay(0); // the dialog shows at once
    view().SetItemState(-1, controls::ItemSelected, controls::ItemSelected);
    QString shown;
    QObject::connect(&view(), &COspreonView::bulkProgress, [&](int done, int) {
        auto* dialog = frame().findChild<QProgressDialog*>(QStringLiteral("bulk-progress"));
        if (done != 6 || !dialog)
            return;
        shown = dialog->isVisible() ? dialog->labelText() : QString();
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    frame().router().execute(ID_START_MONITOR);
    EXPECT_EQ(shown, "Starting monitors: 3 of 10 done");
    EXPECT_EQ(frame().findChild<QProgressDialog*>(QStringLiteral("bulk-progress")), nullptr);
    EXPECT_EQ(view().enabledCount(), 6);
    for (int row = 0; row < kMonitors; ++row)
        EXPECT_EQ(RecordValue(Name(row), "Status"), row < 6 ? "Enable" : "Disable") << row;
}

TEST_F(BulkCommands, StopOfManyInBatchesMatchesTheService)
{
    AddTen();
    for (int i = 0; i < kMonitors; i += 2)
        MustRun({"start", Name(i)});
    MustRun({"set", Name(0), "Monitor_Result", "Timeout"});
    Start();
    frame().router().execute(ID_REFRESH);
    ASSERT_EQ(view().GetItemStateImage(0), 1);
    ASSERT_EQ(view().enabledCount(), 5);
    view().setBulkBatchSize(3);
    view().SetItemState(-1, controls::ItemSelected, controls::ItemSelected);
    frame().router().execute(ID_STOP_MONITOR);
    EXPECT_EQ(view().enabledCount(), 0);
    EXPECT_FALSE(view().isTimerRunning(kRefreshTimer));
    for (int row = 0; row < kMonitors; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(RecordValue(Name(row), "Status"), "Disable");
        EXPECT_EQ(RowTexts(row)[kStatusColumn], "Disable");
        EXPECT_EQ(RowTexts(row)[kErrorColumn], "");
        EXPECT_EQ(RowTexts(row)[kActionColumn], "");
        EXPECT_EQ(view().GetItemStateImage(row), 0);
        EXPECT_EQ(view().GetItemData(row), 146u);
    }
    // Only the started ones were written: the stopped kept their result.
    EXPECT_EQ(RecordValue(Name(0), "Monitor_Result"), "Ok");
}

TEST_F(BulkCommands, TheDeleteQuestionNamesTheMonitorOrCountsThem)
{
    AddTen();
    Start();
    const struct
    {
        std::initializer_list<int> rows;
        std::string named;
    } cases[] = {
        {{4}, Name(4)},
        {{1, 2}, "2 monitors: " + Name(1) + ", " + Name(2)},
        {{0, 1, 2, 3, 9},
         "5 monitors: " + Name(0) + ", " + Name(1) + ", " + Name(2) + " and 2 more"},
    };
    for (const auto& c : cases) {
        SelectRows(c.rows);
        prompter.messages.clear();
        prompter.answers = {ui::Answer::Cancel};
        frame().router().execute(ID_DELETE_MONITOR);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(
            prompter.messages[0],
            (ui::MessageRequest{
                QString::fromStdString("Proceed to delete all selected monitors?\n\n" + c.named),
                "attention", ui::MessageIcon::Warning, ui::MessageButtons::OkCancel}));
    }
    EXPECT_EQ(view().GetItemCount(), kMonitors);
}

// The keys of the list and the window run the commands a user expects of them.
TEST_F(BulkCommands, KeysAndTheContextMenuRunTheirCommands)
{
    AddMonitor("Testwarden", "a");
    AddMonitor("Testwarden", "b");
    MustRun({"start", "Testwarden of a"});
    Start();
    QApplication::setActiveWindow(&frame());
    QAbstractItemView* list = view().itemView();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
    SelectRows({1});
    view().SetItemState(1, controls::ItemFocused, controls::ItemFocused);

    // Delete asks, naming the row's monitor.
    prompter.answers = {ui::Answer::Cancel};
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.endsWith(QStringLiteral("\n\nTestwarden of b")));

    // F5 refreshes: the started row's indicator moves.
    ASSERT_EQ(RowTexts(0)[kActionColumn], "");
    QTest::keyClick(list, Qt::Key_F5);
    EXPECT_EQ(RowTexts(0)[kActionColumn], "|");

    // Enter shows the settings window with the row.
    ASSERT_TRUE(frame().settingsHidden());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(frame().settingsHidden());
    EXPECT_EQ(view().shownPosition(), 1);

    // The context menu holds the commands on the selected rows.
    std::unique_ptr<QMenu> menu = frame().createRowMenu();
    QStringList commands;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            commands << action->objectName();
    }
    EXPECT_EQ(commands, (QStringList{"command-32779", "command-32770", "command-32792",
                                     "command-32778", "command-32772", "command-32799"}));
    // The menu key asks for it at the focused row.
    QSignalSpy asked(&view(), &COspreonView::rowMenuRequested);
    QObject::disconnect(&view(), &COspreonView::rowMenuRequested, &frame(), nullptr);
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(asked.size(), 1);
}

} // namespace
} // namespace ospreon::test
