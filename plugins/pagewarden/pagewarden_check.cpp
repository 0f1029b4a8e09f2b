/*
 * Checks a web page. Eight settings are read, and the page is fetched with a time budget derived
 * from the time-out setting. A fetch error, or an HTTP status of 400 or more, fails the check.
 * Otherwise the success flag judges the page: SIZE:n compares the byte count, SUM:n the byte sum,
 * and STR:text looks for a substring. ByteSum and FetchBudgetMs sit outside the unnamed namespace
 * and can be used elsewhere.
 */
#include "plugins/pagewarden/pagewarden_check.h"

#include <algorithm>

#include "plugins/common/plugin_log.h"
#include "plugins/common/record_reader.h"
#include "web/fetch_page.h"

namespace ospreon::pagewarden {

namespace {

using plugin::LeadingNumber;
using plugin::ParamText;
using plugin::ReadText;
using plugin::WriteLog;

constexpr long long kDefaultTimeoutSeconds = 20;
constexpr unsigned kMaxShortfallMs = 2000;
constexpr long kFirstFailingStatus = 400;

struct Settings
{
    std::string url, flag, proxy, proxyUser, proxyPassword, siteUser, sitePassword, timeout;
};

// Reads every setting; false when the record faulted or a value has no text.
bool ReadSettings(IUser* user, Settings& settings, HRESULT& hr)
{
    // Each entry pairs a key and its default with the field it fills. Reading stops at the first
    // entry that was not read, which gives E_FAIL, or that failed to convert, which gives its hr.
    const struct
    {
        const char* key;
        const char* defaultValue;
        std::string* into;
    } reads[] = {
        {"Monitor_Parameter", "", &settings.url},
        {"MonitorExt_SuccessFlag", "STR:", &settings.flag},
        {"ProxyServer", "", &settings.proxy},
        {"ProxyUserName", "", &settings.proxyUser},
        {"ProxyPassword", "", &settings.proxyPassword},
        {"AuthUserName", "", &settings.siteUser},
        {"AuthPassword", "", &settings.sitePassword},
        {"Monitor_Timeout (s)", "20", &settings.timeout},
    };
    for (const auto& read : reads) {
        ParamText value = ReadText(user, read.key, read.defaultValue);
        if (!value.read) {
            hr = E_FAIL;
            return false;
        }
        if (FAILED(value.hr)) {
            hr = value.hr;
            return false;
        }
        *read.into = std::move(value.text);
    }
    return true;
}

// The verdict of the success flag on a page read whole.
HRESULT Judge(const std::string& shownUrl, const std::string& flag, const std::string& body,
              unsigned size)
{
    // SIZE compares the size the fetch reported, not body.size(), against the number LeadingNumber
    // reads after the prefix.
    if (flag.starts_with("SIZE:")) {
        const long long wanted = LeadingNumber(flag.substr(5));
        if (static_cast<long long>(size) == wanted)
            return S_OK;
        WriteLog("Page %s size is %u bytes, expected %lld bytes\n", shownUrl.c_str(), size, wanted);
        return E_FAIL;
    }
    if (flag.starts_with("SUM:")) {
        const long long wanted = LeadingNumber(flag.substr(4));
        // The sum wraps modulo 2^32, so only wanted values in that range can match. For example,
        // "abc" sums to 97+98+99 = 294.
        const std::uint32_t sum = ByteSum(body);
        if (static_cast<long long>(sum) == wanted)
            return S_OK;
        WriteLog("Page %s byte sum is %u, expected %lld\n", shownUrl.c_str(), sum, wanted);
        return E_FAIL;
    }
    if (flag.starts_with("STR:")) {
        const std::string wanted = flag.substr(4);
        // The search is byte-exact. The default flag "STR:" has empty text, and an empty substring
        // is found in any body, even an empty one.
        if (body.find(wanted) != std::string::npos)
            return S_OK;
        WriteLog("Page %s does not contain \"%s\" (%u bytes read)\n", shownUrl.c_str(),
                 wanted.c_str(), size);
        return E_FAIL;
    }
    WriteLog("Page %s: success flag \"%s\" is not SIZE:n, SUM:n or STR:text\n", shownUrl.c_str(),
             flag.c_str());
    // Any other prefix, an empty flag included, fails the check.
    return E_FAIL;
}

} // namespace

std::uint32_t ByteSum(const std::string& text)
{
    std::uint32_t sum = 0;
    for (unsigned char byte : text)
        sum += byte;
    return sum;
}

// The time-out in seconds becomes milliseconds, less 10% or 2000 ms, whichever is smaller. A value
// of 20 gives 20000 − 2000 = 18000, and 5 gives 5000 − 500 = 4500. Zero or a negative value means
// 20.
unsigned FetchBudgetMs(long long seconds)
{
    if (seconds <= 0)
        seconds = kDefaultTimeoutSeconds;
    // Far beyond any sensible time-out; keeps the arithmetic in range.
    seconds = std::min<long long>(seconds, 24 * 60 * 60);
    // After the cap, at most 86400000, which fits a 32-bit unsigned.
    const unsigned total = static_cast<unsigned>(seconds) * 1000;
    return total - std::min(kMaxShortfallMs, total / 10);
}

HRESULT PagewardenCheck::Monitor(IUser* user)
{
    Settings settings;
    HRESULT hr = S_OK;
    if (!ReadSettings(user, settings, hr))
        return hr;
    // A URL may carry user:password; neither reaches the log.
    const std::string shownUrl = web::UrlWithoutCredentials(settings.url);

    std::string body;
    unsigned size = 0;
    web::FetchDetail detail;
    detail.totalMs = FetchBudgetMs(LeadingNumber(settings.timeout));
    const std::string error = web::FetchPage(
        settings.url, settings.proxy, settings.proxyUser, settings.proxyPassword, body,
        detail.totalMs, settings.siteUser, settings.sitePassword, size, &detail);
    // A non-empty error text means the fetch failed; detail.timedOut names the step that ran out,
    // when there was one.
    if (!error.empty()) {
        // A time-out also says at which step it ran out.
        WriteLog("Page %s expected to be read, fetch failed: %s%s%s\n", shownUrl.c_str(),
                 error.c_str(), detail.timedOut.empty() ? "" : "; ", detail.timedOut.c_str());
        return E_FAIL;
    }
    // This is checked only after a fetch that succeeded, so redirects and other statuses below 400
    // go on to the flag.
    if (detail.status >= kFirstFailingStatus) {
        WriteLog("Page %s answered with HTTP status %ld, expected a status below 400\n",
                 shownUrl.c_str(), detail.status);
        return E_FAIL;
    }
    return Judge(shownUrl, settings.flag, body, size);
}

} // namespace ospreon::pagewarden
