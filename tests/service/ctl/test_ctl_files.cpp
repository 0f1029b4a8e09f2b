// wardenctl export and import (monitor files), and the configuration section with
// the reload request.

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "tests/service/ctl/ctl_fixture.h"

namespace ospreon::test {
namespace {

using CtlFiles = ServiceHomeTest;

void WriteFile(const std::filesystem::path& file, const std::string& bytes)
{
    // The file is truncated and written as given. A failure to open is silent, so callers see
    // results only through wardenctl.
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST_F(CtlFiles, ExportThenImportRestoresEveryRecord)
{
    MustRun({"add", "Testwarden", "one"});
    MustRun({"add", "Testwarden", "two"});
    // The value holds a newline, quotes, a tab and a non-ASCII character, and record two is
    // started. The round trip must therefore keep escapes, Unicode and status.
    MustRun({"set", "Testwarden of one", "Multi", "line 1\nline \"2\"\t\u00fc"});
    MustRun({"start", "Testwarden of two"});
    // The JSON views and the list are taken before export so the imported state can be compared
    // byte for byte.
    const std::string shownOne = MustRun({"show", "Testwarden of one", "--json"});
    const std::string shownTwo = MustRun({"show", "Testwarden of two", "--json"});
    const std::string listed = MustRun({"list"});

    const std::filesystem::path file = home() / "monitors.Mnt";
    MustRun({"export", file.string()});
    MustRun({"remove", "Testwarden of one"});
    MustRun({"remove", "Testwarden of two"});
    // Both records are gone before import, so everything listed afterwards comes from the file.
    ASSERT_EQ(MustRun({"list"}), "");

    MustRun({"import", file.string()});
    EXPECT_EQ(MustRun({"list"}), listed);
    EXPECT_EQ(MustRun({"show", "Testwarden of one", "--json"}), shownOne);
    EXPECT_EQ(MustRun({"show", "Testwarden of two", "--json"}), shownTwo);
}

TEST_F(CtlFiles, BadFilesAreRefusedAndChangeNothing)
{
    MustRun({"add", "Testwarden", "kept"});
    const std::string listed = MustRun({"list"});
    const std::filesystem::path good = home() / "good.Mnt";
    MustRun({"export", good.string()});
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Halving a file of more than 10 bytes leaves at least 5 bytes: incomplete, but distinct from
    // the empty case.
    ASSERT_GT(bytes.size(), 10u);
    WriteFile(home() / "truncated.Mnt", bytes.substr(0, bytes.size() / 2));
    // INI-style text, not JSON, stands for a file of another format.
    WriteFile(home() / "foreign.Mnt", "[Monitor]\nName=x\n");
    WriteFile(home() / "empty.Mnt", "");

    for (const char* name : {"truncated.Mnt", "foreign.Mnt", "empty.Mnt"}) {
        const std::string path = (home() / name).string();
        // Exit status 2 marks bad input. The reason after the path differs per file, so only the
        // prefix is matched.
        RunSteps({{{"import", path}, 2, "", "wardenctl: cannot import \"" + path + "\": *"}});
    }
    // A missing file has a fixed reason and is matched whole. Exporting into a folder that does
    // not exist is also status 2.
    const std::string missing = (home() / "missing.Mnt").string();
    RunSteps({
        {{"import", missing},
         2,
         "",
         "wardenctl: cannot import \"" + missing + "\": no such file\n"},
        {{"export", (home() / "no folder" / "x.Mnt").string()},
         2,
         "",
         "wardenctl: cannot export to \"{home}/no folder/x.Mnt\": *"},
    });
    // None of the refused commands may have changed the store.
    EXPECT_EQ(MustRun({"list"}), listed);
}

TEST_F(CtlFiles, AMalformedMonitorIsRefusedWithTheParsersReason)
{
    const std::string pair = R"(["Status", "Disable"])";
    const std::string triple = R"(["Status", "Disable", "extra"])";
    // The first monitor is always valid and the second gets the given parameter, so a refusal must
    // point at monitor 2.
    const auto file = [](const std::string& secondParameter) {
        return R"({"format": "ospreon-monitors", "version": 1, "monitors": [
            {"name": "Testwarden of a", "type": "Testwarden", "parameters": []},
            {"name": "Testwarden of b", "type": "Testwarden", "parameters": [)" +
               secondParameter + "]}]}";
    };
    WriteFile(home() / "triple.Mnt", file(triple));
    WriteFile(home() / "pair.Mnt", file(pair));
    // Monitor 1 is valid, yet list stays empty: the file is refused as a whole before anything is
    // written.
    RunSteps({
        {{"import", (home() / "triple.Mnt").string()},
         2,
         "",
         "wardenctl: cannot import \"{home}/triple.Mnt\": not a usable monitor file: monitor 2 "
         "(Testwarden of b) has a parameter that is not a pair of strings\n"},
        {{"list"}, 0, "", ""},
        // The same file with a pair imports: the refusal was the parameter's.
        {{"import", (home() / "pair.Mnt").string()}, 0, "", ""},
    });
}

TEST_F(CtlFiles, AnUnusableStoreIsNotBadInput)
{
    MustRun({"add", "Testwarden", "kept"});
    MustRun({"export", (home() / "good.Mnt").string()});
    WriteFile(home() / "foreign.Mnt", "[Monitor]\nName=x\n");
    struct Case
    {
        StoreDamage damage;
        std::string reason; // SQLite's, with the store's path
    };
    // In this order: each damage is done to the same store.
    const Case cases[] = {
        {StoreDamage::kNoParameterTable, "store {home}/wardenhost.db: cannot prepare a statement: "
                                         "no such table: params (SQLite code 1)\n"},
        {StoreDamage::kGarbage,
         "store {home}/wardenhost.db: file is not a database (SQLite code 26)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.damage));
        // kNoParameterTable opens the store itself, so it must run while the file is still a
        // database, before kGarbage overwrites it.
        DamageStore(home(), c.damage);
        RunSteps({
            {{"import", (home() / "good.Mnt").string()},
             3,
             "",
             "wardenctl: cannot import \"{home}/good.Mnt\": " + c.reason},
            {{"export", (home() / "out.Mnt").string()},
             3,
             "",
             "wardenctl: cannot export to \"{home}/out.Mnt\": " + c.reason},
            // The file is read and checked before the store is touched.
            {{"import", (home() / "foreign.Mnt").string()},
             2,
             "",
             "wardenctl: cannot import \"{home}/foreign.Mnt\": not a usable monitor file: the "
             "file is not complete, valid JSON\n"},
            {{"import", (home() / "missing.Mnt").string()},
             2,
             "",
             "wardenctl: cannot import \"{home}/missing.Mnt\": no such file\n"},
        });
    }
    // No failed export may leave a partial output file behind.
    EXPECT_FALSE(std::filesystem::exists(home() / "out.Mnt"));
}

TEST_F(CtlFiles, ImportSaysWhichRecordsItSkipped)
{
    // Only Testwarden is registered. The other two are skipped and named, and the import still
    // exits with 0.
    WriteFile(home() / "mixed.Mnt", R"({"format": "ospreon-monitors", "version": 1, "monitors": [
        {"name": "Testwarden of a", "type": "Testwarden", "parameters": []},
        {"name": "Nowarden of b", "type": "Nowarden", "parameters": []},
        {"name": "Otherwarden of c", "type": "Otherwarden", "parameters": []}]})");
    RunSteps({
        {{"import", (home() / "mixed.Mnt").string()},
         0,
         "1 record imported, 2 skipped (type not registered): Nowarden of b, Otherwarden of c\n",
         ""},
        {{"list"}, 0, "Testwarden of a\tTestwarden\t\t\t\t\t\t0\t\n", ""},
    });
}

// A name that differs from another only after a NUL would match it in the store.
TEST_F(CtlFiles, ImportRefusesNamesWithControlCharacters)
{
    MustRun({"add", "Testwarden", "a"});
    const std::string listed = MustRun({"list"});
    // The names are equal up to the NUL, which sits at 0-based position 15, right after the 15
    // bytes of "Testwarden of a".
    WriteFile(home() / "nul.Mnt", R"({"format": "ospreon-monitors", "version": 1, "monitors": [
        {"name": "Testwarden of a\u0000one", "type": "Testwarden", "parameters": []},
        {"name": "Testwarden of a\u0000two", "type": "Testwarden", "parameters": []}]})");
    RunSteps({
        {{"import", (home() / "nul.Mnt").string()},
         2,
         "",
         "wardenctl: cannot import \"{home}/nul.Mnt\": not a usable monitor file: monitor 1: the "
         "name has a control character (U+0000) at position 15\n"},
    });
    // The refusal leaves the store as it was, record a included.
    EXPECT_EQ(MustRun({"list"}), listed);
}

TEST_F(CtlFiles, ImportRefusesANameOverTheLimitNamingItsPlace)
{
    // The name is "Testwarden of " (14 bytes) plus 102400 'n's, 102414 bytes in all, far over the
    // 1024-byte limit.
    WriteFile(home() / "long.Mnt",
              R"({"format": "ospreon-monitors", "version": 1, "monitors": [
        {"name": "Testwarden of a", "type": "Testwarden", "parameters": []},
        {"name": "Testwarden of )" +
                  std::string(100 * 1024, 'n') + R"(", "type": "Testwarden", "parameters": []}]})");
    RunSteps({
        {{"import", (home() / "long.Mnt").string()},
         2,
         "",
         "wardenctl: cannot import \"{home}/long.Mnt\": not a usable monitor file: monitor 2: the "
         "name is 102414 bytes long; a record name holds at most 1024 bytes\n"},
        {{"list"}, 0, "", ""},
    });
}

TEST_F(CtlFiles, ExportRefusesTheStoresOwnFilesAFolderAndAnEmptyName)
{
    MustRun({"add", "Testwarden", "kept"});
    const std::string listed = MustRun({"list"});
    std::filesystem::create_directory(home() / "sub");
    // A link under another name and folder points at registry.db; the export must follow it and
    // refuse the real target.
    std::filesystem::create_symlink(home() / "registry.db", home() / "sub" / "link.Mnt");
    // "sub/.." and the -wal file both resolve to store files, and each refusal names the resolved
    // path.
    RunSteps({
        {{"export", ""}, 2, "", "wardenctl: cannot export: the file name is empty\n"},
        {{"export", (home() / "sub" / ".." / "wardenhost.db").string()},
         2,
         "",
         "wardenctl: cannot export to \"{home}/sub/../wardenhost.db\": {home}/wardenhost.db "
         "belongs to the monitor store\n"},
        {{"export", (home() / "wardenhost.db-wal").string()},
         2,
         "",
         "wardenctl: cannot export to \"{home}/wardenhost.db-wal\": {home}/wardenhost.db-wal "
         "belongs to the monitor store\n"},
        {{"export", (home() / "sub" / "link.Mnt").string()},
         2,
         "",
         "wardenctl: cannot export to \"{home}/sub/link.Mnt\": {home}/registry.db belongs to the "
         "registry\n"},
        {{"export", (home() / "sub").string()},
         2,
         "",
         "wardenctl: cannot export to \"{home}/sub\": {home}/sub is a folder\n"},
        {{"list"}, 0, listed, ""},
    });
    // The refused export through the link must not have touched registry.db, so the registry still
    // answers.
    EXPECT_NE(MustRun({"types"}).find("Testwarden\n"), std::string::npos) << "the registry works";
}

// Exporting through a link replaces the file it points to and keeps the link.
TEST_F(CtlFiles, ExportThroughALinkReplacesItsTarget)
{
    MustRun({"add", "Testwarden", "linked"});
    std::filesystem::create_directory(home() / "backups");
    std::filesystem::create_directory(home() / "links");
    WriteFile(home() / "backups" / "all.Mnt", "old");
    // The relative target is resolved from the links folder, so it reaches backups/all.Mnt.
    std::filesystem::create_symlink("../backups/all.Mnt", home() / "links" / "current.Mnt");

    MustRun({"export", (home() / "links" / "current.Mnt").string()});
    EXPECT_TRUE(std::filesystem::is_symlink(home() / "links" / "current.Mnt"));
    std::ifstream in(home() / "backups" / "all.Mnt", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("\"Testwarden of linked\""), std::string::npos) << written;
    // Exactly one entry remains in links: the export wrote through to the target without replacing
    // the link or leaving another file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home() / "links"),
                            std::filesystem::directory_iterator()),
              1)
        << "only the link";
}

TEST_F(CtlFiles, ConfigurationAndReload)
{
    const std::string password = MustRun({"config", "get", "ControlPass"});
    // setup writes ControlPass as 24 lowercase hex digits; only its shape can be checked.
    EXPECT_TRUE(std::regex_match(password, std::regex("[0-9a-f]{24}\n"))) << password;
    // The default paths lie inside the home, an unknown key is status 3, and a value that is set
    // reads back unchanged.
    RunSteps({
        {{"config", "get", "LogFile"}, 0, "{home}/log/Wardenhost%d%m%y.log\n", ""},
        {{"config", "get", "BackupFile"}, 0, "{home}/backup.Mnt\n", ""},
        {{"config", "get", "NoSuchValue"},
         3,
         "",
         "wardenctl: no configuration value named \"NoSuchValue\"\n"},
        {{"config", "set", "BackupFile", "/srv/backup/all.Mnt"}, 0, "", ""},
        {{"config", "get", "BackupFile"}, 0, "/srv/backup/all.Mnt\n", ""},
        {{"reload"}, 0, "", ""},
    });
}

} // namespace
} // namespace ospreon::test
