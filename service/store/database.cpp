#include "service/store/database.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "interfaces/service_errors.h"
#include "platform/os/paths.h"
#include "service/store/schema.h"

namespace ospreon::store {

namespace {

constexpr char kFileName[] = "wardenhost.db";

// kMigrations[i] takes the schema from version i to version i + 1.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE meta(
    name TEXT PRIMARY KEY,
    value NOT NULL
) WITHOUT ROWID;
INSERT INTO meta(name, value) VALUES ('generation', 0), ('records_version', 0);
CREATE TABLE records(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    type TEXT NOT NULL
);
CREATE TABLE params(
    record INTEGER NOT NULL,
    position INTEGER NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY(record, position),
    UNIQUE(record, key)
) WITHOUT ROWID;
CREATE TABLE config(
    section TEXT NOT NULL COLLATE NOCASE,
    name TEXT NOT NULL COLLATE NOCASE,
    value TEXT NOT NULL,
    PRIMARY KEY(section, name)
) WITHOUT ROWID;
)sql",
    // The daemon's per-monitor state beside the records, and a counter of the
    // changes that matter to its schedule (every change of records and parameters
    // but the results it writes itself), so that it notices them with one read.
    R"sql(
CREATE TABLE monitor_state(
    record INTEGER PRIMARY KEY,
    failures INTEGER NOT NULL DEFAULT 0,
    alarm INTEGER NOT NULL DEFAULT 0,
    recovery_due INTEGER NOT NULL DEFAULT 0,
    last_check INTEGER NOT NULL DEFAULT 0
);
INSERT INTO meta(name, value) VALUES ('settings_version', 0);
CREATE TRIGGER records_added AFTER INSERT ON records BEGIN
    UPDATE meta SET value = value + 1 WHERE name = 'settings_version';
END;
CREATE TRIGGER records_changed AFTER UPDATE ON records BEGIN
    UPDATE meta SET value = value + 1 WHERE name = 'settings_version';
END;
CREATE TRIGGER records_removed AFTER DELETE ON records BEGIN
    DELETE FROM monitor_state WHERE record = OLD.id;
    UPDATE meta SET value = value + 1 WHERE name = 'settings_version';
END;
CREATE TRIGGER params_added AFTER INSERT ON params BEGIN
    UPDATE meta SET value = value + 1 WHERE name = 'settings_version';
END;
CREATE TRIGGER params_removed AFTER DELETE ON params BEGIN
    UPDATE meta SET value = value + 1 WHERE name = 'settings_version';
END;
CREATE TRIGGER params_changed AFTER UPDATE ON params
WHEN NEW.key <> 'Monitor_Result' OR OLD.key <> 'Monitor_Result' BEGIN
    UPDATE meta SET value = value + 1 WHERE name = 'settings_version';
END;
)sql",
    // The reason for the last failure, in words, beside the count.
    R"sql(
ALTER TABLE monitor_state ADD COLUMN reason TEXT NOT NULL DEFAULT '';
)sql",
    // Whether the alarm's notification is still to be delivered.
    R"sql(
ALTER TABLE monitor_state ADD COLUMN notify_due INTEGER NOT NULL DEFAULT 0;
)sql",
};

static_assert(std::size(kMigrations) == kSchemaVersion, "one migration per schema version");

// How long an empty file may be a store that another process is making.
constexpr std::chrono::seconds kBeingMade{5};

constexpr char kRepair[] = "`wardenctl setup --rebuild` keeps it aside under a dated name and "
                           "makes a new, empty store";

Error Unusable(const std::filesystem::path& file, const std::string& why)
{
    return Error::HResult(WARDEN_E_STORE, "store " + file.string() + " " + why);
}

std::string EmptyReason()
{
    return "is empty (0 bytes): it may have been cut short; " + std::string(kRepair);
}

int HResultFromSqlite(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return WARDEN_E_BUSY;
    case SQLITE_NOMEM:
        return E_OUTOFMEMORY;
    case SQLITE_TOOBIG:
        return E_INVALIDARG;
    case SQLITE_MISUSE:
        return E_UNEXPECTED;
    default:
        // Not a database, damaged, not ours, unreadable, unwritable, disk full.
        return WARDEN_E_STORE;
    }
}

} // namespace

const sqlite::Schema kStoreSchema{
    .label = "store",
    .applicationId = kApplicationId,
    .migrations = kMigrations,
    .adoptUnmarked = false,
    .errorCode = &HResultFromSqlite,
    .errorKind = ErrorKind::HResult,
};

std::filesystem::path DefaultPath()
{
    return os::Home() / kFileName;
}

Result<std::shared_ptr<Database>> Open(const std::filesystem::path& file)
{
    // An empty file is a new store only while it is being made: one left empty is a
    // store cut short, never to be taken for a new one.
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) == 0 && !ec) {
        const auto age = std::filesystem::file_time_type::clock::now() -
                         std::filesystem::last_write_time(file, ec);
        if (!ec && age > kBeingMade)
            return Unusable(file, EmptyReason());
    }
    Result<std::unique_ptr<Database>> opened = Database::Open(file, kStoreSchema);
    if (!opened)
        return opened.error();
    // Test seam: a full disk, as SQLite's page limit of this connection.
    if (const char* pages = std::getenv("OSPREON_TEST_STORE_MAX_PAGES"); pages && *pages) {
        const std::string pragma =
            "PRAGMA max_page_count = " + std::to_string(std::strtoll(pages, nullptr, 10));
        if (Result<void> set = (*opened)->Execute(pragma.c_str()); !set)
            return set.error();
    }
    return std::shared_ptr<Database>(std::move(*opened));
}

Result<std::shared_ptr<Database>> OpenDefault()
{
    return Open(DefaultPath());
}

namespace {

constexpr char kQuickCheck[] = "PRAGMA quick_check(5)";

} // namespace

Result<void> Verify(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec == std::errc::no_such_file_or_directory)
        return Unusable(file, "does not exist: `wardenctl setup` makes it");
    if (ec)
        return Unusable(file, "cannot be read: " + ec.message());
    if (size == 0)
        return Unusable(file,
                        "is empty (0 bytes): it may have been cut short; " + std::string(kRepair));
    Result<std::shared_ptr<Database>> db = Open(file);
    if (!db)
        return Error::HResult(db.error().code, db.error().message + "; " + kRepair);
    auto lock = (*db)->Lock();
    Result<sqlite::Statement> check = (*db)->Prepare(kQuickCheck);
    if (!check)
        return Error::HResult(check.error().code, check.error().message + "; " + kRepair);
    std::string problems;
    for (;;) {
        Result<bool> row = check->Step();
        if (!row)
            return Error::HResult(row.error().code, row.error().message + "; " + kRepair);
        if (!*row)
            break;
        std::string line(check->Text(0));
        if (line == "ok")
            continue;
        // A row may hold several lines: one line of the log each.
        for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at))
            line.replace(at, 1, "; ");
        problems += (problems.empty() ? "" : "; ") + line;
    }
    if (!problems.empty())
        return Unusable(file, "is damaged: " + problems + "; " + kRepair);
    return {};
}

Result<std::filesystem::path> KeepAside(const std::filesystem::path& file)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Two in one second are told apart by a number; nothing is ever overwritten.
    std::filesystem::path aside = file.string() + ".damaged-" + stamp;
    std::error_code ec;
    for (int copy = 2;
         std::filesystem::exists(aside, ec) || std::filesystem::exists(aside.string() + "-wal", ec);
         ++copy)
        aside = file.string() + ".damaged-" + stamp + "-" + std::to_string(copy);
    std::filesystem::rename(file, aside, ec);
    if (ec)
        return Unusable(file, "cannot be kept aside as " + aside.string() + ": " + ec.message());
    // The -wal holds commits the file lacks: it goes with it, under the matching name.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::filesystem::path part = file.string() + suffix;
        if (std::filesystem::exists(part, ec))
            std::filesystem::rename(part, aside.string() + suffix, ec);
    }
    return aside;
}

} // namespace ospreon::store
