/*
 * Fetches a page for a Check button through the proxy settings read for the URL check. The fetch
 * runs through RunOffThread while the wait cursor shows, and the error text, body and size come
 * back together in one PageCheck.
 */
#include "console/settings/page_check.h"

#include <string>

#include "console/options/proxy_options.h"
#include "console/ui/off_thread.h"
#include "console/ui/wait_cursor.h"
#include "web/fetch_page.h"

namespace ospreon::settings {

PageCheck FetchForCheck(const QString& url, const QString& siteUser, const QString& sitePassword,
                        unsigned timeoutMs)
{
    const options::ProxyOptions proxy = options::ProxyOptions::Read(options::ProxyReader::UrlCheck);
    std::string body;
    unsigned size = 0;
    std::string error;
    {
        // The braces end the wait cursor once the fetch has returned and before the result is
        // built.
        ui::WaitCursor wait;
        ui::RunOffThread([&] {
            error =
                web::FetchPage(url.toStdString(), proxy.url().toStdString(),
                               proxy.user.toStdString(), proxy.password.toStdString(), body,
                               timeoutMs, siteUser.toStdString(), sitePassword.toStdString(), size);
        });
    }
    return {QString::fromStdString(error), QByteArray::fromStdString(body), size};
}

} // namespace ospreon::settings
