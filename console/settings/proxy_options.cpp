/*
 * Reads the proxy settings from the "proxy" group of the default QSettings and formats the proxy
 * URL used by the page check's fetch.
 */
#include "console/settings/proxy_options.h"

#include <QSettings>

namespace ospreon::settings {

ProxyOptions ProxyOptions::Read()
{
    QSettings profile;
    profile.beginGroup(QStringLiteral("proxy"));
    ProxyOptions options;
    // Any stored byproxy text other than "0" turns the proxy on, e.g. "1" or "no"; a missing value
    // reads as "0".
    options.byProxy = profile.value(QStringLiteral("byproxy"), QStringLiteral("0")).toString() !=
                      QLatin1String("0");
    options.server = profile.value(QStringLiteral("server"), options.server).toString();
    options.port = profile.value(QStringLiteral("port"), options.port).toString();
    options.user = profile.value(QStringLiteral("UserName"), options.user).toString();
    options.password = profile.value(QStringLiteral("Password"), options.password).toString();
    return options;
}

QString ProxyOptions::url() const
{
    return byProxy ? QStringLiteral("http://%1:%2").arg(server, port) : QString();
}

} // namespace ospreon::settings
