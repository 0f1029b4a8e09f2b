#pragma once
// Record names and parameter keys are how records and entries are found, so they
// hold no control character (U+0000 to U+001F, U+007F): SQLite's case-blind
// comparison stops at a NUL, and such a name could match another record's.
// A record name also has a stated limit, far above any real name, so that every
// record fits the calls between the daemon and its workers. Values may hold any text.

#include <cstddef>
#include <string_view>

#include "platform/base/result.h"

namespace ospreon::service {

// The longest record name, in bytes of UTF-8.
inline constexpr std::size_t kMaxRecordName = 1024;

// E_INVALIDARG "the name has a control character (U+0000) at position 15" for a
// record name with one (positions count characters from 0), and "the name is 2000
// bytes long; a record name holds at most 1024 bytes" for one over the limit.
[[nodiscard]] Result<void> CheckRecordName(std::string_view name);
// The same for a parameter key ("the key has ...").
[[nodiscard]] Result<void> CheckParameterKey(std::string_view key);

} // namespace ospreon::service
