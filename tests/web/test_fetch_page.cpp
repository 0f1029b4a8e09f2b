// FetchPage against servers started on 127.0.0.1: what it sends, how it reads the
// body, and the error text of each failing step.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/http_stub.h"
#include "tests/support/tls_http_server.h"
#include "tests/web/scripted_http_server.h"
#include "web/fetch_page.h"

namespace ospreon::web {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::ReplyWrite;
using test::ScriptedHttpServer;
using test::Whole;

// Default per-call timeout in milliseconds handed to FetchPage.
constexpr unsigned kTimeoutMs = 3000;

struct Fetched
{
    std::string error;
    std::string body = "(before)";
    unsigned size = 12345;
};

Fetched Fetch(const std::string& url, const std::string& proxy = "",
              const std::string& proxyUser = "", const std::string& proxyPassword = "",
              const std::string& siteUser = "", const std::string& sitePassword = "",
              unsigned timeoutMs = kTimeoutMs)
{
    // Body and size start empty and zero, so a failing fetch that writes nothing reads as "" and 0
    // in the expectations.
    Fetched fetched;
    fetched.body.clear();
    fetched.size = 0;
    fetched.error = FetchPage(url, proxy, proxyUser, proxyPassword, fetched.body, timeoutMs,
                              siteUser, sitePassword, fetched.size);
    return fetched;
}

// Standard Base64 with '=' padding, used to build the expected Basic login. Example: "ab" gives v
// = 0x616200, and the shifts 18, 12, 6 give indices 24, 22, 8, so "YWI=".
std::string Base64(const std::string& text)
{
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8) |
                           static_cast<unsigned char>(text[i + 2]);
        for (int shift : {18, 12, 6, 0})
            out += kDigits[(v >> shift) & 63];
    }
    // The one or two leftover bytes are placed at the top of v. For one byte ("a" gives v =
    // 0x610000, indices 24 and 16) the result is "YQ==".
    if (const std::size_t rest = text.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(text[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(text[i + 1]) << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(FetchPage, ReadsA404PageAsTheBodyWithTheRequestAsAgreed)
{
    ScriptedHttpServer server(
        {Whole("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
               "not found")});
    // The fragment "#part" must not reach the request line, while the query stays.
    const Fetched fetched = Fetch(server.Url("/missing?x=1#part"));
    EXPECT_EQ(fetched.error, "");
    EXPECT_EQ(fetched.body, "not found");
    EXPECT_EQ(fetched.size, 9u);
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string head = server.requests()[0];
    // The recorded head is compared with bare "\n" line ends.
    EXPECT_TRUE(head.starts_with("GET /missing?x=1 HTTP/1.0\n")) << head;
    EXPECT_TRUE(Contains(head, "User-Agent: VeriRovi\n")) << head;
    EXPECT_TRUE(Contains(head, "Accept: */*\n")) << head;
    EXPECT_TRUE(Contains(head, "Pragma: no-cache\n")) << head;
    EXPECT_FALSE(Contains(head, "Referer")) << head;
}

// Example: pieces cover bytes 0-49, 50-99 and 100-129, so 10 + 25 + 30 bytes are kept, while size
// still counts all 130 received.
TEST(FetchPage, AppendsEachFiftyBytePieceUpToItsFirstZeroWhateverTheWrites)
{
    // 130 bytes: zeros at 10 (first piece), 75 and 76 (second), none in the third.
    std::string page;
    for (int i = 0; i < 130; ++i)
        page += static_cast<char>('a' + i % 26);
    page[10] = '\0';
    page[75] = '\0';
    page[76] = '\0';
    const std::string expected = page.substr(0, 10) + page.substr(50, 25) + page.substr(100, 30);
    const std::string head =
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n";

    // Write sizes below, at and across the 50-byte piece boundaries check that the result does not
    // depend on how the bytes arrive.
    for (std::size_t writeSize : {1u, 7u, 49u, 51u, 130u}) {
        // The head goes first with a 5 ms pause, then the page follows in writeSize slices with 1
        // ms pauses.
        Reply reply{{head, 5ms}};
        for (std::size_t at = 0; at < page.size(); at += writeSize)
            reply.push_back(ReplyWrite{page.substr(at, writeSize), 1ms});
        ScriptedHttpServer server({reply});
        const Fetched fetched = Fetch(server.Url("/zero"));
        SCOPED_TRACE("writes of " + std::to_string(writeSize));
        EXPECT_EQ(fetched.error, "");
        EXPECT_EQ(fetched.body, expected);
        EXPECT_EQ(fetched.size, 130u);
    }
}

TEST(FetchPage, ReturnsARedirectsOwnBodyWithoutFollowingIt)
{
    // The second reply is there only to catch a follow-up request; exactly one request proves the
    // Location header was not followed.
    ScriptedHttpServer server(
        {Whole("HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved"),
         Whole("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nelsewhere")});
    const Fetched fetched = Fetch(server.Url("/old"));
    EXPECT_EQ(fetched.error, "");
    EXPECT_EQ(fetched.body, "moved");
    EXPECT_EQ(fetched.size, 5u);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(FetchPage, RefusesAUrlItCannotSplitAndLeavesBodyAndSize)
{
    // No scheme, an empty text, no host, a scheme other than http or https, and an unclosed IPv6
    // bracket. Each must fail before any output is touched.
    for (const char* url :
         {"www.example.com/index.html", "", "http://", "ftp://127.0.0.1/file", "http://[bad/"}) {
        std::string body = "kept";
        unsigned size = 7;
        // The error text begins with a space; the expectation holds it exactly.
        EXPECT_EQ(FetchPage(url, "", "", "", body, kTimeoutMs, "", "", size), " Parse URL Error")
            << url;
        EXPECT_EQ(body, "kept");
        EXPECT_EQ(size, 7u);
    }
}

TEST(FetchPage, FetchesHttpsOnTheUrlsPortAcceptingAForeignExpiredCertificate)
{
    test::TlsHttpServer server("secret page");
    const Fetched fetched = Fetch("https://127.0.0.1:" + std::to_string(server.port()) + "/secure");
    EXPECT_EQ(fetched.error, "");
    EXPECT_EQ(fetched.body, "secret page");
    EXPECT_EQ(fetched.size, 11u);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].starts_with("GET /secure HTTP/1.0\r\n"));

    // https to a port that speaks plain HTTP is no page.
    test::HttpStub plain;
    plain.SetResponse(test::HttpResponse{200, "plain page", {}});
    // Takes the stub's port with its leading colon, such as ":8080", to build an https URL to a
    // plain HTTP listener.
    const std::string port = plain.BaseUrl().substr(plain.BaseUrl().rfind(':'));
    const Fetched mismatched = Fetch("https://127.0.0.1" + port + "/");
    // Only the fact of failure is checked, not its text.
    EXPECT_NE(mismatched.error, "");
    EXPECT_EQ(mismatched.body, "");
}

TEST(FetchPage, AProxyAndASiteThatBothAskAreEachAnsweredOnceWithTheirOwnLogin)
{
    struct Case
    {
        const char* name;
        std::vector<Reply> replies;
        std::string error;
    };
    // One scripted server plays the proxy: every request goes to it, and it answers each with the
    // next reply in the list.
    const Reply proxyAsks = Whole("HTTP/1.0 407 Proxy Authentication Required\r\n"
                                  "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                                  "Content-Length: 6\r\n\r\ndenied");
    const Reply siteAsks = Whole("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic "
                                 "realm=\"site\"\r\nContent-Length: 6\r\n\r\ndenied");
    const Reply page = Whole("HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nwelcome");
    const Case cases[] = {
        {"both right", {proxyAsks, siteAsks, page}, ""},
        {"the site's login wrong",
         {proxyAsks, siteAsks, siteAsks},
         "Authorize proxy error,code=0x43"},
        {"the proxy's login wrong", {proxyAsks, proxyAsks}, "Authorize proxy error,code=0x43"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer proxy(c.replies);
        const Fetched fetched =
            Fetch("http://site.example/members", proxy.Url(""), "puser", "ppass", "suser", "spass");
        EXPECT_EQ(fetched.error, c.error);
        EXPECT_EQ(fetched.body, c.error.empty() ? "welcome" : "");
        // Each login goes in its own header only: the proxy's as Proxy-Authorization,
        // the site's as Authorization.
        const std::string proxyLogin = "Proxy-Authorization: Basic " + Base64("puser:ppass");
        const std::string siteLogin = "\nAuthorization: Basic " + Base64("suser:spass");
        const std::vector<std::string> requests = proxy.requests();
        // One request per scripted reply means each challenge got exactly one retry.
        ASSERT_EQ(requests.size(), c.replies.size());
        // The first request is sent before any challenge and carries no login of either kind.
        EXPECT_FALSE(Contains(requests[0], "Authorization")) << requests[0];
        for (const std::string& request : requests) {
            // The leading "\n" keeps "Authorization" from matching inside "Proxy-Authorization".
            for (const char* line : {"Proxy-Authorization", "\nAuthorization"}) {
                const std::size_t at = request.find(line);
                if (at == std::string::npos)
                    continue;
                // Cuts the header out up to the next newline, so the credential check sees only
                // that header's value.
                const std::string header = request.substr(at, request.find('\n', at + 1) - at);
                const bool proxyHeader = std::string(line) == "Proxy-Authorization";
                EXPECT_NE(header.find(Base64(proxyHeader ? "puser:ppass" : "suser:spass")),
                          std::string::npos)
                    << header;
            }
        }
        if (c.error.empty()) {
            // On success the final request carries both logins together.
            EXPECT_TRUE(Contains(requests.back(), proxyLogin)) << requests.back();
            EXPECT_TRUE(Contains(requests.back(), siteLogin)) << requests.back();
        }
    }
}

TEST(FetchPage, AProxyAskingTwiceForCredentialsIsAnAuthorizationError)
{
    ScriptedHttpServer proxy(
        {Whole("HTTP/1.0 407 Proxy Authentication Required\r\n"
               "Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 6\r\n\r\ndenied")});
    std::string body = "kept";
    unsigned size = 7;
    // The request body and size must stay as given when authorization fails.
    const std::string error = FetchPage("http://site.example/page", proxy.Url(""), "puser", "ppass",
                                        body, kTimeoutMs, "suser", "spass", size);
    EXPECT_EQ(error, "Authorize proxy error,code=0x43");
    EXPECT_EQ(body, "kept");
    EXPECT_EQ(size, 7u);
    const std::vector<std::string> requests = proxy.requests();
    // Only at least two requests is required: the first unanswered one and at least one with the
    // proxy login.
    ASSERT_GE(requests.size(), 2u);
    // Through a proxy the request line names the absolute URL, not just the path.
    EXPECT_TRUE(requests[0].starts_with("GET http://site.example/page HTTP/1.0\n"));
    EXPECT_FALSE(Contains(requests[0], "Authorization"));
    const std::string& answered = requests.back();
    EXPECT_TRUE(Contains(answered, "Proxy-Authorization: Basic " + Base64("puser:ppass")))
        << answered;
    // The site login is never sent while only the proxy has asked.
    EXPECT_FALSE(Contains(answered, "\nAuthorization")) << answered;
}

TEST(FetchPage, AnswersASitesChallengeWithTheSiteCredentialsOnlyCutTo49)
{
    ScriptedHttpServer proxy(
        {Whole("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"site\"\r\n"
               "Content-Length: 6\r\n\r\ndenied"),
         Whole("HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nwelcome")});
    // Sixty characters, of which only the first 49 must appear in the encoded login.
    const std::string longPassword(60, 'p');
    const Fetched fetched = Fetch("http://site.example/members", proxy.Url(""), "puser", "ppass",
                                  "suser", longPassword);
    EXPECT_EQ(fetched.error, "");
    EXPECT_EQ(fetched.body, "welcome");
    EXPECT_EQ(fetched.size, 7u);
    const std::vector<std::string> requests = proxy.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_TRUE(Contains(requests.back(),
                         "Authorization: Basic " + Base64("suser:" + longPassword.substr(0, 49))))
        << requests.back();
    // The proxy never asked, so its credentials must appear in no request.
    for (const std::string& request : requests) {
        EXPECT_FALSE(Contains(request, "Proxy-Authorization")) << request;
        EXPECT_FALSE(Contains(request, Base64("puser:ppass"))) << request;
    }
}

TEST(FetchPage, NamesTheFailingStepWithLibcurlsCode)
{
    // Writes nothing, then holds the connection 2000 ms, well past the 300 ms timeout used below.
    ScriptedHttpServer silent({Reply{ReplyWrite{"", 2000ms}}});
    // The head promises 100 bytes but only 30 arrive before a 2500 ms pause, so the body read
    // times out midway.
    ScriptedHttpServer stalling({Reply{
        ReplyWrite{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", 0ms},
        ReplyWrite{std::string(30, 'x'), 2500ms},
    }});
    ScriptedHttpServer garbled({Whole("this is not HTTP\r\n\r\n")});
    struct Case
    {
        const char* name;
        std::string url;
        std::string error;
        std::string body;
        unsigned size;
    };
    const Case cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/",
         "HttpSendRequest function error,code=0x7", "", 0},
        {"no answer in time", silent.Url("/"), "HttpSendRequest function error,code=0x1c", "", 0},
        {"no status line", garbled.Url("/"), "HttpQueryInfo function error,code=0x1", "", 0},
        {"body stalls", stalling.Url("/"), "InternetReadFile body error,code=0x1c",
         std::string(30, 'x'), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 300 ms timeout keeps each stalling case short.
        const Fetched fetched = Fetch(c.url, "", "", "", "", "", 300);
        EXPECT_EQ(fetched.error, c.error);
        EXPECT_EQ(fetched.body, c.body);
        EXPECT_EQ(fetched.size, c.size);
    }
}

TEST(FetchPage, ReadsABodyLargerThanAMegabyte)
{
    std::string page;
    // 1536 KiB, which is 1,572,864 bytes, built from numbered lines so that a misplaced piece
    // changes the content.
    page.reserve(1536 * 1024);
    for (std::size_t i = 0; page.size() < 1536 * 1024; ++i)
        page += "line " + std::to_string(i) + "\n";
    test::HttpStub server;
    server.SetResponse(test::HttpResponse{200, page, {}});
    const Fetched fetched = Fetch(server.BaseUrl() + "/big");
    EXPECT_EQ(fetched.error, "");
    EXPECT_EQ(fetched.size, page.size());
    // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing both megabyte strings.
    EXPECT_TRUE(fetched.body == page);
}

// A page on a server named by its address is fetched over a plain socket, one named
// by a name through libcurl: both must say the same of every kind of answer.
TEST(FetchPage, AnAddressAndANameGetTheSameVerdictForEveryKindOfAnswer)
{
    const std::string body(130, 'b');
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    struct Case
    {
        const char* name;
        Reply reply;
        // Per-step timeout and overall bound in milliseconds; most cases keep the defaults, and
        // the last case reverses them so only the overall bound can expire.
        unsigned timeoutMs = 300;
        unsigned totalMs = 2000;
    };
    const Case cases[] = {
        {"a page with its length", Whole("HTTP/1.1 200 OK\r\n" + length + "\r\n" + body)},
        {"a page ending with the connection", Whole("HTTP/1.0 200 OK\r\n\r\n" + body)},
        {"bare line ends", Whole("HTTP/1.0 200 OK\n" + length + "\n" + body)},
        {"a 404 page", Whole("HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone")},
        {"a 500 page in pieces",
         Reply{{"HTTP/1.0 500 Oops\r", 5ms}, {"\nContent-Length: 3\r\n\r", 5ms}, {"\nbad", 0ms}}},
        {"chunked", Whole("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")},
        {"an interim answer first",
         Whole("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + length + "\r\n" + body)},
        {"a login asked for", Whole("HTTP/1.0 401 Unauthorized\r\n"
                                    "WWW-Authenticate: Basic realm=\"x\"\r\n\r\nno")},
        {"no status line", Whole("this is not HTTP\r\n\r\n")},
        {"nothing at all", Whole("")},
        {"a body cut short", Whole("HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n" + body)},
        {"a head that stalls", Reply{{"HTTP/1.0 200 OK\r\n", 800ms}}},
        {"a body that stalls",
         Reply{{"HTTP/1.0 200 OK\r\n" + length + "\r\n", 0ms}, {"x", 800ms}}},
        {"the whole bound runs out", Reply{{"HTTP/1.0 200 OK\r\n\r\na", 800ms}, {"b", 0ms}}, 3000,
         250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Verdict
        {
            std::string error, body, timedOut;
            unsigned size = 0;
            long status = 0;
        };
        // A server each: one serves its connections in turn.
        auto fetch = [&](const std::string& host) {
            // A fresh server per fetch, so each host spelling gets the same single reply.
            ScriptedHttpServer server({c.reply});
            Verdict verdict;
            FetchDetail detail;
            detail.totalMs = c.totalMs;
            const std::string url = "http://" + host + ":" + std::to_string(server.port()) + "/p";
            verdict.error = FetchPage(url, "", "", "", verdict.body, c.timeoutMs, "", "",
                                      verdict.size, &detail);
            verdict.timedOut = detail.timedOut;
            verdict.status = detail.status;
            return verdict;
        };
        // The same reply is fetched once by address and once by name, and every field of the two
        // verdicts must match.
        const Verdict plain = fetch("127.0.0.1");
        const Verdict curl = fetch("localhost");
        EXPECT_EQ(plain.error, curl.error);
        EXPECT_EQ(plain.body, curl.body);
        EXPECT_EQ(plain.size, curl.size);
        EXPECT_EQ(plain.status, curl.status);
        EXPECT_EQ(plain.timedOut, curl.timedOut);
    }
}

// What a plain fetch sends is what libcurl sends, the Host header apart.
TEST(FetchPage, AnAddressAndANameAreAskedAlike)
{
    ScriptedHttpServer server({Whole("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    const std::string port = std::to_string(server.port());
    // The path holds a dot segment, an encoded space and a fragment, to compare how each route
    // normalises them.
    EXPECT_EQ(Fetch("http://127.0.0.1:" + port + "/a/../b?x=%20y#f").error, "");
    EXPECT_EQ(Fetch("http://localhost:" + port + "/a/../b?x=%20y#f").error, "");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    std::string plain = requests[0];
    const std::string host = "Host: 127.0.0.1:" + port;
    ASSERT_NE(plain.find(host), std::string::npos) << plain;
    // Only the Host header may differ, so it is swapped before comparing the heads byte for byte.
    plain.replace(plain.find(host), host.size(), "Host: localhost:" + port);
    EXPECT_EQ(plain, requests[1]);
    // "/a/../b" reaches the server as "/b", "%20" stays encoded and the fragment is dropped.
    EXPECT_TRUE(plain.starts_with("GET /b?x=%20y HTTP/1.0\n")) << plain;
}

} // namespace
} // namespace ospreon::web
