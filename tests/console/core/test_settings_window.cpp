// The settings window against the real store: a monitor loaded into the
// Notification and Advanced pages, changed, applied, restored; what is stored, what
// the list shows, what the user is asked, and the plug-in writing to the log file
// the page names.

#include <fstream>

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "console/core/command_ids.h"
#include "console/settings/advance_page.h"
#include "console/settings/notify_page.h"
#include "console/settings/snap_view.h"
#include "console/settings/web_page.h"
#include "console/ui/property_sheet.h"
#include "console/ui/spin_edit.h"
#include "tests/console/core/console_fixture.h"
#include "tests/support/http_stub.h"
#include "tests/support/raw_database.h"
#include "tests/support/scoped_env.h"

namespace ospreon::test {
namespace {

using namespace console;

class SettingsWindow : public ConsoleTest
{
protected:
    // Shows the settings window with row `row` selected and loaded.
    settings::CSnapView& Show(int row)
    {
        // Selecting and focusing the row is what makes the settings window load that row's
        // monitor. Passing the same flags as both state and mask sets both bits.
        view().SetItemState(row, controls::ItemSelected | controls::ItemFocused,
                            controls::ItemSelected | controls::ItemFocused);
        // toggleSettingsWindow flips the window's visibility, so it is called only while the
        // window is hidden; calling it while shown would hide it again.
        if (frame().settingsHidden())
            frame().toggleSettingsWindow();
        // The cast yields null when the settings view is not a CSnapView, and the expectation
        // below then reports the failure.
        auto* pane = dynamic_cast<settings::CSnapView*>(frame().GetSettingsView());
        EXPECT_NE(pane, nullptr);
        return *pane;
    }
};

TEST_F(SettingsWindow, PagerNumbersAppliedOnTheNotificationPageAreStored)
{
    const std::string record = AddMonitor("Testwarden", "site");
    Start();
    settings::CSnapView& pane = Show(0);
    EXPECT_EQ(pane.shownMonitor(), QString::fromStdString(record));
    settings::CUdfPage_Notify& notify = *pane.notifyPage();
    // The Notification page is found by its index in the property sheet and made active before it
    // is edited.
    pane.sheet()->SetActivePage(pane.sheet()->GetPageIndex(&notify));

    notify.pagerMode()->click();
    QTest::keyClicks(notify.callNumberEdit(0), QStringLiteral("555-0101"));
    QTest::keyClicks(notify.shortMessageEdit(0), QStringLiteral("site down"));
    // Typing into the page marks the pane as having unapplied edits; the apply below clears the
    // mark again.
    EXPECT_TRUE(pane.hasUnappliedEdits());
    // Apply is driven by emitting the page's signal rather than by clicking a button.
    emit notify.applyRequested();

    EXPECT_EQ(RecordValue(record, "Monitor_Notify Mode"), "TEL://");
    // Worked example: number "555-0101" and message "site down" give "555-0101|site down".
    EXPECT_EQ(RecordValue(record, "Monitor_Notify Pager"), "555-0101|site down");
    EXPECT_FALSE(pane.hasUnappliedEdits());
}

TEST_F(SettingsWindow, AnIntervalBelowTheFloorIsStoredRaisedShownAsStoredAndAdvisedOn)
{
    const std::string record = AddMonitor("Testwarden", "site");
    Start();
    settings::CSnapView& pane = Show(0);
    settings::CUdfPage_Advance& advance = *pane.advancePage();
    pane.setActivePage(pane.advancedPageIndex());
    // "5" is below the floor; the apply stores 20 instead, and the list row and the field both
    // show 20.
    advance.intervalSpin()->edit()->setText(QStringLiteral("5"));
    // Answers are taken in order; this No declines the interval advice that the apply raises.
    prompter.answers.push_back(ui::Answer::No);
    emit advance.applyRequested();

    EXPECT_EQ(RecordValue(record, "Monitor_InterVal (s)"), "20");
    EXPECT_EQ(RecordValue(record, "Monitor_MaxFailTimes"), "4");
    // A save has the service write the backup of every monitor.
    EXPECT_NE(ReadFile(home() / "backup.Mnt").find(record), std::string::npos);
    EXPECT_EQ(view().GetItemText(0, kIntervalColumn), "20");
    EXPECT_EQ(advance.intervalSpin()->edit()->text(), "20");
    // Exactly one message is expected: the interval advice, and no other prompt.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              "For best performance, please set interval value above 100 seconds. Do you want "
              "to change now?");

    // Yes puts the user on the interval.
    pane.setActivePage(0);
    prompter.answers.push_back(ui::Answer::Yes);
    emit pane.notifyPage()->applyRequested();
    EXPECT_EQ(pane.activePageIndex(), pane.advancedPageIndex());
}

TEST_F(SettingsWindow, RestoreDiscardsEditsAndARefillDoesNotReloadOverThem)
{
    // The record starts with a stored e-mail address, which Restore must bring back.
    const std::string record = AddMonitor("Testwarden", "site",
                                          {{"Monitor_Notify Mode", "SMTP://mail;x"},
                                           {"Monitor_Notify Pager", "ann@example.test"},
                                           {"Monitor_Notify Msg", "Down"}});
    Start();
    settings::CSnapView& pane = Show(0);
    settings::CUdfPage_Notify& notify = *pane.notifyPage();
    // Selecting all first makes the typed text replace the loaded address rather than append to
    // it.
    notify.emailEdit()->selectAll();
    QTest::keyClicks(notify.emailEdit(), QStringLiteral("bob@example.test"));

    // Another program changes the store: the list refills, the edit stays.
    AddMonitor("Testwarden", "other");
    // refillIfChanged reports true only when the store changed; the ASSERT stops the test if the
    // added monitor went unnoticed.
    ASSERT_TRUE(view().refillIfChanged());
    EXPECT_EQ(notify.emailEdit()->text(), "bob@example.test");
    EXPECT_EQ(pane.shownMonitor(), QString::fromStdString(record));

    // Restore reloads the page from the store, so the typed address is discarded and the
    // unapplied-edit mark is cleared.
    emit notify.restoreRequested();
    EXPECT_EQ(notify.emailEdit()->text(), "ann@example.test");
    EXPECT_FALSE(pane.hasUnappliedEdits());
}

TEST_F(SettingsWindow, ThePluginWritesToTheLogFileThePageStoresUnderADottedFolder)
{
    // A home of the usual shape: ~/.local/share/ospreon has a dot before the file name.
    const std::filesystem::path folder = home() / ".local" / "log";
    std::filesystem::create_directories(folder);
    const std::string trace = (home() / "trace").string();
    const std::string record =
        AddMonitor("Testwarden", "site", {{"Monitor_Parameter", "fail"}, {"Test_Trace", trace}});
    // The fixed time makes the date pattern predictable: 2000-12-09 gives %d=09, %m=12, %y=00, so
    // the plug-in's file is Site091200.log.
    ScopedEnv now("OSPREON_TEST_NOW", "2000-12-09T10:11:12");
    Start();
    settings::CSnapView& pane = Show(0);
    settings::CUdfPage_Advance& advance = *pane.advancePage();
    pane.setActivePage(pane.advancedPageIndex());
    // An interval of 300 is above the advised minimum, so no advice prompt needs an answer here.
    advance.intervalSpin()->edit()->setText(QStringLiteral("300"));
    // The user types Site.log; it is stored as Site%d%m%y.log, and the field then shows the path
    // without the pattern or the extension.
    advance.logFileEdit()->setText(QString::fromStdString((folder / "Site.log").string()));
    emit advance.applyRequested();
    EXPECT_EQ(RecordValue(record, "Monitor_LogFile"), (folder / "Site%d%m%y.log").string());
    EXPECT_EQ(advance.logFileEdit()->text(), QString::fromStdString((folder / "Site").string()));

    // Running the test command makes the plug-in check the monitor; with parameter "fail" it
    // reports trouble into the dated log file.
    frame().router().execute(ID_TEST_MONITOR);
    std::ifstream log(folder / "Site091200.log");
    std::string line;
    // getline fails both when the file is missing and when it is empty.
    ASSERT_TRUE(std::getline(log, line)) << "the plug-in wrote no line to the file";
    EXPECT_NE(line.find("Testwarden Monitor found trouble: fail"), std::string::npos) << line;
}

TEST_F(SettingsWindow, ALogFileWithoutAPatternLoadsEmptyAndItsSaveReopensThePluginsLog)
{
    const std::string trace = (home() / "trace").string();
    const std::string record = AddMonitor(
        "Testwarden", "site", {{"Test_Trace", trace}, {"Monitor_LogFile", "/logs/Site.log"}});
    Start();
    settings::CSnapView& pane = Show(0);
    EXPECT_EQ(pane.advancePage()->logFileEdit()->text(), "");
    // Counts the "Init <record>" lines in the plug-in's trace file; an increase after the save
    // shows that the plug-in was initialised again.
    auto initCalls = [&] { return CountLinesEqualTo(trace, "Init " + record); };
    const int before = initCalls();
    emit pane.advancePage()->applyRequested();
    EXPECT_EQ(RecordValue(record, "Monitor_LogFile"), "");
    EXPECT_GT(initCalls(), before);
}

TEST_F(SettingsWindow, AValueAPageRefusesStopsTheSaveBeforeAnythingIsWritten)
{
    const std::string record = AddMonitor("Testwarden", "site");
    // The store's text for the record before the save, compared with its text afterwards to prove
    // that nothing was written.
    const std::string before = MustRun({"show", record});
    Start();
    settings::CSnapView& pane = Show(0);
    pane.notifyPage()->emailEdit()->setText(QStringLiteral("ann@example.test"));
    // "soon" is not an integer; the Advanced page refuses it even though the apply came from the
    // Notification page.
    pane.advancePage()->timeoutSpin()->edit()->setText(QStringLiteral("soon"));
    emit pane.notifyPage()->applyRequested();

    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please enter an integer.");
    // The user is moved to the page that refused the value.
    EXPECT_EQ(pane.activePageIndex(), pane.advancedPageIndex());
    EXPECT_EQ(MustRun({"show", record}), before);
    // What the user typed stays to be mended and applied.
    EXPECT_EQ(pane.notifyPage()->emailEdit()->text(), "ann@example.test");
}

TEST_F(SettingsWindow, LeavingTheLogFileOffersToCreateItsFolder)
{
    AddMonitor("Testwarden", "site");
    Start();
    settings::CSnapView& pane = Show(0);
    QLineEdit* log = pane.advancePage()->logFileEdit();
    const std::filesystem::path folder = home() / "new";
    const QString question =
        QStringLiteral("Directory %1 does not exist, do you want to create it?")
            .arg(QString::fromStdString(folder.string()));

    // The folder does not exist yet; answering Yes to the question creates it.
    log->setText(QString::fromStdString((folder / "Site.log").string()));
    prompter.answers.push_back(ui::Answer::Yes);
    pane.advancePage()->OnLeaveLogFile();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, question);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // Under a file no folder can be made: the user is told and stays in the field.
    std::ofstream(home() / "plain") << "x";
    log->setText(QString::fromStdString((home() / "plain" / "sub" / "Site.log").string()));
    prompter.answers.push_back(ui::Answer::Yes);
    pane.advancePage()->OnLeaveLogFile();
    // Three messages in total: the question about the folder under the file, then the error at
    // index 2.
    ASSERT_EQ(prompter.messages.size(), 3u);
    EXPECT_EQ(prompter.messages[2].text, "Unable to create directory!");
    EXPECT_EQ(prompter.messages[2].icon, ui::MessageIcon::Error);

    // A name without a folder is cleared.
    log->setText(QStringLiteral("Site.log"));
    // No answer is queued, and the edit ends up empty.
    pane.advancePage()->OnLeaveLogFile();
    EXPECT_EQ(log->text(), "");
}

TEST_F(SettingsWindow, AWebMonitorsNewUrlAndFlagAreStoredAndUsedByItsNextCheck)
{
    HttpStub server;
    // The stub answers 200 with a body containing "Welcome", which is the flag string set below.
    server.SetResponse({200, "Welcome to the shop", {}});
    // The stored URL starts out pointing at port 9, so a request can reach the stub only if the
    // new URL was saved.
    const std::string record =
        AddMonitor("Pagewarden", "shop", {{"Monitor_Parameter", "http://127.0.0.1:9/"}});
    AddMonitor("Ramwarden", "memory");
    Start();
    settings::CSnapView& pane = Show(0);
    auto* web = dynamic_cast<settings::CUdfPage_Web*>(pane.typePage());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(pane.typePage()->caption(), "Pagewarden");
    const std::string url = server.BaseUrl() + "/shop";
    web->urlEdit()->setText(QString::fromStdString(url));
    // Checking by flag string stores the flag with the prefix "STR:".
    web->choiceButton(settings::WebSettings::ByFlagString)->click();
    web->flagEdit()->setText(QStringLiteral("Welcome"));
    pane.advancePage()->intervalSpin()->edit()->setText(QStringLiteral("300"));
    emit web->applyRequested();

    EXPECT_EQ(RecordValue(record, "Monitor_Parameter"), url);
    EXPECT_EQ(RecordValue(record, "MonitorExt_SuccessFlag"), "STR:Welcome");
    EXPECT_EQ(view().GetItemText(0, kPointColumn), QString::fromStdString(url));
    // The check runs outside the console; exactly one request reaching /shop shows that it used
    // the stored URL.
    MustRun({"test", record});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/shop");

    // Another monitor shown keeps the tab; the type page follows the monitor.
    pane.setActivePage(1);
    Show(1);
    EXPECT_EQ(pane.activePageIndex(), 1);
    EXPECT_EQ(pane.typePage()->caption(), "Ramwarden");
}

TEST_F(SettingsWindow, ApplyWritesTheShownMonitorAfterTheListMovedUnderIt)
{
    const std::string first = AddMonitor("Testwarden", "a");
    const std::string shown = AddMonitor("Testwarden", "b");
    Start();
    settings::CSnapView& pane = Show(1);
    ASSERT_EQ(pane.shownMonitor(), QString::fromStdString(shown));
    // Removing the first monitor moves the shown one from row 1 to row 0; the apply must still
    // write the shown record, which the list then shows at row 0.
    MustRun({"remove", first});
    ASSERT_TRUE(view().refillIfChanged());
    pane.advancePage()->intervalSpin()->edit()->setText(QStringLiteral("300"));
    emit pane.advancePage()->applyRequested();
    EXPECT_EQ(RecordValue(shown, "Monitor_InterVal (s)"), "300");
    EXPECT_EQ(view().GetItemText(0, kIntervalColumn), "300");
}

TEST_F(SettingsWindow, ChoosingAnotherMonitorOffersToApplyTheEditsFirst)
{
    // Intervals of their own: applying gives no interval advice.
    const std::string first = AddMonitor("Testwarden", "a", {{"Monitor_InterVal (s)", "300"}});
    const std::string second = AddMonitor("Testwarden", "b");
    Start();
    settings::CSnapView& pane = Show(0);
    pane.notifyPage()->emailEdit()->setText(QStringLiteral("ann@example.test"));
    QTest::keyClicks(pane.notifyPage()->emailEdit(), QStringLiteral("x"));
    // This Yes answers the question about unapplied edits that choosing row 1 raises; the edits
    // are then written to the first monitor.
    prompter.answers.push_back(ui::Answer::Yes);
    Show(1);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              QString::fromStdString("The settings of " + first +
                                     " have changes that are not applied. Apply them now?"));
    EXPECT_EQ(RecordValue(first, "Monitor_Notify Pager"), "ann@example.testx");
    EXPECT_EQ(pane.shownMonitor(), QString::fromStdString(second));

    // No: the edits go, nothing is written.
    QTest::keyClicks(pane.notifyPage()->emailEdit(), QStringLiteral("bob@example.test"));
    // No discards the typed address: the second monitor's stored text must not contain it.
    prompter.answers.push_back(ui::Answer::No);
    Show(0);
    EXPECT_EQ(MustRun({"show", second}).find("bob@example.test"), std::string::npos);
    EXPECT_EQ(pane.shownMonitor(), QString::fromStdString(first));

    // Unchanged pages load the next monitor without a question.
    const std::size_t asked = prompter.messages.size();
    Show(1);
    EXPECT_EQ(prompter.messages.size(), asked);
}

TEST_F(SettingsWindow, AServiceWithoutABackupFileSavesTheMonitorAndWritesNoBackup)
{
    const std::string record = AddMonitor("Testwarden", "site");
    // Deleting the BackupFile setting straight from the database leaves the service with no backup
    // file to write.
    RawDatabase(home() / "wardenhost.db").Exec("DELETE FROM config WHERE name = 'BackupFile'");
    std::filesystem::remove(home() / "backup.Mnt");
    Start();
    settings::CSnapView& pane = Show(0);
    pane.advancePage()->intervalSpin()->edit()->setText(QStringLiteral("300"));
    emit pane.advancePage()->applyRequested();
    EXPECT_EQ(RecordValue(record, "Monitor_InterVal (s)"), "300");
    EXPECT_FALSE(std::filesystem::exists(home() / "backup.Mnt"));
    // The save succeeds without any message; the interval of 300 raises no advice.
    EXPECT_TRUE(prompter.messages.empty());
}

} // namespace
} // namespace ospreon::test
