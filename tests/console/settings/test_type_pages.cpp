// The type pages of the settings window: the page chosen for a monitor, the web
// page's success flag and "Check", the generic page's rows, and what a save writes,
// over scripted records and a web server on 127.0.0.1.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "console/settings/disk_page.h"
#include "console/settings/generic_page.h"
#include "console/settings/mail_pages.h"
#include "console/settings/notify_page.h"
#include "console/settings/snap_view.h"
#include "console/settings/web_page.h"
#include "console/ui/property_sheet.h"
#include "tests/support/fake_user.h"
#include "tests/support/http_stub.h"
#include "tests/support/recording_prompter.h"

namespace ospreon::test {
namespace {

using settings::CSnapView;
using settings::CUdfPage_Web;
using settings::WebSettings;

class FakeHost : public ui::SettingsHost
{
public:
    void OnSaveMonitor() override {}
    void ReloadSelectedMonitor() override {}
    void OnTestMonitor() override {}
    void OnTestNotify() override {}
    QStringList intervalColumn() const override { return {}; }
    int shownPosition() const override { return 0; }
};

// MakeTypePage chooses a page from how the monitor name starts, ignoring letter case. A key found
// later in the name does not count: "Shop of Pagewarden" gets the empty caption, the same as
// "Ramwarden of memory".
TEST(TypePages, ThePageIsChosenByTheNamesStartInAnyLetterCase)
{
    // One monitor name and the caption expected of the page made for it. An empty caption means no
    // keyed page matched.
    struct Case
    {
        const char* name;
        const char* caption;
    };
    const Case cases[] = {
        {"PAGEWARDEN of Shop", "Pagewarden"},
        {"relaywarden of mail", "Relaywarden"},
        {"Mailboxwarden of inbox", "Mailboxwarden"},
        {"volumewarden of root", "Volumewarden"},
        // A plug-in type whose name starts with a key gets that key's page.
        {"Pagewardenplus of x", "Pagewarden"},
        {"Ramwarden of memory", ""},
        {"Shop of Pagewarden", ""},
    };
    // The name is streamed into each expectation so that a failure shows which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(settings::MakeTypePage(QString::fromLatin1(c.name))->caption(), c.caption)
            << c.name;
}

// ReadFlag splits the stored flag into a choice and that choice's value. Only the upper-case
// prefixes are recognised. "size:10" falls through to the flag string, and its first four
// characters are dropped, leaving ":10". "ab" is shorter than that and leaves an empty flag.
// "SUM:abc" has no number after the prefix and reads as sum 0.
TEST(TypePages, TheSuccessFlagReadsAndWritesItsThreeForms)
{
    // The stored text, followed by the choice, size, sum and flag it should read into.
    struct Case
    {
        const char* stored;
        int choice;
        int size;
        int sum;
        const char* flag;
    };
    const Case cases[] = {
        {"SIZE:1500", WebSettings::BySize, 1500, 0, ""},
        {"SUM:abc", WebSettings::BySum, 0, 0, ""},
        {"size:10", WebSettings::ByFlagString, 0, 0, ":10"},
        {"STR:Welcome", WebSettings::ByFlagString, 0, 0, "Welcome"},
        {"ab", WebSettings::ByFlagString, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // A fresh WebSettings for each case, so no field from an earlier case can leak into the
        // expectations.
        WebSettings web;
        web.ReadFlag(QString::fromLatin1(c.stored));
        EXPECT_EQ(web.choice, c.choice) << c.stored;
        EXPECT_EQ(web.size, c.size) << c.stored;
        EXPECT_EQ(web.sum, c.sum) << c.stored;
        EXPECT_EQ(web.flag, c.flag) << c.stored;
    }
    // FlagText writes the current choice's prefix and value. With the sum and flag left at their
    // defaults, the results are "SUM:0" and "STR:".
    WebSettings web;
    web.choice = WebSettings::BySize;
    web.size = 2048;
    EXPECT_EQ(web.FlagText(), "SIZE:2048");
    web.choice = WebSettings::BySum;
    EXPECT_EQ(web.FlagText(), "SUM:0");
    web.choice = WebSettings::ByFlagString;
    EXPECT_EQ(web.FlagText(), "STR:");
    // ByteSum adds the byte values: 97 + 98 + 99 = 294. "Check" later writes this same number into
    // the sum edit for a body of "abc".
    EXPECT_EQ(settings::ByteSum("abc"), 294u);
}

TEST(TypePages, TheChoiceEnablesItsOwnEditOnly)
{
    CUdfPage_Web page;
    page.OnSetActive(); // choice -1: by ASCII summation
    EXPECT_TRUE(page.choiceButton(WebSettings::BySum)->isChecked());
    EXPECT_TRUE(page.sumEdit()->isEnabled());
    // Clicking a radio button updates fields().choice right away and enables only the edit that
    // belongs to that choice.
    page.choiceButton(WebSettings::BySize)->click();
    EXPECT_EQ(page.fields().choice, WebSettings::BySize);
    EXPECT_TRUE(page.sizeEdit()->isEnabled());
    EXPECT_FALSE(page.sumEdit()->isEnabled());
    EXPECT_FALSE(page.flagEdit()->isEnabled());
}

// Builds a record for the generic page. DisplayName labels the parameter row. Each "Ext_" key
// becomes a row labelled with the rest of its key. "ext_x" is lower case and Monitor_Voice is not
// an Ext key, so neither appears in the expected rows.
com::ComPtr<FakeUser> MemoryRecord()
{
    auto record = FakeUser::Create("Ramwarden of memory", "Ramwarden");
    record->Set("DisplayName", "Process(Service) Name");
    record->Set("Ext_Maximum Usuage Percentage", "90");
    record->Set("Monitor_Voice", "");
    record->Set("Ext_The Memory Usage Not Extend (Kb)", "");
    record->Set("ext_x", "hidden");
    record->Set("Monitor_Parameter", "postgres");
    return record;
}

TEST(GenericPage, ShowsTheParameterAndExtRowsInTheListsOrderAndWritesThemAll)
{
    auto record = MemoryRecord();
    // The parameter row comes first. The Ext rows follow in the order they were set. Each row
    // holds its key, its label and its value, and an empty value still makes a row.
    const std::vector<settings::GenericRow> expected = {
        {"Monitor_Parameter", "Process(Service) Name", "postgres"},
        {"Ext_Maximum Usuage Percentage", "Maximum Usuage Percentage", "90"},
        {"Ext_The Memory Usage Not Extend (Kb)", "The Memory Usage Not Extend (Kb)", ""},
    };
    EXPECT_EQ(settings::GenericRows(record.get()), expected);

    // The page builds one edit per row that GenericRows returns, so there are three edits here.
    settings::CUdfMonitor page;
    page.BuildFromRecord(record.get());
    ASSERT_EQ(page.rowEdits().size(), 3u);
    EXPECT_EQ(page.parameter(), "postgres");
    // The log is cleared so that only the calls made by the save are compared.
    record->ClearCalls();
    settings::RecordFaults faults;
    // The save writes every row in row order, including rows that are unchanged or empty.
    page.SaveToRecord(record.get(), faults);
    std::vector<std::string> puts;
    for (const std::string& call : record->Calls())
        puts.push_back(call);
    EXPECT_EQ(puts,
              (std::vector<std::string>{"put_InfoVal(Monitor_Parameter,postgres)",
                                        "put_InfoVal(Ext_Maximum Usuage Percentage,90)",
                                        "put_InfoVal(Ext_The Memory Usage Not Extend (Kb),)"}));

    // Without "DisplayName" there is no parameter row, and no parameter to show.
    auto bare = FakeUser::Create("Loadwarden of cpu", "Loadwarden");
    // With only an Ext key, the page has rows but parameter() stays empty.
    bare->Set("Ext_Limit", "90");
    settings::CUdfMonitor other;
    other.BuildFromRecord(bare.get());
    EXPECT_EQ(other.parameter(), std::nullopt);
}

// Forty rows cannot fit in a 400 by 480 sheet. The test checks that the page ends up in a scroll
// area and that its last edit can be scrolled into view at a usable height.
TEST(GenericPage, FortyRowsStayReachableInASmallSheet)
{
    auto record = FakeUser::Create("Ramwarden of many", "Ramwarden");
    record->Set("DisplayName", "Name");
    for (int i = 0; i < 40; ++i)
        record->Set("Ext_Row " + std::to_string(i), std::to_string(i));
    settings::CUdfMonitor page;
    page.BuildFromRecord(record.get());
    ui::PropertySheet sheet;
    sheet.resize(400, 480);
    sheet.AddPage(&page);
    sheet.show();
    QScrollArea* area = nullptr;
    // The page's parents are walked upward until the scroll area that holds it is found.
    for (QWidget* up = page.parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    ASSERT_NE(area, nullptr);
    // A scroll bar maximum above zero means the content is taller than the viewport.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    QLineEdit* last = page.rowEdits().back();
    area->ensureWidgetVisible(last);
    // A height above 10 shows that the rows were not squeezed to fit the sheet. A non-empty
    // visible region after the scroll shows that the last edit can be reached.
    EXPECT_GT(last->height(), 10);
    EXPECT_FALSE(last->visibleRegion().isEmpty());
    // The sheet is destroyed before the page because it was declared later, so the page is taken
    // out of the sheet while both still exist.
    sheet.RemovePage(0);
}

// A save writes Monitor_Parameter only when the server edit differs from the parameter passed as
// the third argument. The comparison is case-sensitive, so "MAIL.example.test" counts as a change.
TEST(TypePages, ASaveWritesTheParameterOnlyWhenItChanged)
{
    RecordingPrompter prompter;
    FakeHost host;
    CSnapView pane(host);
    auto record = FakeUser::Create("Relaywarden of mail", "Relaywarden");
    record->Set("Monitor_Parameter", "mail.example.test");
    record->Set("MonitorExt_From", "a@example.test");
    record->Set("MonitorExt_To", "b@example.test");
    ASSERT_TRUE(pane.loadMonitor(record.get(), "Relaywarden of mail"));
    record->ClearCalls();
    // The server edit still matches the parameter the caller holds, so saved.parameter stays
    // empty.
    ui::PaneSave saved = pane.saveMonitor(record.get(), "Relaywarden of mail", "mail.example.test");
    EXPECT_TRUE(saved.written);
    EXPECT_EQ(saved.parameter, std::nullopt);
    // rfind(prefix, 0) returns 0 only when the call starts with the prefix. No call may write the
    // parameter.
    for (const std::string& call : record->Calls())
        EXPECT_NE(call.rfind("put_InfoVal(Monitor_Parameter", 0), 0u) << call;

    // The static cast relies on a Relaywarden name giving the mail server page, as the first test
    // shows.
    auto* smtp = static_cast<settings::CUdfPage_Smtp*>(pane.typePage());
    smtp->serverEdit()->setText(QStringLiteral("MAIL.example.test"));
    saved = pane.saveMonitor(record.get(), "Relaywarden of mail", "mail.example.test");
    EXPECT_EQ(saved.parameter, "MAIL.example.test");
    EXPECT_EQ(record->Get("Monitor_Parameter"), "MAIL.example.test");
    // The changed parameter is returned and stored, and the other fields keep their values.
    EXPECT_EQ(record->Get("MonitorExt_To"), "b@example.test");
}

// Text in the size edit fails the integer check. The save then returns unwritten and shows one
// message, and the stored success flag is left as it was.
TEST(TypePages, LettersInTheSizeStopTheSaveWithTheFrameworksMessage)
{
    RecordingPrompter prompter;
    FakeHost host;
    CSnapView pane(host);
    auto record = FakeUser::Create("Pagewarden of shop", "Pagewarden");
    record->Set("Monitor_Parameter", "http://127.0.0.1:9/");
    record->Set("MonitorExt_SuccessFlag", "SIZE:10");
    ASSERT_TRUE(pane.loadMonitor(record.get(), "Pagewarden of shop"));
    auto* web = static_cast<CUdfPage_Web*>(pane.typePage());
    web->sizeEdit()->setText(QStringLiteral("ten"));
    record->ClearCalls();
    EXPECT_FALSE(
        pane.saveMonitor(record.get(), "Pagewarden of shop", "http://127.0.0.1:9/").written);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please enter an integer.");
    // Either nothing was called, or the last call was not a put.
    EXPECT_TRUE(record->Calls().empty() || record->Calls().back().rfind("put", 0) != 0);
    EXPECT_EQ(record->Get("MonitorExt_SuccessFlag"), "SIZE:10");
}

TEST(TypePages, ALoadThatStopsEarlyKeepsWhatItReadAndApplyWritesWhatThePagesShow)
{
    RecordingPrompter prompter;
    FakeHost host;
    CSnapView pane(host);
    auto record = FakeUser::Create("Mailboxwarden of inbox", "Mailboxwarden");
    record->Set("Monitor_Parameter", "pop.example.test");
    record->Set("MonitorExt_PopAccount", "ann");
    // Reading the password key now fails with E_FAIL, partway through the load.
    record->FailGet("MonitorExt_PopPass", E_FAIL);
    // The load still succeeds, and the server and account read before the failure stay in the
    // page's fields.
    ASSERT_TRUE(pane.loadMonitor(record.get(), "Mailboxwarden of inbox"));
    auto* pop3 = static_cast<settings::CUdfPage_Pop3*>(pane.typePage());
    EXPECT_EQ(pop3->fields().server, "pop.example.test");
    EXPECT_EQ(pop3->fields().account, "ann");

    // The active page is switched before the save. The save still writes what the type page holds,
    // so the account is kept and the password, which was never read, is written empty.
    pane.setActivePage(0);
    ASSERT_TRUE(
        pane.saveMonitor(record.get(), "Mailboxwarden of inbox", "pop.example.test").written);
    EXPECT_EQ(record->Get("MonitorExt_PopAccount"), "ann");
    EXPECT_EQ(record->Get("MonitorExt_PopPass"), "");
}

TEST(WebCheck, ShowsThePageAndPutsItsSizeAndSumIntoTheEdits)
{
    HttpStub server;
    // The stub answers with status 200 and the body "abc".
    server.SetResponse({200, "abc", {}});
    RecordingPrompter prompter;
    CUdfPage_Web page;
    page.OnSetActive();

    page.OnCheck(); // an empty URL does nothing
    EXPECT_TRUE(prompter.texts.empty());
    EXPECT_TRUE(prompter.messages.empty());

    const QString url = QString::fromStdString(server.BaseUrl() + "/shop");
    page.urlEdit()->setText(url);
    // "Check" fetches the URL and shows the body in a text prompt captioned with the URL. It then
    // fills the size with the body length, 3, and the sum with ByteSum, 294.
    page.OnCheck();
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0].caption, url);
    EXPECT_EQ(prompter.texts[0].text, "abc");
    EXPECT_EQ(page.sizeEdit()->text(), "3");
    EXPECT_EQ(page.sumEdit()->text(), "294");

    page.urlEdit()->setText(QStringLiteral("http://127.0.0.1:9/"));
    page.sizeEdit()->setText(QStringLiteral("7"));
    // The test expects nothing to answer at this address. The failure shows one message and leaves
    // the size the user typed untouched.
    page.OnCheck();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Unable to connect to server, please check your URL!");
    EXPECT_EQ(page.sizeEdit()->text(), "7");
}

TEST(WebCheck, TheWindowGoesOnWhileAServerNeverAnswers)
{
    // A server that takes the connection and never says a word.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The zeroed address leaves port 0, so the system picks a free port, and getsockname reads
    // back which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a backlog, the system completes connections that are never accepted. The client
    // connects, but no reply ever comes.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    RecordingPrompter prompter;
    CUdfPage_Web page;
    page.OnSetActive();
    page.urlEdit()->setText(QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(address.sin_port)));
    // A 20 ms timer counts event-loop passes made while OnCheck runs. More than five ticks shows
    // that the window kept processing events while it waited.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    page.OnCheck();
    ::close(listener);
    EXPECT_GT(ticks, 5);
    // A server that never replies ends in the same message as one that refuses the connection.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Unable to connect to server, please check your URL!");
}

} // namespace
} // namespace ospreon::test
