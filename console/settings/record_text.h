#pragma once
// Record values as the settings pages read and write them: text in and out of
// InfoVal, and every put that fails kept with its key and its reason, so a save
// reports what it could not write instead of dropping it.

#include <optional>
#include <vector>

#include <QString>

#include "interfaces/user.h"

namespace ospreon::settings {

struct RecordFault
{
    QString key;
    QString reason;
};
using RecordFaults = std::vector<RecordFault>;

// `key`'s value as text; nullopt when it cannot be read (a missing key included).
// `missing`, when given, tells a key the record lacks from a read that failed.
[[nodiscard]] std::optional<QString> ReadText(IUser* record, const char* key,
                                              bool* missing = nullptr);

// Puts `value` as a string; false, with the key and the reason appended to
// `faults`, when the service refuses it.
bool PutText(IUser* record, const char* key, const QString& value, RecordFaults& faults);

// Tells the user which settings of `monitor` were not saved and why, in one
// message; nothing for no faults.
void ReportSaveFaults(const QString& monitor, const RecordFaults& faults);

// The number at the start of `text`: blanks, an optional sign, digits up to the
// first other character; 0 when there are none.
int LeadingNumber(const QString& text);

} // namespace ospreon::settings
