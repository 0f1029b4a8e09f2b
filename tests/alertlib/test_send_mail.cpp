// SendNotify with "SMTP://server[:port];sender": real mail to a sink on 127.0.0.1,
// headers and envelope as given, line breaks refused before anything is sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "alertlib/alertlib.h"
#include "alertlib/smtp_sender.h"
#include "platform/os/host.h"
#include "tests/support/scoped_env.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/temp_home.h"

namespace {

using ospreon::test::ScopedEnv;
using ospreon::test::SmtpMail;
using ospreon::test::SmtpSink;
using ospreon::test::TempHome;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr char kSender[] = "alerts@ospreon.test";

// The mail's headers, folded lines joined, each as "Name: value".
std::vector<std::string> Headers(const std::string& data)
{
    std::vector<std::string> headers;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = data.find("\r\n", pos);
        if (end == std::string::npos || end == pos)
            return headers;
        std::string line = data.substr(pos, end - pos);
        if ((line[0] == ' ' || line[0] == '\t') && !headers.empty())
            headers.back() += line;
        else
            headers.push_back(line);
        pos = end + 2;
    }
}

std::string Body(const std::string& data)
{
    const std::size_t blank = data.find("\r\n\r\n");
    return blank == std::string::npos ? std::string() : data.substr(blank + 4);
}

std::optional<std::string> Header(const std::string& data, const std::string& name)
{
    for (const std::string& header : Headers(data)) {
        if (header.starts_with(name + ": "))
            return header.substr(name.size() + 2);
    }
    return std::nullopt;
}

std::string DecodeBase64(const std::string& text)
{
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos)
            continue;
        bits = bits << 6 | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return out;
}

// True when `bytes` begins and ends on UTF-8 character boundaries.
bool IsWholeUtf8(const std::string& bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0x80 && lead < 0xC0)
            return false;
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + length > bytes.size())
            return false;
        i += length;
    }
    return true;
}

// A header value as a mail reader shows it: "=?UTF-8?B?...?=" words decoded, the
// blanks between two such words dropped.
std::string DecodeHeader(const std::string& value)
{
    std::string decoded;
    std::string pendingBlanks;
    std::size_t pos = 0;
    bool afterWord = false;
    while (pos < value.size()) {
        if (value.compare(pos, 10, "=?UTF-8?B?") == 0) {
            const std::size_t end = value.find("?=", pos + 10);
            if (end == std::string::npos)
                break;
            if (!afterWord)
                decoded += pendingBlanks;
            pendingBlanks.clear();
            decoded += DecodeBase64(value.substr(pos + 10, end - pos - 10));
            pos = end + 2;
            afterWord = true;
        } else if (value[pos] == ' ' || value[pos] == '\t') {
            pendingBlanks += value[pos++];
        } else {
            decoded += pendingBlanks;
            pendingBlanks.clear();
            decoded += value[pos++];
            afterWord = false;
        }
    }
    return decoded + pendingBlanks;
}

class SendMailTest : public ::testing::Test
{
protected:
    std::string Mode(const char* prefix = "SMTP://") const
    {
        return prefix + std::string("127.0.0.1:") + std::to_string(m_sink.port()) + ";" + kSender;
    }

    // Sends and expects exactly one mail at the sink.
    SmtpMail SendOne(const std::string& recipients, const std::string& subject)
    {
        EXPECT_EQ(SendNotify(Mode().c_str(), recipients.c_str(), subject.c_str()), 1)
            << LastAlertError();
        EXPECT_STREQ(LastAlertError(), "");
        const std::vector<SmtpMail> mails = m_sink.mails();
        EXPECT_EQ(mails.size(), 1u);
        return mails.empty() ? SmtpMail{} : mails.front();
    }

    TempHome m_home;
    ScopedEnv m_now{"OSPREON_TEST_NOW", "2023-12-09T10:11:12"};
    ScopedEnv m_zone{"TZ", "UTC"};
    SmtpSink m_sink;
};

TEST_F(SendMailTest, MailCarriesEnvelopeHeadersAndBody)
{
    const SmtpMail mail = SendOne("a@x.test; b@x.test", "Disk full on /var (95%)");

    EXPECT_EQ(mail.from, kSender);
    EXPECT_THAT(mail.recipients, ElementsAre("a@x.test", "b@x.test"));
    EXPECT_THAT(Headers(mail.data),
                ElementsAre("From: alerts@ospreon.test", "To: a@x.test, b@x.test",
                            "Subject: Disk full on /var (95%)",
                            "Date: Sat, 09 Dec 2023 10:11:12 +0000", "MIME-Version: 1.0",
                            "Content-Type: text/plain; charset=UTF-8",
                            "Content-Transfer-Encoding: 8bit"));
    const std::string body = Body(mail.data);
    EXPECT_THAT(body, HasSubstr(ospreon::os::LocalHostName()));
    EXPECT_THAT(body, HasSubstr("2023-12-09 10:11:12"));
}

TEST_F(SendMailTest, NamedAddressesKeepTheirNamesInHeadersOnly)
{
    const std::string mode = "SMTP://127.0.0.1:" + std::to_string(m_sink.port()) +
                             ";Ospreon Alerts <alerts@ospreon.test>";
    ASSERT_EQ(SendNotify(mode.c_str(), "Bob <b@x.test>, c@x.test", "named"), 1) << LastAlertError();
    const std::vector<SmtpMail> mails = m_sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, "alerts@ospreon.test");
    EXPECT_THAT(mails[0].recipients, ElementsAre("b@x.test", "c@x.test"));
    EXPECT_EQ(Header(mails[0].data, "From"), "Ospreon Alerts <alerts@ospreon.test>");
    EXPECT_EQ(Header(mails[0].data, "To"), "Bob <b@x.test>, c@x.test");
}

TEST_F(SendMailTest, RecipientListsAreSplitAndTrimmed)
{
    struct Case
    {
        const char* recipients;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a@x.test", {"a@x.test"}},
        {"a@x.test,b@x.test", {"a@x.test", "b@x.test"}},
        {" a@x.test ,, b@x.test;;\tc@x.test ; ", {"a@x.test", "b@x.test", "c@x.test"}},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipients);
        ASSERT_EQ(SendNotify(Mode().c_str(), c.recipients, "subject"), 1) << LastAlertError();
        const std::vector<SmtpMail> mails = m_sink.mails();
        ASSERT_EQ(mails.size(), ++sent);
        EXPECT_THAT(mails.back().recipients, ElementsAreArray(c.expected));
    }
}

TEST_F(SendMailTest, NonAsciiSubjectIsEncodedAndDecodesBack)
{
    // Long enough for several encoded words, with multi-byte characters at the
    // places a careless split would cut.
    const std::string subject = "Größe überschritten — Speicher zu 95 % belegt ☃ auf "
                                "Rechner: Ärger, Übel, Öde ✓ ende";
    const SmtpMail mail = SendOne("a@x.test", subject);

    const std::optional<std::string> header = Header(mail.data, "Subject");
    ASSERT_TRUE(header);
    EXPECT_THAT(*header, StartsWith("=?UTF-8?B?"));
    EXPECT_EQ(DecodeHeader(*header), subject);
    // Each encoded word holds whole characters, and every raw header line is 7-bit
    // and short.
    for (std::size_t pos = header->find("=?UTF-8?B?"); pos != std::string::npos;
         pos = header->find("=?UTF-8?B?", pos + 1)) {
        const std::size_t end = header->find("?=", pos + 10);
        ASSERT_NE(end, std::string::npos);
        const std::string word = DecodeBase64(header->substr(pos + 10, end - pos - 10));
        EXPECT_TRUE(IsWholeUtf8(word)) << word;
    }
    const std::string headers = mail.data.substr(0, mail.data.find("\r\n\r\n"));
    for (char c : headers)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    std::size_t lineStart = 0;
    for (std::size_t end; (end = headers.find("\r\n", lineStart)) != std::string::npos;
         lineStart = end + 2)
        EXPECT_LE(end - lineStart, 78u) << headers.substr(lineStart, end - lineStart);
}

TEST_F(SendMailTest, SchemeIsCaseInsensitive)
{
    EXPECT_EQ(SendNotify(Mode("smtp://").c_str(), "a@x.test", "lower"), 1) << LastAlertError();
    EXPECT_EQ(SendNotify(Mode("Smtp://").c_str(), "a@x.test", "mixed"), 1) << LastAlertError();
    EXPECT_EQ(m_sink.mails().size(), 2u);
}

TEST_F(SendMailTest, LineBreaksAreRefusedAndNothingIsSent)
{
    const std::string port = std::to_string(m_sink.port());
    struct Case
    {
        std::string mode;
        const char* recipients;
        const char* subject;
        const char* reason;
    };
    const Case cases[] = {
        {Mode(), "a@x.test", "Hi\r\nBcc: evil@x.test", "refused: line break in subject"},
        {Mode(), "a@x.test", "Hi\nthere", "refused: line break in subject"},
        {Mode(), "a@x.test\r\nBcc: evil@x.test", "Hi", "refused: line break in recipient"},
        {Mode(), "a@x.test;\nevil@x.test", "Hi", "refused: line break in recipient"},
        {"SMTP://127.0.0.1:" + port + ";alerts@ospreon.test\r\nBcc: evil@x.test", "a@x.test", "Hi",
         "refused: line break in sender"},
        {"SMTP://127.0.0.1:" + port + "\r\n;alerts@ospreon.test", "a@x.test", "Hi",
         "refused: line break in server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(SendNotify(c.mode.c_str(), c.recipients, c.subject), 0);
        EXPECT_STREQ(LastAlertError(), c.reason);
    }
    EXPECT_EQ(m_sink.connections(), 0);
}

TEST_F(SendMailTest, IncompleteModeOrNoRecipientFailsWithoutConnecting)
{
    const std::string port = std::to_string(m_sink.port());
    struct Case
    {
        std::string mode;
        const char* recipients;
        const char* reason;
    };
    const Case cases[] = {
        {Mode(), "", "no recipient given"},
        {Mode(), nullptr, "no recipient given"},
        {Mode(), " ; , ", "no recipient given"},
        {"SMTP://;alerts@ospreon.test", "a@x.test", "no mail server given"},
        {"SMTP://:" + port + ";alerts@ospreon.test", "a@x.test", "no mail server given"},
        {"SMTP://127.0.0.1:" + port, "a@x.test", "no sender given"},
        {"SMTP://127.0.0.1:" + port + "; ", "a@x.test", "no sender given"},
        {"SMTP://127.0.0.1:99999;alerts@ospreon.test", "a@x.test", "invalid port"},
        {"SMTP://127.0.0.1:;alerts@ospreon.test", "a@x.test", "invalid port"},
        {"SMTP://evil@127.0.0.1;alerts@ospreon.test", "a@x.test", "invalid mail server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(SendNotify(c.mode.c_str(), c.recipients, "subject"), 0);
        EXPECT_THAT(LastAlertError(), HasSubstr(c.reason));
    }
    EXPECT_EQ(m_sink.connections(), 0);
}

TEST_F(SendMailTest, ServerNotListeningFailsWithCurlsReason)
{
    const std::string mode =
        "SMTP://127.0.0.1:" + std::to_string(ospreon::test::UnusedLoopbackPort()) + ";" + kSender;
    EXPECT_EQ(SendNotify(mode.c_str(), "a@x.test", "subject"), 0);
    EXPECT_THAT(LastAlertError(), HasSubstr("Couldn't connect to server"));
}

TEST(SmtpTargetTest, ServerPortAndSenderAreRead)
{
    struct Case
    {
        const char* target;
        const char* server;
        int port;
        const char* sender;
    };
    const Case cases[] = {
        {"mail.example.test;a@b.test", "mail.example.test", 25, "a@b.test"},
        {" mail.example.test:2525 ; a@b.test ", "mail.example.test", 2525, "a@b.test"},
        {"192.0.2.7:587;Alerts <a@b.test>", "192.0.2.7", 587, "Alerts <a@b.test>"},
        {"[2001:db8::1];a@b.test", "[2001:db8::1]", 25, "a@b.test"},
        {"[2001:db8::1]:26;a@b.test", "[2001:db8::1]", 26, "a@b.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto parsed = ospreon::alert::ParseSmtpTarget(c.target);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed->server, c.server);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->sender, c.sender);
    }
}

} // namespace
