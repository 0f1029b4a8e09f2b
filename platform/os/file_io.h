#pragma once
// Whole files: read at once, and replaced atomically. Failures carry errno (EFBIG
// for a file over the limit, EISDIR for something that is not a regular file) and
// a text that names the file.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace ospreon::os {

// The content of the regular file at `path`, refused when larger than `limit`.
[[nodiscard]] Result<std::string> ReadWholeFile(const std::filesystem::path& path,
                                                std::size_t limit);

// Whether a replaced file must survive a crash of the machine.
enum class Durability
{
    Synced,  // data and rename reach the disk before the call returns
    Volatile // readers see old or new whole, but a crash may bring back the old file
             // (liveness notes rewritten every few seconds: no disk flush each time)
};

// Replaces the file at `path` with `content` so that a reader, or a crash at any
// moment, finds the old file or the new one whole, never a part: a temporary file in
// the same folder is written, synced and renamed over the target, then the folder is
// synced (both syncs only when Synced). The new file has `mode`. On failure the target
// is unchanged.
[[nodiscard]] Result<void> ReplaceFileAtomically(const std::filesystem::path& path,
                                                 std::string_view content, mode_t mode = 0600,
                                                 Durability durability = Durability::Synced);

// Copies `source` to `target` unless `target` already has the same size and bytes:
// the copy is written beside the target and renamed over it (ReplaceFileAtomically,
// `mode`), so a file in use (a loaded module) is never seen half written. Sources
// larger than `limit` are refused. True when it copied.
[[nodiscard]] Result<bool> CopyIfChanged(const std::filesystem::path& source,
                                         const std::filesystem::path& target, std::size_t limit,
                                         mode_t mode);

} // namespace ospreon::os
