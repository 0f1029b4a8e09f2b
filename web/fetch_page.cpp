#include "web/fetch_page.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include <curl/curl.h>

#include "platform/net/curl_transfer.h"
#include "web/page_piece_sink.h"
#include "web/plain_fetch.h"

namespace ospreon::web {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kParseError[] = " Parse URL Error";
constexpr std::size_t kCredentialChars = 49;
// Fewer, larger hand-overs for a large page; the pieces do not depend on them.
constexpr long kReceiveBufferBytes = 64 * 1024;

std::string WithCode(const char* text, long code)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s,code=0x%lx", text, code);
    return line;
}

struct UrlFree
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
        return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

// The URL as split into scheme, server, port and object (the URL's own port, else
// the scheme's: an https URL naming a port is checked on that port), rebuilt for
// libcurl without its user:password part (which serves as site credentials when the
// caller gives none) and without a fragment.
struct Target
{
    std::string url;
    std::string user;
    std::string password;
    bool http = false; // not https
    std::string host;
    long port = 0;
    std::string path; // with the query
};

std::optional<Target> SplitUrl(const std::string& text)
{
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    const std::optional<std::string> scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    const std::optional<std::string> host = UrlPart(url.get(), CURLUPART_HOST);
    if (!scheme || (*scheme != "http" && *scheme != "https") || !host || host->empty())
        return std::nullopt;
    Target target;
    target.http = *scheme == "http";
    target.host = *host;
    target.port = std::strtol(
        UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("0").c_str(), nullptr, 10);
    target.path = UrlPart(url.get(), CURLUPART_PATH).value_or("/");
    if (std::optional<std::string> query = UrlPart(url.get(), CURLUPART_QUERY))
        target.path += "?" + *query;
    target.user = UrlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE).value_or("");
    target.password = UrlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE).value_or("");
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    std::optional<std::string> rebuilt = UrlPart(url.get(), CURLUPART_URL);
    if (!rebuilt)
        return std::nullopt;
    target.url = std::move(*rebuilt);
    return target;
}

bool IsChallenge(long status)
{
    return status == 401 || status == 407;
}

// What one request/response exchange has seen, told by libcurl's callbacks.
struct Exchange
{
    net::CurlTransfer* transfer = nullptr;
    PagePieceSink page;
    bool anyResponse = false; // a byte of a response arrived
    bool inBody = false;      // the final response's headers are complete
    bool discard = false;     // the response is a 401/407, read and passed over
    // Receive time-out: no byte for `idleLimit` once connected.
    std::chrono::milliseconds idleLimit{0};
    bool connected = false;
    bool idleExpired = false;
    curl_off_t received = 0;
    Clock::time_point lastActivity;

    void Reset()
    {
        page.Clear();
        anyResponse = inBody = discard = connected = idleExpired = false;
        received = 0;
        lastActivity = Clock::now();
    }
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    exchange.anyResponse = true;
    exchange.lastActivity = Clock::now();
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        // A new response begins (after an interim one or an authentication round).
        exchange.inBody = exchange.discard = false;
        exchange.page.Clear();
        return bytes;
    }
    const bool blank =
        (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    if (!blank)
        return bytes;
    long status = 0;
    exchange.transfer->Info(CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
        exchange.inBody = true;
        exchange.discard = IsChallenge(status);
    }
    return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    exchange.lastActivity = Clock::now();
    if (!exchange.discard)
        exchange.page.Append(data, bytes);
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto& exchange = *static_cast<Exchange*>(user);
    if (exchange.idleLimit.count() == 0)
        return 0;
    const auto now = Clock::now();
    if (!exchange.connected) {
        // The connect has its own time-out; the receive time-out starts after it.
        curl_off_t connectTime = 0;
        exchange.transfer->Info(CURLINFO_CONNECT_TIME_T, &connectTime);
        curl_off_t requestTime = 0;
        exchange.transfer->Info(CURLINFO_PRETRANSFER_TIME_T, &requestTime);
        if (connectTime > 0 || requestTime > 0 || exchange.anyResponse) {
            exchange.connected = true;
            exchange.lastActivity = now;
        }
        return 0;
    }
    if (downloaded != exchange.received) {
        exchange.received = downloaded;
        exchange.lastActivity = now;
    }
    if (now - exchange.lastActivity < exchange.idleLimit)
        return 0;
    exchange.idleExpired = true;
    return 1;
}

std::string Cut(const std::string& text)
{
    return text.substr(0, kCredentialChars);
}

// The outcome of an exchange in the fetch's words: "" when a response was received
// and its body read completely. `challenged`: a 401 or 407 stood at the end.
std::string Conclude(CURLcode code, bool anyResponse, bool inBody, long status, bool challenged,
                     PagePieceSink& page, std::string& body, unsigned& size, FetchDetail* detail)
{
    if (challenged)
        return WithCode("Authorize proxy error", CURLE_LOGIN_DENIED);
    if (inBody) {
        if (detail)
            detail->status = status;
        page.Finish();
        body += page.text();
        size = page.size();
        if (code == CURLE_OK)
            return {};
        return WithCode("InternetReadFile body error", code);
    }
    if (code == CURLE_OK) // a response without a status of its own
        return WithCode("HttpQueryInfo function error", CURLE_WEIRD_SERVER_REPLY);
    // An answer without a status line (HTTP/0.9 is refused), or none at all.
    if (anyResponse || code == CURLE_GOT_NOTHING || code == CURLE_WEIRD_SERVER_REPLY ||
        code == CURLE_UNSUPPORTED_PROTOCOL)
        return WithCode("HttpQueryInfo function error", code);
    return WithCode("HttpSendRequest function error", code);
}

} // namespace

std::string FetchPage(const std::string& url, const std::string& proxy,
                      const std::string& proxyUser, const std::string& proxyPassword,
                      std::string& body, unsigned timeoutMs, const std::string& siteUser,
                      const std::string& sitePassword, unsigned& size, FetchDetail* detail)
{
    const std::optional<Target> target = SplitUrl(url);
    if (!target)
        return kParseError;
    const unsigned totalMs = detail ? detail->totalMs : 0;

    // A plain http URL naming its server by address, fetched directly and without a
    // login to give, needs no more than a socket.
    const bool fromUrl = siteUser.empty() && sitePassword.empty();
    const bool login = !(fromUrl ? target->user : siteUser).empty() ||
                       !(fromUrl ? target->password : sitePassword).empty();
    if (target->http && proxy.empty() && !login) {
        if (std::optional<PlainTarget> plain =
                PlainTargetOf(target->host, target->port, target->path)) {
            PagePieceSink page;
            PlainOutcome outcome = FetchPlain(*plain, timeoutMs, totalMs, page);
            if (!outcome.handOver) {
                if (detail)
                    detail->timedOut = std::move(outcome.timedOut);
                return Conclude(outcome.code, outcome.anyResponse, outcome.inBody, outcome.status,
                                outcome.inBody && IsChallenge(outcome.status), page, body, size,
                                detail);
            }
        }
    }

    net::CurlTransfer transfer(net::CurlTransfer::Handle::ThreadKept);
    // The bound a time-out message names.
    transfer.SetTimeBudget(std::chrono::milliseconds(totalMs ? totalMs : timeoutMs));
    net::CurlList headers;
    Exchange exchange;
    exchange.transfer = &transfer;
    exchange.idleLimit = std::chrono::milliseconds(timeoutMs);
    const bool headersMade =
        headers.Append("Pragma: no-cache") && headers.Append("Cache-Control: no-cache");

    transfer.Set(CURLOPT_URL, target->url.c_str());
    transfer.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Empty: a direct connection, whatever proxy the environment names.
    transfer.Set(CURLOPT_PROXY, proxy.c_str());
    transfer.Set(CURLOPT_USERAGENT, "VeriRovi");
    transfer.Set(CURLOPT_HTTPGET, 1L);
    transfer.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    transfer.Set(CURLOPT_FOLLOWLOCATION, 0L);
    transfer.Set(CURLOPT_HTTPHEADER, headers.get());
    // A certificate of another name, past its dates or of an unknown issuer is
    // accepted, as the page check has always done.
    transfer.Set(CURLOPT_SSL_VERIFYPEER, 0L);
    transfer.Set(CURLOPT_SSL_VERIFYHOST, 0L);
    transfer.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    transfer.Set(CURLOPT_TIMEOUT, 0L);
    transfer.Set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    transfer.Set(CURLOPT_HEADERFUNCTION, &OnHeader);
    transfer.Set(CURLOPT_HEADERDATA, &exchange);
    transfer.Set(CURLOPT_WRITEFUNCTION, &OnBody);
    transfer.Set(CURLOPT_WRITEDATA, &exchange);
    transfer.Set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    transfer.Set(CURLOPT_XFERINFODATA, &exchange);
    transfer.Set(CURLOPT_NOPROGRESS, 0L);
    if (CURLcode code = headersMade ? transfer.Prepared() : CURLE_OUT_OF_MEMORY; code != CURLE_OK) {
        if (proxy.empty())
            return "InternetOpen (none proxy) open function error";
        return WithCode("InternetOpen (proxy) function error", code);
    }

    // The logins are libcurl's to give, each only when asked and only to the party
    // that asked: the proxy's in Proxy-Authorization after a 407, the site's (or the
    // URL's own) in Authorization after a 401, Basic or Digest as offered. A
    // challenge still standing after its answer is the authorization error.
    constexpr long kAsked = static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST);
    transfer.Set(CURLOPT_USERNAME, Cut(fromUrl ? target->user : siteUser).c_str());
    transfer.Set(CURLOPT_PASSWORD, Cut(fromUrl ? target->password : sitePassword).c_str());
    transfer.Set(CURLOPT_HTTPAUTH, kAsked);
    if (!proxy.empty()) {
        transfer.Set(CURLOPT_PROXYUSERNAME, Cut(proxyUser).c_str());
        transfer.Set(CURLOPT_PROXYPASSWORD, Cut(proxyPassword).c_str());
        transfer.Set(CURLOPT_PROXYAUTH, kAsked);
    }
    if (CURLcode set = transfer.Prepared(); set != CURLE_OK)
        return WithCode("InternetSetOption(proxy user) function error", set);

    transfer.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(totalMs));
    exchange.Reset();
    const Result<void> performed = transfer.Perform("GET");
    CURLcode code = performed ? CURLE_OK : static_cast<CURLcode>(performed.error().code);
    if (exchange.idleExpired)
        code = CURLE_OPERATION_TIMEDOUT;
    if (detail && code == CURLE_OPERATION_TIMEDOUT) {
        const std::string reason = performed ? std::string() : performed.error().message;
        const std::size_t step = reason.find("timed out while ");
        detail->timedOut = step == std::string::npos
                               ? "timed out while reading"
                               : reason.substr(step, reason.find("):", step) + 1 - step);
    }

    long status = 0;
    transfer.Info(CURLINFO_RESPONSE_CODE, &status);
    long tunnelStatus = 0;
    transfer.Info(CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    // A proxy refusing the tunnel of an https URL ends the transfer with an error.
    if (code != CURLE_OK && !exchange.inBody && tunnelStatus == 407)
        status = 407;
    return Conclude(code, exchange.anyResponse, exchange.inBody, status,
                    IsChallenge(status) && (exchange.inBody || tunnelStatus == 407), exchange.page,
                    body, size, detail);
}

std::string UrlWithoutCredentials(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    const std::size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
    if (at == std::string::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

} // namespace ospreon::web
