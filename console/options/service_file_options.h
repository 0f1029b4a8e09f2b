#pragma once
// The monitor service's own files as the Options dialog edits them: the folder and
// period of its log file ("LogFile": folder "/" Wardenhost + the period's pattern +
// ".log") and the monitors' backup file ("BackupFile").

#include <optional>

#include <QString>

namespace ospreon::options {

struct ServiceFileOptions
{
    QString logFolder;
    std::optional<int> logPeriod; // 1 daily, 2 monthly, 3 weekly; unset until read or chosen
    QString backupFile;

    // The dialog's values for the stored "LogFile" and "BackupFile".
    static ServiceFileOptions FromConfig(const QString& logFile, const QString& backupFile);
    // The "LogFile" to store: the folder, "/" and the period's file name (weekly
    // for an unset period).
    QString LogFile() const;
};

// A backup file name chosen in the file dialog: ".Mnt" appended when it has no dot.
QString BackupFileName(const QString& chosen);

} // namespace ospreon::options
