/*
 * Converts between the stored "LogFile" path and the dialog's folder and period fields. It also
 * gives a chosen backup file name an extension when the name has none.
 */
#include "console/options/service_file_options.h"

namespace ospreon::options {

ServiceFileOptions ServiceFileOptions::FromConfig(const QString& logFile, const QString& backupFile)
{
    ServiceFileOptions options;
    options.backupFile = backupFile;
    const qsizetype slash = logFile.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return options;
    options.logFolder = logFile.left(slash);
    const QString name = logFile.mid(slash + 1);
    // Daily is tested first because "%d%m%y" also contains "%m%y". A name with none of the three
    // patterns leaves the period unset, and a path with no '/' leaves the folder empty too.
    if (name.contains(QLatin1String("%d%m%y")))
        options.logPeriod = 1;
    else if (name.contains(QLatin1String("%m%y")))
        options.logPeriod = 2;
    else if (name.contains(QLatin1String("%w")))
        options.logPeriod = 3;
    return options;
}

QString ServiceFileOptions::LogFile() const
{
    QString name = QStringLiteral("Wardenhost%w.log");
    if (logPeriod == 1)
        name = QStringLiteral("Wardenhost%d%m%y.log");
    else if (logPeriod == 2)
        name = QStringLiteral("Wardenhost%m%y.log");
    return logFolder + QLatin1Char('/') + name;
}

QString BackupFileName(const QString& chosen)
{
    // With no '/', lastIndexOf gives -1, so the whole string is the name. A dot in the folder part
    // does not count: "/d.x/mon" becomes "/d.x/mon.Mnt", while "/d/mon.bak" is kept.
    const QString name = chosen.mid(chosen.lastIndexOf(QLatin1Char('/')) + 1);
    return name.contains(QLatin1Char('.')) ? chosen : chosen + QStringLiteral(".Mnt");
}

} // namespace ospreon::options
