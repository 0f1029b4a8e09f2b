// The monitor list: the fill from the service and the status refresh, with the
// results written by another process (wardenctl) as the daemon writes them, the
// daemon's checks in the rows, and a list that follows changes made elsewhere.

#include <chrono>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDateTime>
#include <QIcon>
#include <QImage>

#include "console/core/command_ids.h"
#include "console/core/daemon_status.h"
#include "console/core/monitor_icons.h"
#include "service/store/database.h"
#include "service/store/monitor_state.h"
#include "tests/console/core/console_fixture.h"
#include "tests/support/raw_database.h"

namespace ospreon::test {
namespace {

using console::kRefreshTimer;
using MonitorList = ConsoleTest;
using Row = std::vector<std::string>;

TEST_F(MonitorList, FillShowsEachMonitorWithItsIconStateAndColumns)
{
    AddMonitor("Pagewarden", "site",
               {{"Monitor_Parameter", "http://127.0.0.1/"}, {"Monitor_InterVal (s)", "30"}});
    MustRun({"start", "Pagewarden of site"});
    MustRun({"set", "Pagewarden of site", "Monitor_Result", "Timeout"});
    AddMonitor("Relaywarden", "mail", {{"Monitor_Result", "Error"}});
    AddMonitor("Mailboxwarden", "box");
    AddMonitor("Testwarden", "plug", {{"Monitor_Parameter", "ok"}});
    MustRun({"start", "Testwarden of plug"});
    Start();

    ASSERT_EQ(view().GetItemCount(), 4);
    const struct
    {
        Row texts;
        quintptr icon;
        int state;
    } expected[] = {
        // Never checked by the daemon: no last check, failures or reason yet.
        {{"Pagewarden of site", "http://127.0.0.1/", "Enable", "Error", "30", "", "", "", ""},
         141,
         1},
        {{"Relaywarden of mail", "", "Disable", "", "", "", "", "", ""}, 142, 0},
        {{"Mailboxwarden of box", "", "Disable", "", "", "", "", "", ""}, 144, 0},
        {{"Testwarden of plug", "ok", "Enable", "", "", "", "", "", ""}, 147, 0},
    };
    for (int row = 0; row < 4; ++row) {
        const auto& e = expected[row];
        Row texts = RowTexts(row);
        // The interval and parameter columns show whatever the record holds; the
        // service may give new records defaults, so only the set ones are compared.
        if (e.texts[1].empty())
            texts[1] = "";
        if (e.texts[4].empty())
            texts[4] = "";
        EXPECT_EQ(texts, e.texts) << "row " << row;
        EXPECT_EQ(view().GetItemData(row), e.icon) << "row " << row;
        EXPECT_EQ(view().GetItemImage(row), int(e.icon) - 140) << "row " << row;
        EXPECT_EQ(view().GetItemStateImage(row), e.state) << "row " << row;
    }
    EXPECT_EQ(view().enabledCount(), 2);
    EXPECT_TRUE(view().isTimerRunning(kRefreshTimer));
}

// The list's one policy for a record the store cannot read, as wardenctl's: listed
// by name, with the reason where its monitoring point would be.
TEST_F(MonitorList, AMonitorTheStoreCannotReadIsListedByNameWithTheReason)
{
    AddMonitor("Testwarden", "kept", {{"Monitor_Parameter", "ok"}});
    RawDatabase(home() / "wardenhost.db").Exec("DROP TABLE params");
    Start();
    ASSERT_EQ(view().GetItemCount(), 1);
    const Row texts = RowTexts(0);
    EXPECT_EQ(texts[0], "Testwarden of kept");
    EXPECT_NE(texts[1].find("cannot read \"Status\" of \"Testwarden of kept\""), std::string::npos)
        << texts[1];
    EXPECT_NE(texts[1].find("no such table: params"), std::string::npos) << texts[1];
    EXPECT_EQ(view().enabledCount(), 0);
}

TEST_F(MonitorList, RefreshMarksAndClearsErrorsOfStartedMonitorsOnly)
{
    const std::string started = AddMonitor("Ramwarden", "started");
    const std::string stopped = AddMonitor("Ramwarden", "stopped", {{"Monitor_Result", "Timeout"}});
    MustRun({"start", started});
    Start();
    ASSERT_EQ(view().GetItemCount(), 2);
    EXPECT_EQ(RowTexts(0)[3], "");

    const std::vector<std::string> indicator{"|", "/", "--", "\\", "|"};
    for (std::size_t tick = 0; tick < indicator.size(); ++tick) {
        const bool failing = tick == 1 || tick == 2;
        MustRun({"set", started, "Monitor_Result", failing ? "Timeout" : "Ok"});
        frame().router().execute(console::ID_REFRESH);
        SCOPED_TRACE("tick " + std::to_string(tick));
        EXPECT_EQ(RowTexts(0)[5], indicator[tick]);
        EXPECT_EQ(RowTexts(0)[3], failing ? "Error" : "");
        EXPECT_EQ(view().GetItemStateImage(0), failing ? 1 : 0);
        // The stopped monitor is skipped: no indicator, no mark, whatever its result.
        EXPECT_EQ(RowTexts(1)[5], "");
        EXPECT_EQ(RowTexts(1)[3], "");
        EXPECT_EQ(view().GetItemStateImage(1), 0);
    }
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(MonitorList, TheRefreshTimerRunsExactlyWhileAMonitorIsStarted)
{
    const std::string name = AddMonitor("Ramwarden", "memory");
    Start();
    EXPECT_EQ(view().enabledCount(), 0);
    EXPECT_FALSE(view().isTimerRunning(kRefreshTimer));
    // Refresh with nothing started does nothing and says nothing.
    frame().router().execute(console::ID_REFRESH);
    EXPECT_EQ(RowTexts(0)[5], "");

    MustRun({"start", name});
    ASSERT_TRUE(view().fillMonitorList());
    EXPECT_EQ(view().enabledCount(), 1);
    EXPECT_TRUE(view().isTimerRunning(kRefreshTimer));

    MustRun({"stop", name});
    ASSERT_TRUE(view().fillMonitorList());
    EXPECT_FALSE(view().isTimerRunning(kRefreshTimer));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(MonitorList, ARemovedMonitorVanishesAndTheFailingRowBelowItIsMarked)
{
    const std::string first = AddMonitor("Ramwarden", "first");
    const std::string second = AddMonitor("Ramwarden", "second");
    MustRun({"start", first, second});
    Start();
    MustRun({"set", second, "Monitor_Result", "Timeout"});
    MustRun({"remove", first});
    frame().router().execute(console::ID_REFRESH);
    ASSERT_EQ(view().GetItemCount(), 1);
    EXPECT_EQ(RowTexts(0)[0], second);
    EXPECT_EQ(RowTexts(0)[3], "Error");
    EXPECT_TRUE(prompter.messages.empty());
}

// A row whose monitor cannot be opened, where the change counter has not moved (a
// record gone behind the service's back), is marked, and the rows below go on.
TEST_F(MonitorList, ARowThatCannotBeOpenedIsMarkedMissingAndTheRowsBelowGoOn)
{
    const std::string first = AddMonitor("Ramwarden", "first");
    const std::string second = AddMonitor("Ramwarden", "second");
    MustRun({"start", first, second});
    Start();
    MustRun({"set", second, "Monitor_Result", "Timeout"});
    {
        RawDatabase db(home() / "wardenhost.db");
        const std::string before =
            db.Scalar("SELECT value FROM meta WHERE name = 'settings_version'");
        db.Exec("DELETE FROM records WHERE name = 'Ramwarden of first'");
        db.Exec(("UPDATE meta SET value = " + before + " WHERE name = 'settings_version'").c_str());
    }
    frame().router().execute(console::ID_REFRESH);
    ASSERT_EQ(view().GetItemCount(), 2);
    EXPECT_EQ(RowTexts(0)[3], "Missing");
    EXPECT_EQ(view().GetItemStateImage(0), 1);
    EXPECT_TRUE(view().GetItemToolTip(0).contains(QStringLiteral("no monitor named")))
        << view().GetItemToolTip(0).toStdString();
    EXPECT_EQ(RowTexts(1)[3], "Error");
    EXPECT_EQ(view().GetItemStateImage(1), 1);
}

// Another process adds a monitor and changes another: both show within one period
// of the daemon light, with nothing started and no Refresh.
TEST_F(MonitorList, MonitorsAddedAndChangedElsewhereShowWithoutARestart)
{
    const std::string kept = AddMonitor("Pagewarden", "kept", {{"Monitor_Parameter", "http://a/"}});
    Start();
    AddMonitor("Volumewarden", "disk", {{"Monitor_Parameter", "/"}});
    MustRun({"set", kept, "Monitor_Parameter", "http://b/"});
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(2 * console::kDaemonLightPeriodMs + 1000);
    while (view().GetItemCount() < 2 && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(view().GetItemCount(), 2);
    EXPECT_EQ(RowTexts(0)[1], "http://b/");
    EXPECT_EQ(RowTexts(1)[0], "Volumewarden of disk");
    EXPECT_EQ(RowTexts(1)[1], "/");
}

// Rows move under a selection and a shown monitor: both are kept by name, so a
// later Apply writes into the monitor shown.
TEST_F(MonitorList, TheSelectionAndTheShownMonitorAreKeptByNameWhenRowsMove)
{
    const std::string a = AddMonitor("Ramwarden", "a");
    AddMonitor("Ramwarden", "b");
    const std::string c = AddMonitor("Ramwarden", "c");
    Start();
    SelectRows({2});
    view().setShownPosition(2);
    MustRun({"remove", a});
    ASSERT_TRUE(view().refillIfChanged());
    ASSERT_EQ(view().GetItemCount(), 2);
    EXPECT_EQ(view().shownPosition(), 1);
    EXPECT_EQ(RowTexts(view().shownPosition())[0], c);
    EXPECT_EQ(view().GetNextSelected(), 1);
    EXPECT_EQ(view().GetNextSelected(1), -1);
    // The shown monitor removed: nothing is shown any more.
    MustRun({"remove", c});
    ASSERT_TRUE(view().refillIfChanged());
    EXPECT_EQ(view().shownPosition(), -1);
    EXPECT_FALSE(view().refillIfChanged()) << "nothing changed since";
}

// What the daemon keeps of a monitor is in its row: last check, failures, reason.
TEST_F(MonitorList, AFailingRowShowsItsLastCheckFailuresAndReason)
{
    const std::string name = AddMonitor("Ramwarden", "memory");
    MustRun({"start", name});
    {
        Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
        ASSERT_TRUE(db.ok()) << db.error().message;
        store::MonitorState state{4, true, false, 1700000000123, "memory load 97 %, above 90 %"};
        ASSERT_TRUE(store::MonitorStateTable(**db).Write({{name, state}}).ok());
    }
    MustRun({"set", name, "Monitor_Result", "Error"});
    Start();
    const Row texts = RowTexts(0);
    EXPECT_EQ(texts[3], "Error");
    EXPECT_EQ(texts[console::kLastCheckColumn], QDateTime::fromMSecsSinceEpoch(1700000000123)
                                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                    .toStdString());
    EXPECT_EQ(texts[console::kFailuresColumn], "4");
    EXPECT_EQ(texts[console::kReasonColumn], "memory load 97 %, above 90 %");
    EXPECT_EQ(view().GetItemToolTip(0), QStringLiteral("memory load 97 %, above 90 %"));
}

// A store that is not a database is no empty list: its file and SQLite's words.
TEST_F(MonitorList, AnUnreadableStoreIsNamedWithSqlitesWords)
{
    AddMonitor("Ramwarden", "memory");
    DamageStore(home(), StoreDamage::kGarbage);
    Start();
    ASSERT_EQ(prompter.messages.size(), 1u);
    const QString text = prompter.messages[0].text;
    EXPECT_TRUE(text.contains(QString::fromStdString((home() / "wardenhost.db").string())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("file is not a database"))) << text.toStdString();
    EXPECT_EQ(prompter.messages[0].icon, ui::MessageIcon::Warning);
    EXPECT_TRUE(prompter.messages[0].informative.contains(QStringLiteral("wardenctl setup")));
    // A list that could not be read is not an empty one: no creation wizard.
    EXPECT_TRUE(wizards.types.empty());
}

TEST_F(MonitorList, TypeTextsChooseIconsExactly)
{
    // Types without a pair of their own share the "other" pair.
    AddMonitor("Loadwarden", "cpu");
    AddMonitor("Volumewarden", "disk");
    Start();
    EXPECT_EQ(view().GetItemData(0), quintptr(console::kOtherIcon));
    EXPECT_EQ(view().GetItemData(1), quintptr(console::kOtherIcon));
}

} // namespace
} // namespace ospreon::test

namespace ospreon::test {
namespace {

// Whether the left half of a row's small decoration (the error mark's place) has
// anything drawn.
bool MarkDrawn(const QModelIndex& index)
{
    const QImage image =
        index.data(Qt::DecorationRole).value<QIcon>().pixmap(QSize(32, 16)).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

TEST_F(MonitorList, EveryViewModeShowsAndNamesTheErrorMark)
{
    const std::string failing = AddMonitor("Ramwarden", "failing");
    AddMonitor("Ramwarden", "fine");
    MustRun({"start", failing});
    MustRun({"set", failing, "Monitor_Result", "Timeout"});
    Start();
    ASSERT_EQ(view().GetItemStateImage(0), 1);
    for (const unsigned mode : {console::ID_VIEW_LIST, console::ID_VIEW_SMALLICON,
                                console::ID_VIEW_LARGEICON, console::ID_VIEW_DETAILS}) {
        SCOPED_TRACE(mode);
        frame().router().execute(mode);
        const QAbstractItemModel* rows = view().itemView()->model();
        ASSERT_EQ(rows->rowCount(), 2);
        EXPECT_EQ(rows->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
                  "Error: the last check failed");
        EXPECT_FALSE(rows->index(1, 0).data(Qt::AccessibleDescriptionRole).isValid());
        if (mode == console::ID_VIEW_LIST || mode == console::ID_VIEW_SMALLICON) {
            EXPECT_TRUE(MarkDrawn(rows->index(0, 0)));
            EXPECT_FALSE(MarkDrawn(rows->index(1, 0)));
        }
    }
}

} // namespace
} // namespace ospreon::test
