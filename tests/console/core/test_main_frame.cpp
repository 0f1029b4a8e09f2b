// The main frame: its menus against the command table, the settings window, Log
// File, Updates, Help, About, and the selection rule of the list.

#include <fstream>
#include <thread>

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "console/controls/animated_logo.h"
#include "console/controls/hyper_link.h"
#include "console/core/command_ids.h"
#include "console/settings/snap_view.h"
#include "tests/console/core/console_fixture.h"

namespace ospreon::test {
namespace {

using namespace console;
using Frame = ConsoleTest;

// Reads the command id back from the action's object name, which has the form "command-<id>":
// mid(8) skips the eight characters of that prefix, so "command-32780" gives 32780. A name without
// the prefix gives 0, and so does a tail that toUInt cannot parse, and 0 matches no expected id.
unsigned CommandIdOf(const QAction* action)
{
    const QString name = action->objectName();
    return name.startsWith(QLatin1String("command-")) ? name.mid(8).toUInt() : 0;
}

// One menu entry as the test sees it: the top-level title and item text with their & mnemonic
// markers kept, the id from CommandIdOf and the status tip.
struct Item
{
    std::string menu;
    std::string text;
    unsigned id;
    std::string prompt;
};

TEST_F(Frame, MenusCarryTheirTextsIdsAndPrompts)
{
    Start();
    // Listed in menu order, because found is compared with this list index by index. An empty
    // prompt means the item has no status tip.
    const std::vector<Item> expected{
        {"&File", "&Save Monitor", 32780, "Save the selected monitor's parameters"},
        {"&File", "Delete Current Monitor", 32778, "Delete all selected monitors"},
        {"&File", "Register Monitor Type", 32794, "register new monitor type"},
        {"&File", "UnRegister Monitor Type", 32795, "Un-register a montior type"},
        {"&File", "Import Monitors From File", 32786, ""},
        {"&File", "Export Monitors To File", 32787, ""},
        {"&File", "E&xit", 57665, "Quit the application; prompts to save documents"},
        {"&Control", "&Start Monitor", 32779, "start all selected monitors"},
        {"&Control", "&S&top Monitor", 32770, "Stop all seleted monitors"},
        {"&Control", "Test &Monitor", 32792, "Test selected monitor"},
        {"&View", "&Toolbar", 59392, "Show or hide the toolbar"},
        {"&View", "&Status Bar", 59393, "Show or hide the status bar"},
        {"&View", "&List", 59410, "Display items in a list"},
        {"&View", "&Details", 59411, "Display detailed information about each item"},
        {"&View", "&Options...", 32796, "ospreon settings"},
        {"&View", "Log &File", 32797, "view log file"},
        {"&View", "Setting Window", 32772, "View or hide parameter setting window"},
        {"&Help", "&About Ospreon ...", 57664,
         "Display program information, version number and copyright"},
        {"&Help", "Ospreon &Updates", 32798, "check to see if any update files are available"},
        {"&Help", "&Help", 57670, "Show Reference Book"},
    };
    std::vector<std::string> titles;
    std::vector<Item> found;
    // Every top-level title goes into titles, Create included, but the items under Create are
    // skipped, so the expected list holds none of them.
    for (QAction* top : frame().menuBar()->actions()) {
        titles.push_back(top->text().toStdString());
        if (top->text() == QLatin1String("C&reate"))
            continue;
        // Separators are left out so that they do not shift the positions compared below. Every
        // top-level action is taken to have a menu.
        for (QAction* action : top->menu()->actions()) {
            if (!action->isSeparator())
                found.push_back({top->text().toStdString(), action->text().toStdString(),
                                 CommandIdOf(action), action->statusTip().toStdString()});
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Control", "&View", "C&reate", "&Help"}));
    // Stops the test when the counts differ, so the loop below never indexes past either vector.
    // Menu and text mismatches report the index; id and prompt mismatches report the expected
    // text.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].menu, expected[i].menu) << i;
        EXPECT_EQ(found[i].text, expected[i].text) << i;
        EXPECT_EQ(found[i].id, expected[i].id) << expected[i].text;
        EXPECT_EQ(found[i].prompt, expected[i].prompt) << expected[i].text;
    }

    // Commands without a menu item, and the create commands' prompts.
    const std::vector<std::pair<unsigned, std::string>> prompts{
        {32777, "Create new monitor, default is Pagewarden"},
        {32799, "refresh all monitor status"},
        {32773, "Show or hide explorer bar"},
        {60001, "Create a SMTP monitor"},
        {60002, "Create a WEB monitor"},
        {60003, "Create a service status monitor"},
        {60004, "Create disk space monitor"},
        {60005, "Create CPU usage monitor"},
        {60006, "Create memory monitor"},
    };
    // The router gives an action for a command even when no menu holds it. The ASSERT stops the
    // test on a missing id before the pointer is used.
    for (const auto& [id, prompt] : prompts) {
        QAction* action = frame().router().action(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->statusTip().toStdString(), prompt) << id;
    }
    // This command carries a tooltip as well as its status tip, and the two texts differ.
    EXPECT_EQ(frame().router().action(32773)->toolTip(), QStringLiteral("Toggle Explorer Bar"));

    // The toolbar's buttons in order, with their texts.
    std::vector<std::string> buttons;
    // The expected list has no empty text, so this also requires the toolbar to hold no
    // separators, which would read as empty.
    for (QAction* action : frame().toolBar()->actions())
        buttons.push_back(action->text().toStdString());
    EXPECT_EQ(buttons, (std::vector<std::string>{"New", "Save", "Delete", "Start", "Stop",
                                                 "Refresh", "Views"}));
}

TEST_F(Frame, EveryCommandIsEnabled)
{
    AddMonitor("Ramwarden", "memory");
    Start();
    // Called after Start and before any state is read, so each state below is checked as the
    // router has just worked it out.
    frame().router().updateActions();
    for (unsigned id :
         {32780u, 32796u, 32777u, 32778u, 32779u, 32770u, 32792u, 32786u, 32787u, 32794u,
          32795u, 32799u, 32797u, 32798u, 32772u, 57665u, 59410u, 59411u, 60002u, 60100u})
        EXPECT_TRUE(frame().router().state(id).enabled()) << id;
    // List and Details are exclusive: Details starts checked, and executing List moves the check
    // from one to the other.
    EXPECT_TRUE(frame().router().state(ID_VIEW_DETAILS).checked());
    EXPECT_FALSE(frame().router().state(ID_VIEW_LIST).checked());
    frame().router().execute(ID_VIEW_LIST);
    EXPECT_TRUE(frame().router().state(ID_VIEW_LIST).checked());
    EXPECT_FALSE(frame().router().state(ID_VIEW_DETAILS).checked());
}

TEST_F(Frame, TheSettingsWindowShowsOnlyWithASelectedRow)
{
    AddMonitor("Ramwarden", "a");
    AddMonitor("Ramwarden", "b");
    Start();
    ASSERT_TRUE(frame().settingsHidden());
    EXPECT_EQ(frame().GetSettingsView(), nullptr);

    // With no row selected the command leaves the window hidden, and the explorer bar command
    // stays unchecked with it.
    frame().router().execute(ID_VIEW_SETTINGS_WINDOW); // nothing selected: stays hidden
    EXPECT_TRUE(frame().settingsHidden());
    EXPECT_FALSE(frame().router().state(ID_VIEW_EXPLORER_BAR).checked());

    // The mask and the value are both ItemSelected, so only the selected flag is set. Row 1 is the
    // monitor added as "b".
    view().SetItemState(1, controls::ItemSelected, controls::ItemSelected);
    // The explorer bar command shows the same settings window, loads the selected row and becomes
    // checked.
    frame().router().execute(ID_VIEW_EXPLORER_BAR);
    ASSERT_FALSE(frame().settingsHidden());
    ASSERT_NE(frame().GetSettingsView(), nullptr);
    EXPECT_EQ(frame().GetSettingsView()->shownMonitor(), QStringLiteral("Ramwarden of b"));
    EXPECT_EQ(view().shownPosition(), 1);
    EXPECT_TRUE(frame().router().state(ID_VIEW_EXPLORER_BAR).checked());

    // Executed while the window is shown, the settings window command hides it again.
    frame().router().execute(ID_VIEW_SETTINGS_WINDOW);
    EXPECT_TRUE(frame().settingsHidden());
}

TEST_F(Frame, ResizingLaysThePanesOutAroundTheSettingsWindow)
{
    AddMonitor("Ramwarden", "a");
    Start();
    view().SetItemState(0, controls::ItemSelected, controls::ItemSelected);
    frame().toggleSettingsWindow();
    frame().showNormal();
    frame().resize(1200, 700);
    const int sheet = frame().GetSettingsView()->sheetWidth();
    // Shown, the settings pane is laid out 20 pixels wider than its sheet.
    EXPECT_EQ(frame().GetSettingsView()->widget()->width(), sheet + 20);

    // Hidden, the panes are left as they are.
    frame().toggleSettingsWindow();
    // Taken while the window is hidden; after the resize the settings view is gone and the list's
    // width has changed with the frame.
    const int listWidth = view().width();
    frame().resize(1000, 700);
    EXPECT_FALSE(frame().GetSettingsView());
    EXPECT_NE(view().width(), listWidth); // the list takes the whole width
}

TEST_F(Frame, SelectionLoadsOnlyARowThatBecomesSelectedAndFocused)
{
    AddMonitor("Ramwarden", "a");
    AddMonitor("Ramwarden", "b");
    AddMonitor("Ramwarden", "c");
    Start();
    view().SetItemState(0, controls::ItemSelected, controls::ItemSelected);
    frame().toggleSettingsWindow();
    ASSERT_EQ(view().shownPosition(), 0);

    // Selected without focus: not loaded.
    view().SetItemState(1, controls::ItemSelected, controls::ItemSelected);
    // Row 1 is selected but not focused, so the window still shows row 0.
    EXPECT_EQ(view().shownPosition(), 0);
    // Selected and focused: loaded.
    view().SetItemState(2, controls::ItemSelected | controls::ItemFocused,
                        controls::ItemSelected | controls::ItemFocused);
    EXPECT_EQ(view().shownPosition(), 2);
    EXPECT_EQ(frame().GetSettingsView()->shownMonitor(), QStringLiteral("Ramwarden of c"));
}

TEST_F(Frame, LogFileSelectsRowZeroAndOpensTheAdvancedPage)
{
    AddMonitor("Ramwarden", "a");
    AddMonitor("Ramwarden", "b");
    Start();
    ASSERT_EQ(view().GetSelectedCount(), 0);
    // With nothing selected, Log File selects row 0, shows the window on that row and turns to the
    // advanced page.
    frame().router().execute(ID_LOG_FILE);
    EXPECT_EQ(view().GetNextSelected(), 0);
    EXPECT_FALSE(frame().settingsHidden());
    EXPECT_EQ(view().shownPosition(), 0);
    EXPECT_EQ(frame().GetSettingsView()->activePageIndex(),
              frame().GetSettingsView()->advancedPageIndex());
}

TEST_F(Frame, DoubleClickTogglesTheSettingsWindow)
{
    AddMonitor("Ramwarden", "a");
    Start();
    view().SetItemState(0, controls::ItemSelected | controls::ItemFocused,
                        controls::ItemSelected | controls::ItemFocused);
    // Row 0 is selected and focused first; the first double click shows the window and the second
    // hides it.
    emit view().doubleClicked(0);
    EXPECT_FALSE(frame().settingsHidden());
    emit view().doubleClicked(0);
    EXPECT_TRUE(frame().settingsHidden());
}

// A ".htm" association whose program records the arguments it was started with.
class RecordingBrowser
{
public:
    // The script prints each argument on its own line into a ".tmp" file and then moves it onto
    // the record, so the record only ever appears whole and Arguments never reads a half-written
    // file.
    explicit RecordingBrowser(const std::filesystem::path& home)
        : m_script(home / "browser.sh"), m_record(home / "browser.out")
    {
        std::ofstream out(m_script);
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_record.string() << ".tmp'\nmv '"
            << m_record.string() << ".tmp' '" << m_record.string() << "'\n";
    }

    std::string command() const
    {
        // owner_all replaces the script's permissions, leaving it readable, writable and runnable
        // by its owner alone. This is done when the command is taken, before the association is
        // set.
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
        // The script path is quoted, and "%1" is where the opened address goes, so the script
        // receives it as one argument.
        return "\"" + m_script.string() + "\" \"%1\"";
    }

    // What the program was given, one argument a line, once it has run (up to 5 s).
    std::string Arguments() const
    {
        // 200 waits of 25 ms each give the 5 seconds.
        for (int wait = 0; wait < 200 && !std::filesystem::exists(m_record); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return ReadFile(m_record);
    }

private:
    std::filesystem::path m_script;
    std::filesystem::path m_record;
};

// Updates opens the product page with the program the ".htm" association names.
TEST_F(Frame, UpdatesOpensTheProductPageWithTheAssociatedProgram)
{
    RecordingBrowser browser(home());
    // Sets the default value, named by the empty string, of the ".htm" open command to the
    // recording script.
    MustRun({"registry", "set", "HKCR\\htmlfile\\shell\\open\\command", "", browser.command()});
    Start();
    frame().router().execute(ID_UPDATES);
    // The record must hold exactly one argument, the product page, followed by the newline the
    // script adds.
    EXPECT_EQ(browser.Arguments(), std::string(kProductPage) + "\n");
}

// Help opens help.htm beside the program's help file: in the build tree,
// <build>/share/ospreon/help.htm, which the build puts there.
TEST_F(Frame, HelpOpensTheHelpPageWithTheAssociatedProgram)
{
    RecordingBrowser browser(home());
    MustRun({"registry", "set", "HKCR\\htmlfile\\shell\\open\\command", "", browser.command()});
    Start();
    ASSERT_TRUE(frame().router().action(ID_HELP_INDEX)->isEnabled());
    frame().router().execute(ID_HELP_INDEX);
    std::string address = browser.Arguments();
    ASSERT_EQ(address.rfind("file:///", 0), 0u) << address;
    ASSERT_EQ(address.back(), '\n');
    const std::filesystem::path page = address.substr(7, address.size() - 8);
    EXPECT_EQ(page.filename(), "help.htm");
    EXPECT_EQ(page.parent_path(),
              std::filesystem::path(std::getenv("OSPREON_BUILD_DIR")) / "share" / "ospreon");
    EXPECT_NE(ReadFile(page).find("wardenctl"), std::string::npos) << page;
}

// Checks the About box's title, that its logo is playing and that both links point at the home
// page, then clicks the second link. An ASSERT here returns from this helper only.
void InspectAbout(QWidget& about)
{
    EXPECT_EQ(about.windowTitle(), "About Ospreon (2000/12/12)");
    auto* logo = about.findChild<controls::CAnimatedLogo*>("logo-1054");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->isPlaying());
    for (const char* id : {"link-1000", "link-1002"}) {
        auto* link = about.findChild<controls::CHyperLink*>(id);
        ASSERT_NE(link, nullptr) << id;
        EXPECT_EQ(link->address(), kHomePage);
    }
    // Its click is what the browser records and the test then checks.
    QTest::mouseClick(about.findChild<controls::CHyperLink*>("link-1002"), Qt::LeftButton);
}

// About shows the logo playing and the project's links, which open the home page.
TEST_F(Frame, AboutShowsTheLogoAndLinksToTheHomePage)
{
    RecordingBrowser browser(home());
    MustRun({"registry", "set", "HKCR\\htmlfile\\shell\\open\\command", "", browser.command()});
    Start();
    auto* cornerLogo = frame().menuBar()->findChild<controls::CAnimatedLogo*>("logo-103");
    ASSERT_NE(cornerLogo, nullptr);
    EXPECT_EQ(cornerLogo->size(), QSize(39, 20));
    ASSERT_TRUE(frame().router().action(ID_APP_ABOUT)->isEnabled());

    bool seen = false;
    // Queued before the About box opens. The box runs modally, so the timer fires inside its event
    // loop and finds it as the active modal widget; seen stays false if none is found.
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        if (!about)
            return;
        seen = true;
        InspectAbout(*about);
        // Closing ends the modal loop, so execute returns and the checks after it run.
        about->close();
    });
    frame().router().execute(ID_APP_ABOUT);
    EXPECT_TRUE(seen);
    EXPECT_EQ(browser.Arguments(), std::string(kHomePage) + "\n");
}

// Enter closes the About box: its OK button has the focus and is the default, so
// no link opens.
TEST_F(Frame, EnterClosesTheAboutBox)
{
    RecordingBrowser browser(home()); // a link that opened would open nothing else
    MustRun({"registry", "set", "HKCR\\htmlfile\\shell\\open\\command", "", browser.command()});
    Start();
    bool closedByEnter = false;
    // -1 records that the timer never reached the count, which the check for 0 below would then
    // catch.
    int linksOpened = -1;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!about)
            return;
        QSignalSpy first(about->findChild<controls::CHyperLink*>("link-1000"),
                         &controls::CHyperLink::activated);
        QSignalSpy second(about->findChild<controls::CHyperLink*>("link-1002"),
                          &controls::CHyperLink::activated);
        QWidget* focused = about->focusWidget();
        ASSERT_NE(focused, nullptr);
        // Return goes to whichever widget has focus. The box counts as closed by Enter only when
        // it is hidden and its result is Accepted.
        QTest::keyClick(focused, Qt::Key_Return);
        closedByEnter = !about->isVisible() && about->result() == QDialog::Accepted;
        // Each spy counts its link's activated signals; any activation makes the sum nonzero.
        linksOpened = int(first.size() + second.size());
        about->close();
    });
    frame().router().execute(ID_APP_ABOUT);
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(linksOpened, 0);
}

} // namespace
} // namespace ospreon::test
