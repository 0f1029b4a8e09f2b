// Test Monitor and Test Notify through the test plug-in: what they write to the
// record and the row, what they tell the user, and that the window stays live while
// a check hangs.

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "console/core/command_ids.h"
#include "console/ui/wait_cursor.h"
#include "tests/console/core/console_fixture.h"
#include "tests/support/http_stub.h"

namespace ospreon::test {
namespace {

using namespace console;
using CheckCommands = ConsoleTest;

// Builds a Test Monitor failure as the console reports it: a warning with an Ok button, whose last
// field carries the check's own reason.
ui::MessageRequest FailsBecause(const char* reason)
{
    return {"Test monitor fails", "Ospreon", ui::MessageIcon::Warning, ui::MessageButtons::Ok,
            QString::fromUtf8(reason)};
}
// The success message gives only text, caption and icon, so the buttons and detail fields keep
// MessageRequest's defaults.
const ui::MessageRequest kSucceeds{"Test monitor is successful", "Ospreon",
                                   ui::MessageIcon::Information};

TEST_F(CheckCommands, TestMonitorWritesTheResultAndMarksOnlyStartedRows)
{
    // Each case is one Testwarden whose script, stored as Monitor_Parameter, decides the check's
    // outcome; mark is the expected state image, and only a started row whose check fails gets 1.
    const struct
    {
        const char* name;
        const char* script;
        bool started;
        const char* result; // "Monitor_Result" before the test
        const char* stored; // and after it
        const char* shown;  // column 3 after it
        int mark;
        ui::MessageRequest message;
    } cases[] = {
        // A failure says why below the message, in the check's own words.
        {"stopped-fail", "fail", false, "Ok", "Error", "", 0,
         FailsBecause("Testwarden Monitor found trouble: fail")},
        {"started-fail", "fail", true, "Ok", "Error", "Error", 1,
         FailsBecause("Testwarden Monitor found trouble: fail")},
        {"started-throw", "throw", true, "Ok", "Error", "Error", 1,
         FailsBecause("exception in the check: scripted failure inside the check")},
        {"started-mended", "ok", true, "Timeout", "Ok", "", 0, kSucceeds},
        {"stopped-ok", "ok", false, "Timeout", "Ok", "", 0, kSucceeds},
    };
    // The names are not in alphabetical order, so the test relies on rows following the order of
    // adding: row i is case i.
    for (const auto& c : cases) {
        const std::string record =
            AddMonitor("Testwarden", c.name, {{"Monitor_Parameter", c.script}});
        if (c.started)
            MustRun({"start", record});
        // The result is set after start, so each check begins from c.result whatever start itself
        // wrote.
        MustRun({"set", record, "Monitor_Result", c.result});
    }
    // The Ramwarden is added last, so its row is std::size(cases), which is used below for the run
    // without the service.
    AddMonitor("Ramwarden", "memory");
    Start();
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(c.name);
        SelectRows({row});
        prompter.messages.clear();
        ASSERT_TRUE(frame().router().execute(ID_TEST_MONITOR));
        // The record is written for stopped and started monitors alike, while the row's text and
        // mark change only for started ones (see stopped-fail against started-fail).
        EXPECT_EQ(RecordValue(std::string("Testwarden of ") + c.name, "Monitor_Result"), c.stored);
        EXPECT_EQ(RowTexts(row)[kErrorColumn], c.shown);
        EXPECT_EQ(view().GetItemStateImage(row), c.mark);
        EXPECT_EQ(prompter.messages, std::vector<ui::MessageRequest>{c.message});
        EXPECT_FALSE(ui::WaitCursor::active());
    }
    // A type without a plug-in any more: nothing to test, nothing written.
    MustRun({"unregister", "Testwarden"});
    SelectRows({0});
    prompter.messages.clear();
    frame().router().execute(ID_TEST_MONITOR);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(RecordValue("Testwarden of stopped-fail", "Monitor_Result"), "Error");

    // Without the service nothing is tested.
    SelectRows({int(std::size(cases))});
    // With the service marked not ready, testing the Ramwarden row shows nothing at all.
    frame().clearServiceReady();
    prompter.messages.clear();
    frame().router().execute(ID_TEST_MONITOR);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(CheckCommands, AHangingCheckLeavesTheWindowLive)
{
    // hang:700 keeps the check busy for about 700 ms on its worker, and execute does not return
    // until it ends.
    const std::string record =
        AddMonitor("Testwarden", "slow", {{"Monitor_Parameter", "hang:700"}});
    Start();
    SelectRows({0});

    // What the GUI thread does while the check sleeps on its worker.
    bool ticked = false, waitCursor = false, painted = false, ranCommand = true;
    QString statusText;
    QWidget* viewport = view().itemView()->viewport();
    // Notes a Paint event on the viewport without consuming it (it returns false), which shows the
    // list still repaints during the check.
    struct PaintSpy : QObject
    {
        bool* seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                *seen = true;
            return false;
        }
    } spy;
    spy.seen = &painted;
    // Fires at 100 ms, while execute is still waiting on the check, so everything it records is
    // the GUI thread serving events mid-check.
    QTimer::singleShot(100, [&] {
        ticked = true;
        waitCursor = ui::WaitCursor::active();
        // ranCommand starts true, so only a refusal from the router can make it false.
        ranCommand = frame().router().execute(ID_STOP_MONITOR);
        statusText = frame().statusBar()->currentMessage();
        viewport->installEventFilter(&spy);
        viewport->update();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    frame().router().execute(ID_TEST_MONITOR);
    // 600 ms is below the 700 ms hang, which allows for timer slack while still proving that
    // execute waited for the check.
    EXPECT_GE(elapsed.elapsed(), 600);
    viewport->removeEventFilter(&spy);

    EXPECT_TRUE(ticked);
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(painted);
    EXPECT_FALSE(ranCommand); // commands wait until the test has ended
    EXPECT_EQ(statusText, "Testing Testwarden of slow...");
    // The "Testing ..." status set during the check is cleared once it ends.
    EXPECT_EQ(frame().statusBar()->currentMessage(), "");
    EXPECT_EQ(prompter.messages, std::vector<ui::MessageRequest>{kSucceeds});
    EXPECT_EQ(RecordValue(record, "Monitor_Result"), "Ok");
}

TEST_F(CheckCommands, ACloseDuringATestIsHonouredOnceTheTestHasEnded)
{
    const std::string record =
        AddMonitor("Testwarden", "slow", {{"Monitor_Parameter", "hang:500"}});
    Start();
    ASSERT_TRUE(frame().isVisible());
    SelectRows({0});
    bool closedDuringTest = true;
    // The close comes at 100 ms, during the 500 ms hang; it is refused then, but the window still
    // goes once the test has ended, which qWaitFor waits for.
    QTimer::singleShot(100, [&] { closedDuringTest = frame().close(); });
    frame().router().execute(ID_TEST_MONITOR);
    EXPECT_FALSE(closedDuringTest);
    // The test ran to its end, told its outcome and wrote it; then the window went.
    EXPECT_EQ(prompter.messages, std::vector<ui::MessageRequest>{kSucceeds});
    EXPECT_EQ(RecordValue(record, "Monitor_Result"), "Ok");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame().isVisible(); }));
}

TEST_F(CheckCommands, TestNotifyTellsTheOutcomeAndChangesNothing)
{
    HttpStub gateway;
    const std::string sent =
        AddMonitor("Testwarden", "sent",
                   {{"Monitor_Notify Mode", gateway.BaseUrl() + "/page?to=%s&text=%s"},
                    {"Monitor_Result", "Timeout"}});
    const std::string lost =
        AddMonitor("Testwarden", "lost", {{"Monitor_Notify Mode", "nowhere:"}});
    MustRun({"start", lost});
    MustRun({"set", lost, "Monitor_Result", "Timeout"});
    Start();
    // Row texts are taken before any notification, to show that Test Notify changes none of them.
    const std::vector<std::string> rows[] = {RowTexts(0), RowTexts(1)};

    SelectRows({0});
    frame().OnTestNotify();
    EXPECT_EQ(gateway.requests().size(), 1u);
    SelectRows({1});
    frame().OnTestNotify();
    EXPECT_EQ(
        prompter.messages,
        (std::vector<ui::MessageRequest>{
            {"Test notification is successful", "Ospreon", ui::MessageIcon::Information},
            {"Test notification fails", "Ospreon", ui::MessageIcon::Warning, ui::MessageButtons::Ok,
             "the notification was not sent: unknown notification mode: nowhere:"}}));
    EXPECT_EQ(RowTexts(0), rows[0]);
    EXPECT_EQ(RowTexts(1), rows[1]);
    // The started row keeps the error mark its Timeout result gave it; the notification does not
    // touch it.
    EXPECT_EQ(view().GetItemStateImage(1), 1);
    EXPECT_EQ(RecordValue(sent, "Monitor_Result"), "Timeout");
    // Neither stored result changes from Timeout: Test Notify writes nothing to the record.
    EXPECT_EQ(RecordValue(lost, "Monitor_Result"), "Timeout");
}

} // namespace
} // namespace ospreon::test
