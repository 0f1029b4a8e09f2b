// The store on the SQLite layer: its schema, the files it refuses, record identities
// and the reload generation.

#include <chrono>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "interfaces/service_errors.h"
#include "service/store/database.h"
#include "service/store/meta_table.h"
#include "service/store/record_table.h"
#include "service/store/schema.h"
#include "tests/support/raw_database.h"
#include "tests/support/temp_home.h"

namespace ospreon::test {
namespace {

using store::Database;
using store::RecordTable;

// Tests the store file beneath the COM layer: Open makes or adopts a file, RecordTable and
// MetaTable read and write its tables, and Verify and KeepAside deal with a file that cannot be
// used. Open returns either a shared Database or an error coded WARDEN_E_STORE whose message names
// the file, and a file without the store's marks is refused, not adopted. RawDatabase reads the
// same file directly to check schema and meta values, and later tests build empty, aged and
// page-damaged files to check that refusal leaves them untouched. This helper records a failure
// with the error text and returns null when Open fails.
std::shared_ptr<Database> OpenOrFail(const std::filesystem::path& file)
{
    Result<std::shared_ptr<Database>> db = store::Open(file);
    EXPECT_TRUE(db.ok()) << (db ? "" : db.error().message);
    return db ? *db : nullptr;
}

TEST(StoreFile, HoldsTheStoreSchemaAndRefusesForeignFilesWithTheStoreCode)
{
    TempDir dir;
    const std::filesystem::path file = dir.path() / "wardenhost.db";
    std::shared_ptr<Database> db = OpenOrFail(file);
    ASSERT_TRUE(db);
    // A record is added so the reopen below has content to read back.
    ASSERT_TRUE(RecordTable(*db).Add({"Pagewarden of a", "Pagewarden", {{"Status", "Disable"}}}));
    RawDatabase raw(file);
    EXPECT_EQ(raw.Scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_schema "
                         "WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name)"),
              "config,meta,monitor_state,params,records");
    // user_version and application_id are the marks that set a store apart from any other SQLite
    // file.
    EXPECT_EQ(raw.Scalar("PRAGMA user_version"), std::to_string(store::kSchemaVersion));
    EXPECT_EQ(raw.Scalar("PRAGMA application_id"), std::to_string(store::kApplicationId));
    EXPECT_EQ(raw.Scalar("SELECT group_concat(name || '=' || value, ',') FROM meta"),
              "generation=0,records_version=1,settings_version=2");
    // Dropping the only reference closes the database before it is reopened from the file.
    db.reset();
    std::shared_ptr<Database> again = OpenOrFail(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(*RecordTable(*again).ReadAll(),
              (std::vector<store::RecordData>{
                  {"Pagewarden of a", "Pagewarden", {{"Status", "Disable"}}}}));

    // Stores are never adopted without their mark, unlike old registries.
    const std::filesystem::path unmarked = dir.path() / "unmarked.db";
    // A SQLite file with a records table and a user_version but no application id set.
    RawDatabase(unmarked).Exec("CREATE TABLE records(x); PRAGMA user_version = 1");
    const std::filesystem::path text = dir.path() / "text.db";
    // 5000 bytes of text, not a SQLite file at all.
    std::ofstream(text) << std::string(5000, 'q');
    for (const std::filesystem::path& foreign : {unmarked, text}) {
        Result<std::shared_ptr<Database>> refused = store::Open(foreign);
        ASSERT_FALSE(refused.ok()) << foreign;
        EXPECT_EQ(refused.error().code, WARDEN_E_STORE);
        EXPECT_NE(refused.error().message.find("store " + foreign.string()), std::string::npos)
            << refused.error().message;
    }
}

TEST(StoreRecords, IdentitiesAreNeverReused)
{
    TempDir dir;
    std::shared_ptr<Database> db = OpenOrFail(dir.path() / "wardenhost.db");
    RecordTable records(*db);
    Result<store::RecordId> first = records.Add({"Pagewarden of a", "Pagewarden", {}});
    ASSERT_TRUE(first);
    ASSERT_TRUE(records.Remove("PAGEWARDEN OF A"));
    Result<store::RecordId> second = records.Add({"Pagewarden of a", "Pagewarden", {}});
    ASSERT_TRUE(second);
    // Re-adding a removed name gives a new identity, so a handle to the old one fails with
    // RECORDGONE instead of reading the new record.
    EXPECT_NE(*first, *second);
    Result<std::optional<std::string>> gone = records.Value(*first, "Status");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, WARDEN_E_RECORDGONE);

    // Duplicate keys in one record are refused with E_INVALIDARG and nothing is added, so the
    // count stays at one.
    Result<store::RecordId> twice =
        records.Add({"Pagewarden of b", "Pagewarden", {{"k", "1"}, {"k", "2"}}});
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().code, E_INVALIDARG);
    EXPECT_EQ(*records.Count(), 1);
}

TEST(StoreMeta, GenerationMovesOnlyForTheStoredControlPassword)
{
    TempDir dir;
    std::shared_ptr<Database> db = OpenOrFail(dir.path() / "wardenhost.db");
    store::MetaTable meta(*db);
    EXPECT_EQ(*meta.Generation(), 0);
    // Before any control password is stored, even an empty one does not match and the generation
    // stays 0.
    EXPECT_EQ(*meta.Reload(""), false);
    RawDatabase(dir.path() / "wardenhost.db")
        .Exec(
            "INSERT INTO config(section, name, value) VALUES ('WARDENHOST', 'controlpass', 'pw')");
    // The comparison is case-sensitive: PW does not match pw and the generation does not move.
    EXPECT_EQ(*meta.Reload("PW"), false);
    EXPECT_EQ(*meta.Generation(), 0);
    // The matching password returns true and raises the generation by one.
    EXPECT_EQ(*meta.Reload("pw"), true);
    EXPECT_EQ(*meta.Generation(), 1);
}

} // namespace
} // namespace ospreon::test

namespace ospreon::test {
namespace {

// Moves the modification time one minute back, so an empty file reads as left behind rather than
// being made now.
void MakeOld(const std::filesystem::path& file)
{
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) -
                                               std::chrono::minutes(1));
}

// Overwrites every page after the first (the header and the schema stay).
void DamagePages(const std::filesystem::path& file)
{
    // Page size is read from the file itself so the overwrite starts exactly at the second page.
    const std::size_t pageSize = std::stoul(RawDatabase(file).Scalar("PRAGMA page_size"));
    const std::size_t size = std::filesystem::file_size(file);
    ASSERT_GT(size, pageSize);
    std::fstream store(file, std::ios::binary | std::ios::in | std::ios::out);
    store.seekp(static_cast<std::streamoff>(pageSize));
    // Writing to the old size keeps the file length unchanged while replacing every page past the
    // first.
    store << std::string(size - pageSize, 'x');
}

TEST(StoreFile, AnEmptyOrDamagedStoreIsRefusedWithItsPathAndKeptAsideNeverReplaced)
{
    TempDir dir;
    const std::filesystem::path file = dir.path() / "wardenhost.db";
    struct Case
    {
        const char* what;
        std::function<void()> make;
        bool opens;          // store::Open takes it
        const char* refusal; // store::Verify's words; null: usable
    };
    // A missing file fails Verify but Open makes it; a fresh empty file counts as being made and
    // passes; the same file aged a minute is refused by both; damaged data pages still open but
    // fail Verify.
    const Case cases[] = {
        {"missing", [] {}, true, "does not exist: `wardenctl setup` makes it"},
        {"empty, being made", [&] { std::ofstream(file).flush(); }, true, nullptr},
        {"empty, left so",
         [&] {
             std::ofstream(file).flush();
             MakeOld(file);
         },
         false, "is empty (0 bytes): it may have been cut short; `wardenctl setup --rebuild`"},
        {"damaged pages",
         [&] {
             {
                 // Fifty records with 200-byte values fill many pages; the checkpoint moves them
                 // into the main file so the damage lands on real data.
                 std::shared_ptr<Database> db = OpenOrFail(file);
                 ASSERT_TRUE(db);
                 for (int i = 0; i < 50; ++i)
                     ASSERT_TRUE(
                         RecordTable(*db).Add({"Pagewarden of " + std::to_string(i),
                                               "Pagewarden",
                                               {{"Monitor_Parameter", std::string(200, 'p')}}}));
                 ASSERT_TRUE(db->Checkpoint());
             }
             DamagePages(file);
         },
         true, "is damaged: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file and its -wal and -shm companions are removed so each case starts from nothing.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file.string() + suffix);
        c.make();
        // Size before Open, to show that a refused Open leaves the file as it was.
        const std::uintmax_t size =
            std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0;
        if (c.refusal) {
            // Verify before any Open, which would make a missing store.
            Result<void> verified = store::Verify(file);
            ASSERT_FALSE(verified.ok());
            EXPECT_EQ(verified.error().code, WARDEN_E_STORE);
            EXPECT_NE(verified.error().message.find("store " + file.string() + " "),
                      std::string::npos)
                << verified.error().message;
            EXPECT_NE(verified.error().message.find(c.refusal), std::string::npos)
                << verified.error().message;
        }
        Result<std::shared_ptr<Database>> opened = store::Open(file);
        EXPECT_EQ(opened.ok(), c.opens) << (opened ? "" : opened.error().message);
        if (!opened) {
            EXPECT_EQ(std::filesystem::file_size(file), size) << "left as it was";
        }
        opened = Result<std::shared_ptr<Database>>(Error{}); // closed before it moves
        // The usable cases and the missing file, which Open has just made, now verify; only the
        // refused files go on to be kept aside.
        if (!c.refusal || std::string(c.what) == "missing") {
            EXPECT_TRUE(store::Verify(file).ok());
            continue;
        }
        // KeepAside moves the file within its directory under a wardenhost.db.damaged- name, after
        // which Open makes a fresh store in its place.
        Result<std::filesystem::path> aside = store::KeepAside(file);
        ASSERT_TRUE(aside.ok()) << aside.error().message;
        EXPECT_EQ(aside->parent_path(), file.parent_path());
        EXPECT_TRUE(aside->filename().string().starts_with("wardenhost.db.damaged-"));
        EXPECT_EQ(std::filesystem::file_size(*aside), size);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(OpenOrFail(file));
        EXPECT_TRUE(store::Verify(file).ok());
        // Kept aside again within the same second: a name of its own.
        Result<std::filesystem::path> again = store::KeepAside(file);
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_NE(*again, *aside);
        EXPECT_EQ(std::filesystem::file_size(*aside), size);
        // Both kept copies and their companions are deleted so the next case starts clean.
        for (const std::filesystem::path& kept : {*aside, *again})
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(kept.string() + suffix);
    }
}

} // namespace
} // namespace ospreon::test
