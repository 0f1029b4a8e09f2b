// Register Monitor Type and UnRegister Monitor Type against the real store and
// registry, the bundled plug-ins and the test plug-in: where the module goes, what
// the user is told, which monitors a removal deletes, and what the backup import
// after it brings back.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "console/core/command_ids.h"
#include "console/core/unregister_type_dialog.h"
#include "interfaces/guids.h"
#include "service/client/service_client.h"
#include "tests/console/core/console_fixture.h"

namespace ospreon::test {
namespace {

namespace fs = std::filesystem;
using namespace console;

constexpr char kTestwardenModule[] =
    "HKCR\\CLSID\\{7816BA25-2BA3-40A6-B521-E735D4A4FD16}\\InprocServer32";
constexpr char kRegistered[] = "Register new monitor type successfully!  In order to update the "
                               "system, you must restart Ospreon.";
constexpr char kUnregistered[] = "Unregister monitor type successfully! In order to update the "
                                 "system, you must restart Ospreon";

QString RemovalQuestion(const QString& type)
{
    return QStringLiteral("Unregister %1 will result in  all %1 must be removed from your "
                          "monitor list, process ?")
        .arg(type);
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The names of the stored monitors, sorted.
std::vector<std::string> StoredNames()
{
    std::vector<std::string> names;
    std::istringstream lines(MustRun({"list"}));
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find('\t')));
    std::sort(names.begin(), names.end());
    return names;
}

bool TypeListed(const std::string& type)
{
    std::istringstream lines(MustRun({"types"}));
    for (std::string line; std::getline(lines, line);) {
        if (line.substr(0, line.find('\t')) == type)
            return true;
    }
    return false;
}

class TypeCommands : public ConsoleTest
{
protected:
    fs::path plugins() const { return home() / "plugins"; }

    // Registers the test plug-in through the console, so its module is the copy in
    // the plug-in folder, as a user's would be.
    void RegisterTestwarden()
    {
        prompter.fileAnswers = {QString::fromStdString(TestwardenModule().string())};
        frame().router().execute(ID_REGISTER_TYPE);
        ASSERT_EQ(Trimmed(MustRun({"registry", "query", kTestwardenModule, ""})),
                  (plugins() / "Testwarden.so").string());
        prompter.messages.clear();
    }

    // A second type whose name begins with the test plug-in's, served by its class.
    static void AddLongerNamedType()
    {
        MustRun({"registry", "set",
                 "HKLM\\SOFTWARE\\Brackwater\\RELAYMOOR\\Plugin\\"
                 "{584A0822-C255-11D3-9CCC-00A0246E266E}\\Testwardenplus",
                 "", "{7816BA25-2BA3-40A6-B521-E735D4A4FD16}"});
    }

    // Runs UnRegister Monitor Type; `drive` acts on the dialog while it is open, and
    // the dialog is closed with its Close button afterwards.
    void WithRemovalDialog(const std::function<void(CUnregisterTypeDlg&)>& drive)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CUnregisterTypeDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            drive(*dialog);
            if (dialog->isVisible())
                dialog->findChild<QPushButton*>("button-1")->click();
        });
        frame().router().execute(ID_UNREGISTER_TYPE);
        EXPECT_TRUE(seen);
    }

    static QStringList Entries(const CUnregisterTypeDlg& dialog)
    {
        QStringList entries;
        for (int i = 0; i < dialog.typeList()->count(); ++i)
            entries << dialog.typeList()->item(i)->text();
        return entries;
    }

    static void Select(CUnregisterTypeDlg& dialog, const QString& type)
    {
        const QList<QListWidgetItem*> found = dialog.typeList()->findItems(type, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << type.toStdString();
        found.front()->setSelected(true);
    }

    std::vector<std::string> ListNames()
    {
        std::vector<std::string> names;
        for (int row = 0; row < view().GetItemCount(); ++row)
            names.push_back(view().GetItemText(row, kNameColumn).toStdString());
        return names;
    }
};

// Where the chosen module ends up and what the user is told: one already in the
// plug-in folder registers in place; one from elsewhere is copied over a file of its
// name and registers from there; a file that is not a module, or a library that does
// not register itself, is refused with the file and the reason.
TEST_F(TypeCommands, RegisteringPutsTheModuleInThePluginFolder)
{
    Start();
    fs::create_directories(plugins() / "more");
    fs::copy_file(TestwardenModule(), plugins() / "more" / "Testwarden.so");
    const fs::path notes = home() / "notes.so";
    std::ofstream(notes) << "not a module\n";
    // A shared library that is no module, and that this process has not loaded.
    const fs::path library = BuildDir() / "lib" / "libospreon_services.so";
    const struct
    {
        fs::path chosen;
        fs::path registered; // the module of the test plug-in's class afterwards
        fs::path copy;       // the file that must now hold the chosen bytes
        QString message;
        ui::MessageIcon icon;
        std::string reason; // in the details
    } cases[] = {
        {plugins() / "more" / "Testwarden.so",
         plugins() / "more" / "Testwarden.so",
         {},
         kRegistered,
         ui::MessageIcon::Information,
         ""},
        {TestwardenModule(), plugins() / "Testwarden.so", plugins() / "Testwarden.so", kRegistered,
         ui::MessageIcon::Information, ""},
        {notes, plugins() / "Testwarden.so", plugins() / "notes.so",
         "Unable to register new monitor type!", ui::MessageIcon::Error,
         "cannot load \"" + (plugins() / "notes.so").string() + "\": "},
        {library, plugins() / "Testwarden.so", plugins() / "libospreon_services.so",
         "Unable to register new monitor type!", ui::MessageIcon::None,
         "\"" + (plugins() / "libospreon_services.so").string() +
             "\" has no DllRegisterServer: it is not a self-registering module"},
    };
    // A file of the module's name is replaced.
    std::ofstream(plugins() / "Testwarden.so") << "an older module\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.string());
        prompter.messages.clear();
        prompter.files.clear();
        prompter.fileAnswers = {QString::fromStdString(c.chosen.string())};
        const auto before = fs::directory_iterator(plugins());
        const auto countBefore = std::distance(fs::begin(before), fs::end(before));
        frame().router().execute(ID_REGISTER_TYPE);

        ASSERT_EQ(prompter.files.size(), 1u);
        EXPECT_EQ(prompter.files[0].filter, "Monitor Type Files|*.so|All Files (*.*)|*.*|");
        EXPECT_EQ(prompter.files[0].folder, QString::fromStdString(plugins().string()));
        EXPECT_TRUE(prompter.files[0].hideReadOnly);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, c.message);
        EXPECT_EQ(prompter.messages[0].icon, c.icon);
        EXPECT_NE(prompter.messages[0].informative.toStdString().find(c.reason), std::string::npos)
            << prompter.messages[0].informative.toStdString();
        EXPECT_EQ(Trimmed(MustRun({"registry", "query", kTestwardenModule, ""})),
                  c.registered.string());
        const auto after = fs::directory_iterator(plugins());
        if (c.copy.empty())
            EXPECT_EQ(std::distance(fs::begin(after), fs::end(after)), countBefore);
        else
            EXPECT_EQ(ReadFile(c.copy), ReadFile(c.chosen));
    }
    EXPECT_TRUE(TypeListed("Testwarden"));

    // A copy that cannot be made (a folder holds the name) registers nothing.
    const fs::path extra = home() / "elsewhere" / "Extra.so";
    fs::create_directories(extra.parent_path());
    fs::copy_file(TestwardenModule(), extra);
    fs::create_directories(plugins() / "Extra.so");
    prompter.messages.clear();
    prompter.fileAnswers = {QString::fromStdString(extra.string())};
    frame().router().execute(ID_REGISTER_TYPE);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              "Unable to register monitor type as a duplicate file exists in Ospreon directory");
    EXPECT_TRUE(prompter.messages[0].informative.contains(
        QString::fromStdString((plugins() / "Extra.so").string())));
    EXPECT_EQ(Trimmed(MustRun({"registry", "query", kTestwardenModule, ""})),
              (plugins() / "Testwarden.so").string());

    // Cancelling the dialog does nothing.
    prompter.messages.clear();
    frame().router().execute(ID_REGISTER_TYPE);
    EXPECT_TRUE(prompter.messages.empty());
}

// Removing a type deletes its monitors, in any letter case, and none of a type whose
// name merely begins the same; the module unregisters, and the backup import that
// follows brings none of the removed monitors back. The dialog stays open for the
// next type, without the one removed.
TEST_F(TypeCommands, RemovingATypeDeletesItsMonitorsAndNoOthers)
{
    AddLongerNamedType();
    AddMonitor("Ramwarden", "memory");
    AddMonitor("Testwarden", "a");
    Start();
    // A name whose type is written in other letters than the catalogue's.
    Result<client::ComPtr<IUserStore>> store =
        client::Create<IUserStore>(CLSID_UserStore, "the user store");
    ASSERT_TRUE(store);
    ASSERT_TRUE(client::AddRecord(store->get(), "TESTWARDEN of b"));
    store->reset();
    AddMonitor("Testwardenplus", "c");
    AddMonitor("Ramwarden", "z");
    MustRun({"start", "Testwarden of a", "Testwardenplus of c"});
    const std::string backup = Trimmed(MustRun({"config", "get", "BackupFile"}));
    MustRun({"export", backup}); // every monitor, the removed type's too
    ASSERT_TRUE(view().fillMonitorList());
    RegisterTestwarden();
    ASSERT_EQ(ListNames(),
              (std::vector<std::string>{"Ramwarden of memory", "Testwarden of a", "TESTWARDEN of b",
                                        "Testwardenplus of c", "Ramwarden of z"}));
    ASSERT_EQ(view().enabledCount(), 2);
    SelectRows({2});
    frame().toggleSettingsWindow();
    ASSERT_FALSE(frame().settingsHidden());

    WithRemovalDialog([&](CUnregisterTypeDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Select Monitor Type To Remove");
        const QStringList listed = Entries(dialog);
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << listed.join(',').toStdString();
        EXPECT_TRUE(listed.contains("Testwarden") && listed.contains("Testwardenplus") &&
                    listed.contains("Ramwarden"));
        Select(dialog, "Testwarden");
        dialog.findChild<QPushButton*>("button-2")->click();
        EXPECT_TRUE(dialog.isVisible());
        QStringList left = listed;
        left.removeAll("Testwarden");
        EXPECT_EQ(Entries(dialog), left);
    });

    EXPECT_EQ(prompter.messages, (std::vector<ui::MessageRequest>{
                                     {RemovalQuestion("Testwarden"), "Ospreon",
                                      ui::MessageIcon::Warning, ui::MessageButtons::OkCancel},
                                     {kUnregistered, "Ospreon", ui::MessageIcon::Information}}));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Ramwarden of memory", "Testwardenplus of c",
                                                     "Ramwarden of z"}));
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ramwarden of memory", "Ramwarden of z",
                                                       "Testwardenplus of c"}));
    EXPECT_FALSE(TypeListed("Testwarden"));
    EXPECT_TRUE(TypeListed("Testwardenplus"));
    // The backup import said what it left out.
    EXPECT_TRUE(frame().statusBar()->currentMessage().contains("Testwarden of a"))
        << frame().statusBar()->currentMessage().toStdString();
    EXPECT_EQ(view().enabledCount(), 1);
    EXPECT_TRUE(view().isTimerRunning(kRefreshTimer));
    // The row that followed the last one removed shows in the settings window.
    EXPECT_EQ(view().shownPosition(), 1);
    EXPECT_FALSE(frame().settingsHidden());
}

// When the type's monitors were the last ones, the list empties, the refresh timer
// stops and the settings window hides.
TEST_F(TypeCommands, RemovingTheLastMonitorsStopsTheTimerAndHidesTheSettings)
{
    AddMonitor("Testwarden", "a");
    AddMonitor("Testwarden", "b");
    MustRun({"start", "Testwarden of b"});
    Start();
    RegisterTestwarden();
    SelectRows({0});
    frame().toggleSettingsWindow();
    ASSERT_TRUE(view().isTimerRunning(kRefreshTimer));

    WithRemovalDialog([&](CUnregisterTypeDlg& dialog) {
        Select(dialog, "Testwarden");
        dialog.OnUnregister();
    });
    EXPECT_EQ(view().GetItemCount(), 0);
    EXPECT_EQ(view().enabledCount(), 0);
    EXPECT_FALSE(view().isTimerRunning(kRefreshTimer));
    EXPECT_TRUE(frame().settingsHidden());
    EXPECT_TRUE(StoredNames().empty());
}

// Esc and the close box run the removal step: with nothing selected they do nothing
// and the dialog stays; with a type selected they ask. A type whose module does not
// load keeps every monitor, says which file and why, and stays in the list.
TEST_F(TypeCommands, AModuleThatDoesNotLoadLeavesEveryMonitor)
{
    AddLongerNamedType(); // registered by hand: there is no Testwardenplus.so
    // A name that would lead out of the plug-in folder, to a module that loads.
    fs::copy_file(TestwardenModule(), home() / "Testwarden.so");
    MustRun({"registry", "set",
             "HKLM\\SOFTWARE\\Brackwater\\RELAYMOOR\\Plugin\\"
             "{584A0822-C255-11D3-9CCC-00A0246E266E}\\../Testwarden",
             "", "{7816BA25-2BA3-40A6-B521-E735D4A4FD16}"});
    AddMonitor("Testwardenplus", "c");
    AddMonitor("Testwarden", "a");
    Start();
    const std::vector<std::string> stored = StoredNames();

    WithRemovalDialog([&](CUnregisterTypeDlg& dialog) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(prompter.messages.empty());

        Select(dialog, "Testwardenplus");
        prompter.answers = {ui::Answer::Cancel};
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(dialog.isVisible());

        prompter.messages.clear();
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(Entries(dialog).contains("Testwardenplus"));

        Select(dialog, "../Testwarden");
        dialog.OnUnregister();
        EXPECT_TRUE(Entries(dialog).contains("../Testwarden"));
    });

    const QString failure = QStringLiteral("Unregister monitor type failure!");
    ASSERT_EQ(prompter.messages.size(), 4u);
    EXPECT_EQ(prompter.messages[0].text, RemovalQuestion("Testwardenplus"));
    EXPECT_EQ(prompter.messages[1].text, failure);
    EXPECT_EQ(prompter.messages[1].icon, ui::MessageIcon::None);
    EXPECT_TRUE(prompter.messages[1].informative.startsWith(QString::fromStdString(
        "cannot load \"" + (plugins() / "Testwardenplus.so").string() + "\": ")))
        << prompter.messages[1].informative.toStdString();
    EXPECT_EQ(prompter.messages[3].text, failure);
    EXPECT_EQ(prompter.messages[3].informative,
              QString::fromStdString("the type name ../Testwarden is not a file name in " +
                                     plugins().string()));
    EXPECT_EQ(StoredNames(), stored);
    EXPECT_EQ(view().GetItemCount(), 2);
    EXPECT_TRUE(TypeListed("Testwardenplus"));
    EXPECT_TRUE(TypeListed("Testwarden"));
}

// A module in the plug-in folder under the type's name that unregisters another
// type leaves the removed type registered: the backup, which holds its monitors,
// is then not imported, and the status bar says why.
TEST_F(TypeCommands, TheBackupIsNotImportedWhileTheTypeIsStillRegistered)
{
    AddMonitor("Testwarden", "a");
    AddMonitor("Ramwarden", "memory");
    const std::string backup = Trimmed(MustRun({"config", "get", "BackupFile"}));
    MustRun({"export", backup});
    fs::copy_file(plugins() / "Volumewarden.so", plugins() / "Testwarden.so");
    Start();

    WithRemovalDialog([&](CUnregisterTypeDlg& dialog) {
        Select(dialog, "Testwarden");
        dialog.OnUnregister();
    });
    EXPECT_TRUE(TypeListed("Testwarden"));
    EXPECT_FALSE(TypeListed("Volumewarden"));
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ramwarden of memory"}));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Ramwarden of memory"}));
    EXPECT_EQ(frame().statusBar()->currentMessage(),
              QString::fromStdString("The backup " + backup +
                                     " was not imported: Testwarden is still registered, and the "
                                     "backup would bring its monitors back."));
}

} // namespace
} // namespace ospreon::test
