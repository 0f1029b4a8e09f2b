#pragma once
// The fetch behind the web pages' Check buttons: the page at a URL through the
// proxy of the user's profile, off the window's thread, with the wait cursor.

#include <QByteArray>
#include <QString>

namespace ospreon::settings {

struct PageCheck
{
    QString error; // empty when the page was read
    QByteArray body;
    unsigned size = 0;
};

PageCheck FetchForCheck(const QString& url, const QString& siteUser, const QString& sitePassword,
                        unsigned timeoutMs);

} // namespace ospreon::settings
