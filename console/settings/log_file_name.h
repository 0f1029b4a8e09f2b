#pragma once
// A monitor's log file name with its period: the stored name holds a date pattern
// ("%d%m%y" daily, "%m%y" monthly, "%w" weekly) that the plug-in replaces with the
// date each time it writes; the page edits the name without the pattern.

#include <ctime>
#include <optional>

#include <QString>

#include "service/client/new_monitor.h"

namespace ospreon::settings {

using client::Daily;
using client::LogPeriod;
using client::Monthly;
using client::Weekly;

// The pattern of `period`.
QString LogPattern(int period);

struct EditedLogName
{
    QString field;             // the name without its pattern; empty for a name without one
    std::optional<int> period; // nullopt for a name without a pattern
};

// The stored name as the page edits it: every occurrence of its pattern removed.
// Reads names with the pattern anywhere (before the file name's dot, or before
// the first dot of the whole path as older consoles stored it).
EditedLogName EditLogName(const QString& stored);

// The name to store for the page's `field` and `period`: empty for an empty field;
// otherwise the pattern goes before the first dot of the file name (the part after
// the last "/"), or before ".log" appended when the file name has no dot past its
// first character. A final "/" is dropped first. `field` is left cut before the
// extension, as the page shows it after a save.
QString StoredLogName(QString& field, int period);

// Today's file of the stored name `stored`: the patterns expanded for `when`, as
// the plug-in expands them.
QString CurrentLogFile(const QString& stored, const std::tm& when);

} // namespace ospreon::settings
