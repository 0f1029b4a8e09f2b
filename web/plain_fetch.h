#pragma once
// A page fetched over a plain socket: an http URL whose server is given by its
// address, fetched directly. This is the page check's common case, made without
// libcurl's machinery around each transfer; FetchPage makes it so when it can and
// leaves to libcurl whatever a plain exchange does not settle alone (a name to
// resolve, a proxy, TLS, a login to give, an interim or chunked response).

#include <sys/socket.h>

#include <optional>
#include <string>

#include <curl/curl.h>

#include "web/page_piece_sink.h"

namespace ospreon::web {

struct PlainTarget
{
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string host; // as the Host header names it: "127.0.0.1:8080", "[::1]"
    std::string path; // with the query: "/status?x=1"
};

// The target of an http URL split into `host` (an IPv4 address, or an IPv6 one in
// brackets), `port` and `path`; nullopt when the host is a name.
std::optional<PlainTarget> PlainTargetOf(const std::string& host, long port, std::string path);

// How a plain exchange ended, in libcurl's terms, so that FetchPage words it as it
// words a transfer libcurl made.
struct PlainOutcome
{
    bool handOver = false;    // libcurl is to fetch the page afresh
    CURLcode code = CURLE_OK; // CURLE_OPERATION_TIMEDOUT for either time-out
    bool anyResponse = false; // a response's status line began
    bool inBody = false;      // the response's headers are complete
    long status = 0;
    std::string timedOut; // the step a time-out ran out at: "timed out while connecting (...)"
};

// GET `target` with the request FetchPage makes: `timeoutMs` bounds the connect and
// every wait for received bytes, `totalMs` (0: none) the whole fetch. The body goes
// to `page`, emptied first; on a hand-over `page` holds nothing.
PlainOutcome FetchPlain(const PlainTarget& target, unsigned timeoutMs, unsigned totalMs,
                        PagePieceSink& page);

} // namespace ospreon::web
