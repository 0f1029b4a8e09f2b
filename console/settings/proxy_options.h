#pragma once
// The proxy of the user's profile (section "proxy" of the console's QSettings) as
// the web page's "Check" reads it: "byproxy" ("0": none), "server", "port",
// "UserName" and "Password".

#include <QString>

namespace ospreon::settings {

struct ProxyOptions
{
    bool byProxy = false;
    QString server;
    QString port = QStringLiteral("8080");
    QString user;
    QString password;

    // The profile's values, each missing one at its default above.
    static ProxyOptions Read();
    // "http://server:port" when a proxy is used, else empty.
    QString url() const;
};

} // namespace ospreon::settings
