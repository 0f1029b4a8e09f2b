// Creating monitors from the console against the real store and plug-ins: the
// wizard of each type driven through next() and accept(), the record it leaves
// compared with `wardenctl add`'s for the same answers, the first pages' tests,
// copying settings, and Check URL against a page served on 127.0.0.1.

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWizard>

#include "console/core/command_ids.h"
#include "console/creation/copy_settings_dlg.h"
#include "console/creation/create_wizard.h"
#include "console/creation/wiz_disk.h"
#include "console/creation/wiz_pop.h"
#include "console/creation/wiz_smtp.h"
#include "console/creation/wiz_udf.h"
#include "console/creation/wiz_web.h"
#include "console/options/proxy_options.h"
#include "console/settings/advance_page.h"
#include "console/ui/spin_edit.h"
#include "tests/console/core/console_fixture.h"
#include "tests/service/ctl/ctl_runner.h"
#include "tests/support/http_stub.h"

namespace ospreon::test {
namespace {

using console::ID_CREATE_MAILBOXWARDEN;
using console::ID_CREATE_PAGEWARDEN;
using console::ID_CREATE_RAMWARDEN;
using console::ID_CREATE_RELAYWARDEN;
using console::ID_CREATE_VOLUMEWARDEN;
using creation::CCreateWizard;
using creation::CreationPage;

// Runs `act` on the next modal dialog of type T once it shows (polled, with a
// deadline; a dialog that never shows leaves the test to fail on what it expects).
template <class T> void WhenModal(std::function<void(T*)> act)
{
    // The timer has no parent and deletes itself with deleteLater, either when the dialog turns up
    // or after 1000 ticks of 10 ms, that is about ten seconds.
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, act] {
        // Polling is needed because the dialog's exec blocks the code that opened it; this timer
        // runs inside that dialog's event loop. Any other modal widget is simply waited out.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            // The timer is stopped before act runs, so a nested event loop inside act cannot fire
            // it a second time.
            poll->stop();
            act(dialog);
        } else if (++*tries > 1000) {
            poll->deleteLater();
            poll->stop();
        }
    });
    poll->start(10);
}

template <class Page> Page* As(CreationPage* page)
{
    // The EXPECT is non-fatal: a page of the wrong type fails the test, but the null pointer is
    // still returned to the caller.
    auto* typed = dynamic_cast<Page*>(page);
    EXPECT_NE(typed, nullptr);
    return typed;
}

class CreateMonitor : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // QSettings' user scope points at a fresh temporary folder and is cleared, so profile
        // values such as the proxy keys start empty in each test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
        QSettings().clear();
    }

    // Runs create command `id`: `fill` sets the first page's controls, Next twice,
    // `advanced` the Advanced page's, Finish. Whether the wizard was finished.
    bool Create(unsigned id, const std::function<void(CreationPage*)>& fill,
                const std::function<void(settings::CUdfPage_Advance*)>& advanced = {})
    {
        bool finished = false;
        // The drive runs inside execute and writes finished through a reference, so it is reset to
        // null before Create returns and that reference ends.
        wizards.drive = [&](CCreateWizard& wizard) {
            fill(wizard.firstPage());
            QWizard* steps = wizard.wizard();
            steps->next();
            // A first page that refuses its values warns through the prompter and stays on page 0;
            // the drive then gives up, and the runner rejects the wizard because it is still
            // visible.
            if (steps->currentId() != 1)
                return false;
            steps->next();
            if (advanced)
                advanced(wizard.advancePage());
            steps->accept();
            // accept() runs the wizard's last checks, so result() tells whether the record was
            // really stored.
            finished = steps->result() == QDialog::Accepted;
            return finished;
        };
        frame().router().execute(id);
        wizards.drive = nullptr;
        return finished;
    }

    // `wardenctl show` of the record with its name taken out, for comparing records
    // of different names.
    static std::string Shown(const std::string& record, const std::string& name)
    {
        std::string shown = MustRun({"show", record});
        // The record name is used as a regular expression; every name the tests pass here is plain
        // words and spaces, so it matches literally and every occurrence becomes NAME.
        return std::regex_replace(shown, std::regex(name), "NAME");
    }

    std::string PasswordFile(const std::string& password)
    {
        const std::filesystem::path path = home() / ("password-" + password);
        // The password is written with a trailing newline into a file named after it in the home,
        // so each password gets its own file for --password-file.
        std::ofstream(path) << password << '\n';
        return path.string();
    }

    QTemporaryDir m_profile;
};

struct TypeCase
{
    unsigned id;
    std::string type;
    std::function<void(CreationPage*)> fill;
    // options are the wardenctl add arguments that give the same record; typeValues are the keys
    // and values that only this type stores.
    std::vector<std::string> options; // wardenctl add's for the same answers
    std::vector<std::pair<std::string, std::string>> typeValues;
};

TEST_F(CreateMonitor, EachTypeStoresItsValuesAndThePreparedOnesAsWardenctlAddDoes)
{
    const std::string folder = (home() / "watched").string();
    // The folder must exist, or the Volumewarden page and wardenctl would both refuse the path.
    std::filesystem::create_directory(folder);
    const std::vector<TypeCase> cases = {
        {ID_CREATE_PAGEWARDEN,
         "Pagewarden",
         [](CreationPage* page) {
             auto* web = As<creation::CWizWeb>(page);
             web->urlEdit()->setText(QStringLiteral("http://127.0.0.1:9/shop"));
             // Choosing the flag string makes the page store the text as "STR:Welcome", which
             // matches --expect in the options.
             web->choiceButton(settings::WebSettings::ByFlagString)->click();
             web->flagEdit()->setText(QStringLiteral("Welcome"));
             web->userEdit()->setText(QStringLiteral("ann"));
             web->passwordEdit()->setText(QStringLiteral("pw"));
         },
         {"--url", "http://127.0.0.1:9/shop", "--expect", "STR:Welcome", "--user", "ann",
          "--password-file", PasswordFile("pw")},
         {{"Monitor_Parameter", "http://127.0.0.1:9/shop"},
          {"MonitorExt_SuccessFlag", "STR:Welcome"},
          {"AuthUserName", "ann"},
          {"AuthPassword", "pw"},
          {"ProxyServer", ""}}},
        {ID_CREATE_RELAYWARDEN,
         "Relaywarden",
         [](CreationPage* page) {
             auto* smtp = As<creation::CWizSmtp>(page);
             smtp->serverEdit()->setText(QStringLiteral("127.0.0.1"));
             smtp->fromEdit()->setText(QStringLiteral("probe@example.com"));
             smtp->toEdit()->setText(QStringLiteral("sink@example.com"));
         },
         {"--server", "127.0.0.1", "--from", "probe@example.com", "--to", "sink@example.com"},
         {{"Monitor_Parameter", "127.0.0.1"},
          {"MonitorExt_From", "probe@example.com"},
          {"MonitorExt_To", "sink@example.com"}}},
        {ID_CREATE_MAILBOXWARDEN,
         "Mailboxwarden",
         [](CreationPage* page) {
             auto* pop = As<creation::CWizPop>(page);
             pop->serverEdit()->setText(QStringLiteral("127.0.0.1"));
             pop->accountEdit()->setText(QStringLiteral("probe"));
             pop->passwordEdit()->setText(QStringLiteral("secret"));
         },
         {"--server", "127.0.0.1", "--account", "probe", "--password-file", PasswordFile("secret")},
         {{"Monitor_Parameter", "127.0.0.1"},
          {"MonitorExt_PopAccount", "probe"},
          {"MonitorExt_PopPass", "secret"}}},
        {ID_CREATE_VOLUMEWARDEN,
         "Volumewarden",
         [folder](CreationPage* page) {
             auto* disk = As<creation::CWizDisk>(page);
             disk->pathEdit()->setText(QString::fromStdString(folder));
             // The threshold is typed into the box's edit field and is stored under "Ext_Free
             // space threshold (Mb)".
             disk->thresholdBox()->setEditText(QStringLiteral("50"));
         },
         {"--path", folder, "--threshold", "50"},
         {{"Monitor_Parameter", folder}, {"Ext_Free space threshold (Mb)", "50"}}},
        {ID_CREATE_RAMWARDEN, "Ramwarden", [](CreationPage*) {}, {}, {}},
    };
    // The log file keeps its %d%m%y pattern as written; the date is not filled in when the value
    // is stored.
    const std::string logFile = (home() / "log").string() + "%d%m%y.log";
    Start();
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        const int rows = view().GetItemCount();
        prompter.messages.clear();
        // The prompter's queued answers decline the interval advice, which every create after the
        // first one asks.
        prompter.answers = {ui::Answer::No, ui::Answer::No}; // the interval advice
        ASSERT_TRUE(Create(c.id, [&](CreationPage* page) {
            page->nameEdit()->setText(QStringLiteral("Wiz"));
            c.fill(page);
        }));
        const std::string record = c.type + " of Wiz";
        for (const auto& [key, value] : c.typeValues)
            EXPECT_EQ(RecordValue(record, key), value) << key;
        // Every new monitor gets these prepared values, whatever its type.
        const std::pair<const char*, std::string> prepared[] = {
            {"Monitor_InterVal (s)", "120"}, {"Monitor_Timeout (s)", "20"},
            {"Monitor_FailTimes", "3"},      {"Monitor_MaxFailTimes", "4"},
            {"Monitor_Command", ""},         {"Monitor_Command_Succ", ""},
            {"Monitor_LogFile", logFile},    {"Monitor_Notify Mode", "SMTP://;ospreon@localhost"},
            {"Status", "Disable"},
        };
        for (const auto& [key, value] : prepared)
            EXPECT_EQ(RecordValue(record, key), value) << key;

        // The new row: last, the stopped image of its type, the only one selected.
        ASSERT_EQ(view().GetItemCount(), rows + 1);
        EXPECT_EQ(view().GetItemText(rows, console::kNameColumn).toStdString(), record);
        EXPECT_EQ(view().GetItemText(rows, console::kIntervalColumn), QStringLiteral("120"));
        EXPECT_EQ(view().GetItemText(rows, console::kStatusColumn), QStringLiteral("Disable"));
        // The new row is the first selected one, and nothing is selected after it, so it is the
        // only selection.
        EXPECT_EQ(view().GetNextSelected(), rows);
        EXPECT_EQ(view().GetNextSelected(rows), -1);
        // The advice: the first monitor shares its 120 s with none, every later one does.
        std::vector<QString> asked;
        for (const ui::MessageRequest& m : prompter.messages)
            asked.push_back(m.text);
        // Each monitor is created with the 120 s default, so with rows == 0 no other monitor
        // shares it and no advice is given; from the second create onward it is.
        EXPECT_EQ(asked, rows == 0 ? std::vector<QString>{}
                                   : std::vector<QString>{QStringLiteral(
                                         "For best performance, please enter different interval "
                                         "setting for each monitor. Do you want to change now?")});

        // The command line gives the same record for the same answers.
        std::vector<std::string> add = {"add", c.type, "Cli"};
        add.insert(add.end(), c.options.begin(), c.options.end());
        // wardenctl add prints the new record's name followed by a newline.
        EXPECT_EQ(MustRun(add), c.type + " of Cli\n");
        // With each record's own name replaced by NAME, equal texts mean that both ways stored the
        // same keys and values.
        EXPECT_EQ(Shown(record, record), Shown(c.type + " of Cli", c.type + " of Cli"));
    }
    // The memory monitor carries its plug-in's declarations.
    EXPECT_EQ(RecordValue("Ramwarden of Wiz", "Ext_Maximum Usuage Percentage"), "90");

    // Yes to the advice: the settings window shows the new monitor's interval.
    ASSERT_TRUE(frame().settingsHidden());
    // Answering Yes to the advice opens the settings window on the Advanced page of the new
    // monitor.
    prompter.answers = {ui::Answer::Yes};
    // The record this command leaves is read back below as a Testwarden.
    ASSERT_TRUE(Create(
        60008, [](CreationPage* page) { page->nameEdit()->setText(QStringLiteral("advised")); }));
    EXPECT_FALSE(frame().settingsHidden());
    ASSERT_NE(frame().GetSettingsView(), nullptr);
    EXPECT_EQ(frame().GetSettingsView()->shownMonitor(), QStringLiteral("Testwarden of advised"));
    EXPECT_EQ(frame().GetSettingsView()->activePageIndex(),
              frame().GetSettingsView()->advancedPageIndex());
}

TEST_F(CreateMonitor, AnIntervalOrTimeoutBelowItsFloorIsStoredAtTheFloorByBoth)
{
    Start();
    prompter.answers = {ui::Answer::No, ui::Answer::No};
    ASSERT_TRUE(Create(
        60008, [](CreationPage* page) { page->nameEdit()->setText(QStringLiteral("Wiz")); },
        [](settings::CUdfPage_Advance* advanced) {
            // 5 s and 2 s are below the floors; both the wizard and wardenctl store 20 s and 10 s
            // instead.
            advanced->intervalSpin()->edit()->setText(QStringLiteral("5"));
            advanced->timeoutSpin()->edit()->setText(QStringLiteral("2"));
        }));
    // The type is given in lower case here, and wardenctl still accepts it.
    MustRun({"add", "testwarden", "Cli", "--interval", "5", "--timeout", "2"});
    EXPECT_EQ(RecordValue("Testwarden of Wiz", "Monitor_InterVal (s)"), "20");
    EXPECT_EQ(RecordValue("Testwarden of Wiz", "Monitor_Timeout (s)"), "10");
    EXPECT_EQ(Shown("Testwarden of Wiz", "Testwarden of Wiz"),
              Shown("Testwarden of Cli", "Testwarden of Cli"));
    // The advice for an interval under 100 s was given.
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_TRUE(prompter.messages[0].text.startsWith(QStringLiteral("For best performance")));
}

TEST_F(CreateMonitor, WardenctlAddRefusesBadInputAndCreatesNothing)
{
    AddMonitor("Pagewarden", "shop");
    const std::string before = MustRun({"list"});
    const struct
    {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"add", "Pagewarden", "x", "--colour", "red"}, "unknown option \"--colour\""},
        {{"add", "Nowarden", "x"}, "no monitor type named \"Nowarden\""},
        {{"add", "pagewarden", "SHOP"}, "a monitor named \"Pagewarden of SHOP\" exists already"},
        {{"add", "Pagewarden", std::string(1100, 'n')}, "a record name holds at most 1024 bytes"},
        {{"add", "Pagewarden", "x", "--expect", "SIZE:abc"}, "SIZE:abc"},
        {{"add", "Pagewarden", "x", "--expect", "SUM:2147483648"}, "from 0 to 2147483647"},
        {{"add", "Pagewarden", "x", "--expect", "SUM:-1"}, "from 0 to 2147483647"},
        {{"add", "Pagewarden", "x", "--expect", "Welcome"}, "none of STR:text"},
        {{"add", "Mailboxwarden", "x", "--password-file", "/no/such/file"},
         "cannot read the password file \"/no/such/file\""},
        {{"add", "Ramwarden", "x", "--url", "http://a/"}, "--url is for Pagewarden monitors"},
        {{"add", "Ramwarden", "x", "--set", "novalue"}, "--set \"novalue\" is not KEY=VALUE"},
        {{"add", "Volumewarden", "x", "--path", "data"}, "is not an absolute path"},
        {{"add", "Volumewarden", "x", "--path", "/", "--threshold", "lots"},
         "is not a whole number of MB"},
        {{"add", "Volumewarden", "x", "--path", "/no/such/folder"}, "is not a folder that exists"},
    };
    for (const auto& c : cases) {
        // Only the first 20 characters of the name go into the trace, so the 1100-byte name does
        // not flood the output.
        SCOPED_TRACE(c.args[1] + " " + c.args[2].substr(0, 20));
        // Each refusal must end with exit status 2 and print a message containing the expected
        // part.
        const CtlRun run = RunCtl(c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The list is the same before and after, so no refused add left a record behind.
    EXPECT_EQ(MustRun({"list"}), before);
}

TEST_F(CreateMonitor, ADuplicateNameInOtherCaseIsRefusedWithThePagesMessage)
{
    AddMonitor("Pagewarden", "Shop");
    AddMonitor("Relaywarden", "Mail");
    AddMonitor("Testwarden", "Probe");
    Start();
    const struct
    {
        unsigned id;
        const char* name;
        const char* message;
    } cases[] = {
        {ID_CREATE_PAGEWARDEN, "SHOP",
         "This monitor name already exists, please enter a unique name"},
        {ID_CREATE_RELAYWARDEN, "mail",
         "this monitor reference name already exists in the list, change it to another one"},
        {60008, "PROBE", "This monitor name already exists, please enter a unique name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        // The name differs only in case from a stored one, so the first page refuses it and Next
        // stays on page 0; the Relaywarden page words its warning differently.
        EXPECT_FALSE(Create(c.id, [&](CreationPage* page) {
            page->nameEdit()->setText(QString::fromLatin1(c.name));
        }));
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(prompter.messages[0].icon, ui::MessageIcon::Warning);
    }
    // Only the three monitors added at the start are listed.
    EXPECT_EQ(view().GetItemCount(), 3);
}

TEST_F(CreateMonitor, TheDiskPageRefusesAPathThatIsNoMountedFolderAndAThresholdNoNumber)
{
    Start();
    const struct
    {
        std::string path;
        QString threshold;
        const char* message;
    } cases[] = {
        {"", "10", "The drive letter is invalid."},
        {"relative/path", "10", "The drive letter is invalid."},
        {(home() / "missing").string(), "10",
         "The root path is invalid. For example, no volume is mounted at the path."},
        {"/", "lots", "Please enter an integer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        prompter.messages.clear();
        // Each refusal comes from the disk page before Next, so no wizard is finished.
        EXPECT_FALSE(Create(ID_CREATE_VOLUMEWARDEN, [&](CreationPage* page) {
            As<creation::CWizDisk>(page)->pathEdit()->setText(QString::fromStdString(c.path));
            As<creation::CWizDisk>(page)->thresholdBox()->setEditText(c.threshold);
        }));
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, QString::fromLatin1(c.message));
    }
    EXPECT_EQ(view().GetItemCount(), 0);
}

// A web monitor by a size never measured would fail on every page but an empty one.
TEST_F(CreateMonitor, TheWebPageAsksForAMeasuredSize)
{
    Start();
    // With no choice clicked and no size entered the page refuses, with a message about a size of
    // 0 bytes.
    EXPECT_FALSE(Create(ID_CREATE_PAGEWARDEN, [](CreationPage* page) {
        page->nameEdit()->setText(QStringLiteral("unmeasured"));
    }));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.startsWith(QStringLiteral("A size of 0 bytes")));
    EXPECT_EQ(view().GetItemCount(), 0);
    prompter.messages.clear();
    prompter.answers = {ui::Answer::No, ui::Answer::No};
    ASSERT_TRUE(Create(ID_CREATE_PAGEWARDEN, [](CreationPage* page) {
        page->nameEdit()->setText(QStringLiteral("measured"));
        // Entering a measured size makes the stored flag "SIZE:1500".
        As<creation::CWizWeb>(page)->sizeEdit()->setText(QStringLiteral("1500"));
    }));
    EXPECT_EQ(RecordValue("Pagewarden of measured", "MonitorExt_SuccessFlag"), "SIZE:1500");
}

TEST_F(CreateMonitor, ANewWebMonitorTakesTheProxyOfTheProfile)
{
    Start();
    // Answers queued to decline any advice questions across the two creates.
    prompter.answers = {ui::Answer::No, ui::Answer::No, ui::Answer::No, ui::Answer::No};
    auto name = [](const char* text) {
        return [text](CreationPage* page) {
            page->nameEdit()->setText(QString::fromLatin1(text));
            As<creation::CWizWeb>(page)->choiceButton(settings::WebSettings::ByFlagString)->click();
        };
    };
    // Off (nothing stored): no proxy.
    ASSERT_TRUE(Create(ID_CREATE_PAGEWARDEN, name("direct")));
    EXPECT_EQ(RecordValue("Pagewarden of direct", "ProxyServer"), "");
    // On, with neither server nor port stored: the defaults of a new monitor.
    QSettings().setValue(QStringLiteral("proxy/byproxy"), QStringLiteral("1"));
    QSettings().setValue(QStringLiteral("proxy/UserName"), QStringLiteral("corp"));
    QSettings().setValue(QStringLiteral("proxy/Password"), QStringLiteral("gate"));
    ASSERT_TRUE(Create(ID_CREATE_PAGEWARDEN, name("proxied")));
    EXPECT_EQ(RecordValue("Pagewarden of proxied", "ProxyServer"), "http://localhost:8080");
    EXPECT_EQ(RecordValue("Pagewarden of proxied", "ProxyUserName"), "corp");
    EXPECT_EQ(RecordValue("Pagewarden of proxied", "ProxyPassword"), "gate");
    // The same through the command line.
    MustRun({"add", "Pagewarden", "cli", "--url", "http://", "--expect", "STR:", "--proxy",
             "http://localhost:8080", "--proxy-user", "corp", "--proxy-password-file",
             PasswordFile("gate")});
    EXPECT_EQ(Shown("Pagewarden of proxied", "Pagewarden of proxied"),
              Shown("Pagewarden of cli", "Pagewarden of cli"));
}

TEST_F(CreateMonitor, CopyingAWebMonitorTakesItsFlagAndSettingsButNotItsName)
{
    AddMonitor("Pagewarden", "summed",
               {{"MonitorExt_SuccessFlag", "SUM:1234"},
                {"Monitor_Parameter", "http://127.0.0.1:9/sum"},
                {"Monitor_InterVal (s)", "300"}});
    AddMonitor("Pagewarden", "flagged", {{"MonitorExt_SuccessFlag", "STR:OK"}});
    Start();
    prompter.answers = {ui::Answer::No, ui::Answer::No, ui::Answer::No, ui::Answer::No};
    const struct
    {
        const char* from;
        int choice;
        const char* stored;
    } cases[] = {
        {"Pagewarden of summed", settings::WebSettings::BySum, "SUM:1234"},
        {"Pagewarden of flagged", settings::WebSettings::ByFlagString, "STR:OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // The number in the name is the row count at that moment: the first copy is "copy of 2",
        // made from summed, and the second is "copy of 3".
        const QString name = QStringLiteral("copy of %1").arg(view().GetItemCount());
        ASSERT_TRUE(Create(ID_CREATE_PAGEWARDEN, [&](CreationPage* page) {
            auto* web = As<creation::CWizWeb>(page);
            web->nameEdit()->setText(name);
            // The watcher is set up before the click, because the click opens the copy dialog
            // modally and does not return until the dialog is closed.
            WhenModal<creation::CCopySettingsDlg>([&](creation::CCopySettingsDlg* dialog) {
                dialog->choices()->setCurrentText(QString::fromLatin1(c.from));
                dialog->accept();
            });
            web->copyButton()->click();
            // The page's choice follows the prefix of the copied flag: SUM: gives BySum and STR:
            // gives ByFlagString.
            EXPECT_EQ(web->fields().choice, c.choice);
            EXPECT_TRUE(web->choiceButton(c.choice)->isChecked());
            EXPECT_EQ(web->nameEdit()->text(), name);
        }));
        const std::string record = "Pagewarden of " + name.toStdString();
        EXPECT_EQ(RecordValue(record, "MonitorExt_SuccessFlag"), c.stored);
    }
    // "copy of 2" took the URL and the 300 s interval from summed along with the flag.
    EXPECT_EQ(RecordValue("Pagewarden of copy of 2", "Monitor_Parameter"),
              "http://127.0.0.1:9/sum");
    EXPECT_EQ(RecordValue("Pagewarden of copy of 2", "Monitor_InterVal (s)"), "300");
}

TEST_F(CreateMonitor, TheCopyListOffersOnlyMonitorsOfThePagesType)
{
    const QStringList names = {
        QStringLiteral("Mailboxwarden of b"), QStringLiteral("Pagewarden of a"),
        QStringLiteral("MAILBOXWARDEN of a"), QStringLiteral("Mailbox of c")};
    creation::CCopySettingsDlg dialog(QStringLiteral("Mailboxwarden"), names);
    QStringList offered;
    for (int i = 0; i < dialog.choices()->count(); ++i)
        offered << dialog.choices()->itemText(i);
    // Only names that start with the type, in any case, are offered, and "of a" comes before "of
    // b" although b was listed first; "Mailbox of c" is left out.
    EXPECT_EQ(offered, QStringList({QStringLiteral("MAILBOXWARDEN of a"),
                                    QStringLiteral("Mailboxwarden of b")}));
    // No entry is preselected, so the user must choose one.
    EXPECT_EQ(dialog.choices()->currentIndex(), -1);

    // Copying to a POP3 monitor takes the notification and advanced settings only.
    AddMonitor("Mailboxwarden", "old",
               {{"Monitor_Parameter", "pop.old"}, {"Monitor_InterVal (s)", "600"}});
    Start();
    prompter.answers = {ui::Answer::No, ui::Answer::No};
    ASSERT_TRUE(Create(ID_CREATE_MAILBOXWARDEN, [&](CreationPage* page) {
        page->nameEdit()->setText(QStringLiteral("new"));
        WhenModal<creation::CCopySettingsDlg>([](creation::CCopySettingsDlg* copy) {
            copy->choices()->setCurrentIndex(0);
            copy->accept();
        });
        page->copyButton()->click();
    }));
    // The POP3 server is not copied, while the 600 s interval is.
    EXPECT_EQ(RecordValue("Mailboxwarden of new", "Monitor_Parameter"), "");
    EXPECT_EQ(RecordValue("Mailboxwarden of new", "Monitor_InterVal (s)"), "600");
}

TEST_F(CreateMonitor, CheckUrlMeasuresThePageOrSaysWhyNot)
{
    HttpStub site;
    site.SetResponse({200, "abc", {}});
    Start();
    creation::CWizWeb page(frame());
    page.OnSetActive();
    page.urlEdit()->setText(QString::fromStdString(site.BaseUrl() + "/page"));
    page.OnCheckUrl();
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0].text, QStringLiteral("abc"));
    // The body "abc" measures 3 bytes, and the sum is 97 + 98 + 99 = 294.
    EXPECT_EQ(page.sizeEdit()->text(), QStringLiteral("3"));
    EXPECT_EQ(page.sumEdit()->text(), QString::number('a' + 'b' + 'c'));
    EXPECT_TRUE(prompter.messages.empty());

    // An empty page: shown, then the message; the fields stay.
    site.SetResponse({200, "", {}});
    // An empty page is first shown to the user, then the warning appears, and the fields keep 3
    // and 294.
    page.OnCheckUrl();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("Unable to connect to server, please check your URL!"));
    EXPECT_EQ(page.sizeEdit()->text(), QStringLiteral("3"));

    // No server: the reason after the message.
    page.urlEdit()->setText(QStringLiteral("http://127.0.0.1:1/"));
    page.OnCheckUrl();
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_TRUE(prompter.messages[1].text.startsWith(
        QStringLiteral("Connect to server failure, check your URL! Reason:")))
        << prompter.messages[1].text.toStdString();
    // The prefix is 50 characters, so a length over 52 means some reason follows it.
    EXPECT_GT(prompter.messages[1].text.size(), 52);
}

TEST_F(CreateMonitor, FindMonitorRecordOpensANamedMonitorOrNone)
{
    AddMonitor("Ramwarden", "memory");
    Start();
    // The record is found only by its full name.
    EXPECT_TRUE(frame().FindMonitorRecord(QStringLiteral("Ramwarden of memory")));
    EXPECT_FALSE(frame().FindMonitorRecord(QStringLiteral("Ramwarden of nothing")));
    // The list check ignores case but needs the whole name: "Ramwarden of" alone is not found.
    EXPECT_TRUE(frame().IsMonitorNameInList(QStringLiteral("RAMWARDEN OF MEMORY")));
    EXPECT_FALSE(frame().IsMonitorNameInList(QStringLiteral("Ramwarden of")));
}

} // namespace
} // namespace ospreon::test
