/*
 * Reads and writes the proxy entries in the profile's "proxy" group, fills missing entries with
 * defaults picked by the reader, and builds the proxy URL from them.
 */
#include "console/options/proxy_options.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace ospreon::options {

namespace {

const QString kGroup = QStringLiteral("proxy");

} // namespace

ProxyOptions ProxyOptions::Read(ProxyReader reader)
{
    ProxyOptions defaults;
    // UrlCheck leaves the server empty, and user and password default to empty for every reader.
    defaults.port = reader == ProxyReader::Dialog ? QStringLiteral("0") : QStringLiteral("8080");
    if (reader == ProxyReader::Monitors)
        defaults.server = QStringLiteral("localhost");

    QSettings profile;
    profile.beginGroup(kGroup);
    const auto text = [&](const char* key, const QString& fallback) {
        return profile.value(QLatin1String(key), fallback).toString();
    };
    ProxyOptions options;
    // Any stored value other than "0" turns the proxy on, such as "1"; a missing entry reads as
    // "0", which is off.
    options.byProxy = text("byproxy", QStringLiteral("0")) != QLatin1String("0");
    options.server = text("server", defaults.server);
    options.port = text("port", defaults.port);
    options.user = text("UserName", defaults.user);
    options.password = text("Password", defaults.password);
    return options;
}

void ProxyOptions::Write() const
{
    QSettings profile;
    profile.beginGroup(kGroup);
    profile.setValue(QStringLiteral("byproxy"),
                     byProxy ? QStringLiteral("1") : QStringLiteral("0"));
    profile.setValue(QStringLiteral("port"), port);
    profile.setValue(QStringLiteral("server"), server);
    profile.setValue(QStringLiteral("UserName"), user);
    profile.setValue(QStringLiteral("Password"), password);
    profile.endGroup();
    // Syncing first puts the file on disk before the file and its folder are narrowed to the
    // owner; both results are ignored.
    profile.sync();
    (void)QFile::setPermissions(profile.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    (void)QFile::setPermissions(QFileInfo(profile.fileName()).absolutePath(),
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString ProxyOptions::url() const
{
    return byProxy ? QStringLiteral("http://%1:%2").arg(server, port) : QString();
}

} // namespace ospreon::options
