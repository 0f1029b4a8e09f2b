#pragma once
// The proxy of the user's profile: section "proxy" of the console's QSettings with
// the strings "byproxy" ("0": none), "server", "port", "UserName" and "Password".
// Its three readers take different defaults for a missing entry.

#include <QString>

namespace ospreon::options {

enum class ProxyReader
{
    Dialog,   // the Options dialog: port "0"
    Monitors, // pushing the proxy into web monitors, creating one: "localhost", "8080"
    UrlCheck, // the web page's Check and the wizard's Check URL: port "8080"
};

struct ProxyOptions
{
    bool byProxy = false;
    QString server;
    QString port;
    QString user;
    QString password;

    // The profile's values, a missing one at `reader`'s default.
    static ProxyOptions Read(ProxyReader reader);
    // Writes every entry ("byproxy" and "port" first) and leaves the profile
    // readable by its owner only: it holds a password.
    void Write() const;
    // "http://server:port" when a proxy is used, else empty.
    QString url() const;
};

} // namespace ospreon::options
