// Monitor files: the paths the console hands the service on export and import, the
// list after an import, and the backup when the console ends.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <QStatusBar>

#include "console/core/command_ids.h"
#include "tests/console/core/console_fixture.h"
#include "tests/support/raw_database.h"

namespace ospreon::test {
namespace {

namespace fs = std::filesystem;
using namespace console;
using FileCommands = ConsoleTest;

// Strips only trailing newlines, so a value printed by wardenctl's "config get" compares equal to
// the path that was set. Text without a trailing newline comes back unchanged, and empty text
// stays empty.
std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Collects every entry below the folder, both files and folders, at any depth. The list is sorted
// so that two snapshots compare equal whatever order the iterator yields. A cancelled export is
// proven to have written nothing by comparing such snapshots.
std::vector<fs::path> FilesUnder(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A dot anywhere in the chosen path stops the extension from being added, even a dot in a folder
// name. "plain" becomes "plain.Mnt" and "named.mnt" stays as it is. "v1.2/monitors" is also
// written as chosen, with no ".Mnt", because of the dot in "v1.2".
TEST_F(FileCommands, ExportAddsTheExtensionOnlyToAPathWithoutADot)
{
    AddMonitor("Testwarden", "kept");
    Start();
    const fs::path out = home() / "out";
    const fs::path dotted = out / "v1.2" / "monitors";
    // Creating "v1.2" also creates "out", so all three cases have an existing folder to write
    // into.
    fs::create_directories(dotted.parent_path());
    const struct
    {
        std::optional<QString> chosen;
        fs::path written;
    } cases[] = {
        {QString::fromStdString((out / "plain").string()), out / "plain.Mnt"},
        {QString::fromStdString((out / "named.mnt").string()), out / "named.mnt"},
        {QString::fromStdString(dotted.string()), dotted},
    };
    for (const auto& c : cases) {
        // Each case answers the single save dialog with its own path. Clearing the messages makes
        // each pass check only the message of its own export.
        prompter.fileAnswers = {c.chosen};
        prompter.messages.clear();
        frame().router().execute(ID_EXPORT_MONITORS);
        EXPECT_TRUE(fs::exists(c.written)) << c.written;
        EXPECT_NE(ReadFile(c.written).find("Testwarden of kept"), std::string::npos);
        // The user is told what was written where.
        EXPECT_EQ(prompter.messages,
                  (std::vector<ui::MessageRequest>{
                      {QString::fromStdString("Exported 1 monitor to " + c.written.string() + "."),
                       "Ospreon", ui::MessageIcon::Information}}));
    }
    // A folder that does not exist: no file, and why.
    prompter.messages.clear();
    // "gone" is never created, so this export must fail with a warning and must not create the
    // folder.
    prompter.fileAnswers = {QString::fromStdString((out / "gone" / "x.Mnt").string())};
    frame().router().execute(ID_EXPORT_MONITORS);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              QString::fromStdString("The monitors could not be exported to " +
                                     (out / "gone" / "x.Mnt").string() + "."));
    EXPECT_EQ(prompter.messages[0].icon, ui::MessageIcon::Warning);
    EXPECT_FALSE(prompter.messages[0].informative.isEmpty());
    EXPECT_FALSE(fs::exists(out / "gone"));
    prompter.messages.clear();
    // prompter.files records every file dialog that was asked for; the first one, from the first
    // case, carries the save dialog's settings.
    ASSERT_FALSE(prompter.files.empty());
    const ui::FileRequest& asked = prompter.files[0];
    EXPECT_EQ(asked.mode, ui::FileRequest::Mode::Save);
    EXPECT_EQ(asked.filter, "Monitor Files|*.Mnt|All Files (*.*)|*.*|");
    EXPECT_EQ(asked.defaultExtension, "Mnt");
    EXPECT_EQ(asked.defaultName, "backup");
    EXPECT_TRUE(asked.overwritePrompt);
    EXPECT_TRUE(asked.hideReadOnly);
    // The dialog opens in the backup file's folder (setup puts it in the home).
    EXPECT_EQ(fs::path(asked.folder.toStdString()), fs::canonical(home()));

    // Cancel: no file.
    const std::vector<fs::path> before = FilesUnder(home());
    // An empty answer is how the prompter reports a cancelled dialog.
    prompter.fileAnswers = {std::nullopt};
    frame().router().execute(ID_EXPORT_MONITORS);
    EXPECT_EQ(FilesUnder(home()), before);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(FileCommands, ImportRefillsTheListWhateverTheServiceSays)
{
    const std::string first = AddMonitor("Testwarden", "first");
    const fs::path saved = home() / "saved.Mnt";
    // Exported before the console starts, so saved.Mnt holds only the "first" record.
    MustRun({"export", saved.string()});
    Start();
    ASSERT_EQ(view().GetItemCount(), 1);
    // Added after Start, so the list keeps showing one row until something refills it; this is
    // what lets the cancel below prove that no refill happened.
    AddMonitor("Ramwarden", "later");

    // Cancel changes nothing, not even the list.
    prompter.fileAnswers = {std::nullopt};
    frame().router().execute(ID_IMPORT_MONITORS);
    EXPECT_EQ(view().GetItemCount(), 1);
    ASSERT_EQ(prompter.files.size(), 1u);
    EXPECT_EQ(prompter.files[0].mode, ui::FileRequest::Mode::Open);
    EXPECT_EQ(prompter.files[0].filter, "Monitor Files|*.Mnt|All Files (*.*)|*.*|");
    // The open dialog has no default extension, unlike export's "Mnt".
    EXPECT_EQ(prompter.files[0].defaultExtension, "");
    EXPECT_TRUE(prompter.files[0].hideReadOnly);

    // A file the service rejects: the message, and the list shows the service's set.
    const fs::path garbage = home() / "garbage.Mnt";
    std::ofstream(garbage) << "not a monitor file\n";
    prompter.fileAnswers = {QString::fromStdString(garbage.string())};
    frame().router().execute(ID_IMPORT_MONITORS);
    // The program's message first, the service's reason below it.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Unable to import config file.");
    EXPECT_EQ(prompter.messages[0].icon, ui::MessageIcon::None);
    EXPECT_NE(prompter.messages[0].informative.indexOf(QStringLiteral("not a usable monitor file")),
              -1)
        << prompter.messages[0].informative.toStdString();
    // Two rows, "first" and "later", are what the service holds, so the list was refilled even
    // though the import failed.
    EXPECT_EQ(view().GetItemCount(), 2);

    // Records of a type that is gone are skipped without a message; the status bar
    // says so.
    MustRun({"remove", first});
    MustRun({"unregister", "Testwarden"});
    prompter.messages.clear();
    prompter.fileAnswers = {QString::fromStdString(saved.string())};
    frame().router().execute(ID_IMPORT_MONITORS);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(frame().statusBar()->currentMessage(),
              QString::fromStdString(
                  "Import: 0 records imported, 1 skipped (type not registered): " + first));
    EXPECT_EQ(view().GetItemCount(), 1);
}

class BackupOnExit : public ConsoleTest
{
protected:
    // Reads the generation counter straight from the store, bypassing the service. The tests
    // expect it to rise by one when the console rewrites the BackupFile setting, and to stay the
    // same otherwise.
    std::string Generation()
    {
        return RawDatabase(home() / "wardenhost.db")
            .Scalar("SELECT value FROM meta WHERE name = 'generation'");
    }
    std::string BackupSetting() { return Trimmed(MustRun({"config", "get", "BackupFile"})); }
};

TEST_F(BackupOnExit, AMissingOrReadOnlyFileMovesIntoTheHomeAndTheSettingFollows)
{
    TempDir elsewhere;
    const fs::path readOnly = elsewhere.path() / "locked.Mnt";
    std::ofstream(readOnly) << "";
    fs::permissions(readOnly, fs::perms::owner_read);
    // When the test runs as root, the read-only file opens for writing, so the backup stays where
    // it was configured and the generation does not move.
    const bool root = ::geteuid() == 0; // root opens any file for writing: no move then
    const fs::path folder = elsewhere.path() / "folder.Mnt";
    // A folder named like a backup file cannot be written as a file, so it is moved into the home
    // as well.
    fs::create_directory(folder);
    const struct
    {
        fs::path configured;
        fs::path moved;
    } cases[] = {
        {elsewhere.path() / "missing" / "kept.Mnt", home() / "kept.Mnt"},
        {readOnly, root ? readOnly : home() / "locked.Mnt"},
        {folder, home() / "folder.Mnt"},
    };
    AddMonitor("Testwarden", "safe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        MustRun({"config", "set", "BackupFile", c.configured.string()});
        // Taken before each pass: a moved backup must raise the generation by exactly 1, while an
        // unmoved one (the root case) leaves it as it was.
        const long generation = std::stol(Generation());
        Start();
        // Ending the console is what writes the backup and, where needed, moves it and updates the
        // setting.
        Exit();
        EXPECT_NE(ReadFile(c.moved).find("Testwarden of safe"), std::string::npos);
        EXPECT_EQ(BackupSetting(), c.moved.string());
        EXPECT_EQ(std::stol(Generation()), generation + (c.moved == c.configured ? 0 : 1));
    }
}

TEST_F(BackupOnExit, AWritableFileOrABareNameIsUsedAsItIs)
{
    TempDir elsewhere;
    // Longer than the 259 characters a path once had to fit in.
    const fs::path deep = elsewhere.path() / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(deep);
    const fs::path writable = deep / "backup.Mnt";
    std::ofstream(writable) << "";
    ASSERT_GT(writable.string().size(), 259u);

    const fs::path previous = fs::current_path();
    // The bare name "bare.Mnt" is resolved against the current directory, so the test moves into
    // "elsewhere" and restores the previous directory at the end.
    fs::current_path(elsewhere.path());
    const struct
    {
        std::string configured;
        fs::path written;
    } cases[] = {
        {writable.string(), writable},
        {"bare.Mnt", elsewhere.path() / "bare.Mnt"},
    };
    AddMonitor("Testwarden", "safe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        MustRun({"config", "set", "BackupFile", c.configured});
        const std::string generation = Generation();
        Start();
        Exit();
        EXPECT_NE(ReadFile(c.written).find("Testwarden of safe"), std::string::npos);
        // The setting is kept exactly as it was configured; a bare name is not turned into an
        // absolute path.
        EXPECT_EQ(BackupSetting(), c.configured);
        EXPECT_EQ(Generation(), generation);
    }
    fs::current_path(previous);
}

} // namespace
} // namespace ospreon::test
