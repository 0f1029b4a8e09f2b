#pragma once
// Opening wardenhost.db. A store is an sqlite::Connection with the store's schema:
// every operation holds its Lock() across its statements and its transaction, and
// its failures carry the service's HRESULTs with a text that names the file.

#include <filesystem>
#include <memory>

#include "platform/base/result.h"
#include "platform/sqlite/connection.h"

namespace ospreon::store {

using Database = sqlite::Connection;

// $OSPREON_HOME/wardenhost.db.
std::filesystem::path DefaultPath();

// Opens `file`, creating it (mode 0600) and its folder (mode 0700) when missing,
// and brings its schema up to date. Fails with WARDEN_E_STORE for a file that is
// not a store of this program (or of a newer one), and for an empty file older than
// a few seconds (a store cut short, not one being made). Test seam:
// OSPREON_TEST_STORE_MAX_PAGES sets SQLite's max_page_count of the connection, so a
// test fills "the disk" without filling one.
Result<std::shared_ptr<Database>> Open(const std::filesystem::path& file);
Result<std::shared_ptr<Database>> OpenDefault();

// Whether `file` is a usable store, for a program that must never take a lost one
// for a new one: refuses a missing or empty (0-byte) file and one whose pages
// SQLite finds damaged (PRAGMA quick_check), with the path and SQLite's words.
Result<void> Verify(const std::filesystem::path& file);

// Moves the store `file` (with its -wal and -shm) aside to
// "<file>.damaged-YYYYMMDD-HHMMSS" (with "-2", "-3"... when that name is taken), so
// that the next Open makes a new one; the name it is kept under. Nothing is deleted
// or overwritten.
Result<std::filesystem::path> KeepAside(const std::filesystem::path& file);

} // namespace ospreon::store
