/*
 * Fetches an http page over a non-blocking socket to a literal IPv4 or bracketed IPv6 address and
 * reports, in libcurl's codes, how the exchange ended. PlainTargetOf turns a host, port and path
 * into a socket address and a Host value. FetchPlain connects, sends an HTTP/1.0 GET, gathers
 * bytes until HeadEnd finds the blank line, and lets ReadHead decide whether the head is one it
 * can settle. It then streams the body to the sink until Content-Length is met or the peer closes.
 * A head it cannot settle marks the outcome handOver, with the sink left empty.
 */
#include "web/plain_fetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/net/curl_transfer.h"
#include "platform/os/unique_fd.h"

namespace ospreon::web {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// libcurl's bound of a connect when none is given.
constexpr milliseconds kDefaultConnect{300'000};
// A head longer than this is libcurl's to judge.
constexpr std::size_t kMaxHead = 64 * 1024;
// Size of each recv into the stack buffer; one read may carry head and body together.
constexpr std::size_t kReceiveBytes = 16 * 1024;

// Waits until `fd` is ready for `events`; false once `until` passed first.
bool WaitFor(int fd, short events, Clock::time_point until)
{
    for (;;) {
        // ceil rounds a remainder such as 0.4 ms up to 1 ms, so poll is never asked for 0 ms while
        // time remains; the INT_MAX bound keeps a far deadline within poll's int.
        const auto left = std::chrono::ceil<milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait{fd, events, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        // An EINTR loops round, so the time left is recomputed before polling again.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return true; // a failure shows in the call that follows
    }
}

bool SameLetters(std::string_view a, std::string_view b)
{
    // Setting bit 0x20 folds 'A'..'Z' onto 'a'..'z', so "content-length" matches "Content-Length".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A trailing '\r' goes too, because head lines are split on '\n' only, which leaves a CRLF
    // line's carriage return on its value.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// With no Content-Length, length stays empty and the body runs to the connection's end.
struct Head
{
    long status = 0;
    std::optional<unsigned long long> length; // Content-Length
};

// The status and length of a complete head; nullopt for what libcurl is to read: an
// odd status line, an interim response, a coded transfer, an unclear length. (A 401
// or 407 is read here: a plain fetch has no login to answer it with.)
std::optional<Head> ReadHead(std::string_view head)
{
    Head read;
    std::size_t at = head.find('\n');
    const std::string_view statusLine = head.substr(0, at);
    const std::size_t space = statusLine.find(' ');
    // There must be three characters after the first space: in "HTTP/1.1 200 OK" the space is at 8
    // and the size is 15, which is at least 12.
    if (space == std::string_view::npos || statusLine.size() < space + 4)
        return std::nullopt;
    const char* digits = statusLine.data() + space + 1;
    // Exactly three digits must parse, and interim statuses are refused: "100" gives 100, which is
    // below 200.
    if (std::from_chars(digits, digits + 3, read.status).ptr != digits + 3 || read.status < 200)
        return std::nullopt;
    // at points at the previous '\n', and the loop stops once that is the head's last character;
    // for the last line next is npos, and substr clamps to the rest.
    while (at != std::string_view::npos && at + 1 < head.size()) {
        const std::size_t next = head.find('\n', at + 1);
        const std::string_view line = head.substr(at + 1, next - at - 1);
        at = next;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trimmed(line.substr(colon + 1));
        // Any coding other than identity, chunked for instance, means Content-Length does not
        // bound the body.
        if (SameLetters(name, "Transfer-Encoding") && !SameLetters(value, "identity"))
            return std::nullopt;
        if (SameLetters(name, "Content-Length")) {
            unsigned long long length = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            // The value must be all digits, and a repeated Content-Length must agree: "5" twice
            // passes, while "5" and then "6" hands over.
            if (error != std::errc() || end != value.data() + value.size() ||
                (read.length && *read.length != length))
                return std::nullopt;
            read.length = length;
        }
    }
    return read;
}

// Where the head ends: just past its blank line (CRLF or bare LF); npos while it
// has not come.
std::size_t HeadEnd(std::string_view received)
{
    for (std::size_t at = received.find('\n'); at != std::string_view::npos;
         at = received.find('\n', at + 1)) {
        // For "HTTP/1.1 200 OK\r\n\r\nhi" the '\n' is at 16 and is followed by "\r\n", so the head
        // ends at 19, where "hi" starts.
        if (at + 1 < received.size() && received[at + 1] == '\n')
            return at + 2;
        if (at + 2 < received.size() && received[at + 1] == '\r' && received[at + 2] == '\n')
            return at + 3;
    }
    return std::string_view::npos;
}

} // namespace

std::optional<PlainTarget> PlainTargetOf(const std::string& host, long port, std::string path)
{
    PlainTarget target;
    target.path = std::move(path);
    // A size above 2 rules out "[]"; anything unbracketed is tried as dotted IPv4, so a host name
    // fails inet_pton and gives nullopt.
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) {
        // address is value-initialized in PlainTarget, so fields not set here, such as
        // sin6_scope_id, stay zero.
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&target.address);
        if (::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) != 1)
            return std::nullopt; // a zone, or not an address
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        target.length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&target.address);
        if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1)
            return std::nullopt;
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        target.length = sizeof(sockaddr_in);
    }
    // Port 80 is left out of Host; "[::1]" with 8080 gives "[::1]:8080".
    target.host = port == 80 ? host : host + ":" + std::to_string(port);
    return target;
}

PlainOutcome FetchPlain(const PlainTarget& target, unsigned timeoutMs, unsigned totalMs,
                        PagePieceSink& page)
{
    PlainOutcome outcome;
    // Emptied first, so every return leaves only this fetch's bytes in page.
    page.Clear();
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline =
        totalMs ? start + milliseconds(totalMs) : Clock::time_point::max();
    // budget only names the time-out in messages: the total when one is set, else the per-wait
    // bound.
    const milliseconds budget(totalMs ? totalMs : timeoutMs);
    auto timedOut = [&](const char* step) {
        outcome.code = CURLE_OPERATION_TIMEDOUT;
        outcome.timedOut =
            std::string("timed out while ") + step + " (time-out " + net::SecondsText(budget) + ")";
        return outcome;
    };

    // A socket that cannot even be created hands over rather than failing the fetch.
    os::UniqueFd socket(
        ::socket(target.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) {
        outcome.handOver = true;
        return outcome;
    }
    const int fd = socket.get();
    // connect may finish at once; EINPROGRESS means it is under way, and its result is read from
    // SO_ERROR once the socket turns writable.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length) != 0) {
        if (errno != EINPROGRESS) {
            outcome.code = CURLE_COULDNT_CONNECT;
            return outcome;
        }
        // The connect bound counts from start and is further cut by the total deadline.
        const milliseconds connectBound = timeoutMs ? milliseconds(timeoutMs) : kDefaultConnect;
        if (!WaitFor(fd, POLLOUT, std::min(start + connectBound, deadline)))
            return timedOut("connecting");
        int failure = 0;
        socklen_t length = sizeof failure;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
            outcome.code = CURLE_COULDNT_CONNECT;
            return outcome;
        }
    }

    // HTTP/1.0 lets the server mark the body's end by closing when it sends no Content-Length.
    const std::string request = "GET " + target.path + " HTTP/1.0\r\nHost: " + target.host +
                                "\r\nUser-Agent: VeriRovi\r\nAccept: */*\r\nPragma: no-cache\r\n"
                                "Cache-Control: no-cache\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the error comes back as EPIPE and
        // ends as CURLE_SEND_ERROR.
        const ssize_t put = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (put >= 0) {
            sent += static_cast<std::size_t>(put);
        } else if (errno == EAGAIN) {
            if (!WaitFor(fd, POLLOUT, std::min(Clock::now() + milliseconds(timeoutMs), deadline)))
                return timedOut("reading");
        } else if (errno != EINTR) {
            outcome.code = CURLE_SEND_ERROR;
            return outcome;
        }
    }

    // The head, then the body until its length or the end of the connection.
    std::array<char, kReceiveBytes> buffer;
    // Holds every byte received until the head is complete, including any body that came in the
    // same reads.
    std::string head;
    std::optional<unsigned long long> left; // body bytes still to come, when told
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN) {
                outcome.code = CURLE_RECV_ERROR;
                break;
            }
            // Each wait for data gets timeoutMs afresh, so a slow but steady server is bound only
            // by the total deadline.
            const Clock::time_point idleBy =
                timeoutMs ? Clock::now() + milliseconds(timeoutMs) : Clock::time_point::max();
            if (!WaitFor(fd, POLLIN, std::min(idleBy, deadline))) {
                // Reaching the total deadline gives the message naming the budget; an idle wait
                // alone gets a plain one, and the body gathered so far stays in page.
                if (Clock::now() >= deadline)
                    return timedOut("reading");
                outcome.code = CURLE_OPERATION_TIMEDOUT;
                outcome.timedOut = "timed out while reading";
                break;
            }
            continue;
        }
        std::string_view data(buffer.data(), static_cast<std::size_t>(got));
        if (!outcome.inBody) {
            // Closed before the head was whole: nothing at all is CURLE_GOT_NOTHING, and a partial
            // head goes to libcurl.
            if (got == 0) {
                // The end before a whole head.
                if (head.empty())
                    outcome.code = CURLE_GOT_NOTHING;
                else
                    outcome.handOver = true;
                break;
            }
            head.append(data);
            // Fewer than five bytes are kept until more arrive, and only then is the prefix
            // judged.
            if (head.size() >= 5 && head.compare(0, 5, "HTTP/") != 0) {
                outcome.code = CURLE_UNSUPPORTED_PROTOCOL; // HTTP/0.9 is refused
                break;
            }
            outcome.anyResponse = head.size() >= 5;
            const std::size_t end = HeadEnd(head);
            if (end == std::string::npos) {
                if (head.size() > kMaxHead) {
                    outcome.handOver = true;
                    break;
                }
                continue;
            }
            const std::optional<Head> read = ReadHead(std::string_view(head).substr(0, end));
            if (!read) {
                outcome.handOver = true;
                break;
            }
            outcome.inBody = true;
            outcome.status = read->status;
            left = read->length;
            // Body bytes that arrived with the head are taken from head, which holds every read so
            // far; they then pass through the length cut below.
            data = std::string_view(head).substr(end);
        } else if (got == 0) {
            // A close while Content-Length bytes are still owed is CURLE_PARTIAL_FILE; with no
            // length given, the close simply ends the body.
            if (left && *left > 0)
                outcome.code = CURLE_PARTIAL_FILE;
            break;
        }
        // Bytes past Content-Length are dropped: with 3 left and 10 received, 3 are appended and
        // the loop ends.
        if (left && data.size() > *left)
            data = data.substr(0, *left);
        page.Append(data.data(), data.size());
        if (left) {
            *left -= data.size();
            if (*left == 0)
                break;
        }
    }
    // A hand-over returns with page empty, so libcurl's fresh fetch starts from nothing.
    if (outcome.handOver)
        page.Clear();
    return outcome;
}

} // namespace ospreon::web
