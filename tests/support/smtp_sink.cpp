/*
 * Runs a small SMTP dialogue on each connection handed to Serve by the loopback server and stores
 * every mail whose DATA ends with a lone dot. The mail being built lives only in Serve's locals,
 * so connections never share it; only the finished list m_mails is shared, guarded by m_mutex.
 * m_changed is notified after each push, which lets WaitForMails wake as soon as its count is
 * reached.
 */
#include "tests/support/smtp_sink.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <thread>
#include <utility>

namespace ospreon::test {

namespace {

// Every ReadLine waits at most this long, and a read that yields nothing ends the session, silent
// mode included.
constexpr std::chrono::seconds kReadTimeout{5};

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The address of "MAIL FROM:<a@b> SIZE=..." or "RCPT TO:<a@b>".
std::string PathArgument(const std::string& line)
{
    // Example: "MAIL FROM:<a@b> SIZE=10" gives "<a@b> SIZE=10" after the colon, then "a@b".
    // Without both brackets in order, everything after the colon is returned, spaces included.
    // With no colon the result is empty.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    std::string path = line.substr(colon + 1);
    const std::size_t open = path.find('<');
    const std::size_t close = path.find('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return path.substr(open + 1, close - open - 1);
    return path;
}

} // namespace

// Members initialise in declaration order, so m_options and m_tls are ready before m_server starts
// calling Serve.
SmtpSink::SmtpSink(SmtpSinkOptions options)
    : m_options(std::move(options)),
      m_tls(m_options.startTls ? std::make_unique<TlsServerContext>() : nullptr),
      m_server([this](LineConnection& connection) { Serve(connection); }, m_options.port)
{}

std::vector<SmtpMail> SmtpSink::mails() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mails;
}

bool SmtpSink::WaitForMails(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate returns true at once if `count` is already reached and guards against spurious
    // wakeups; false means the timeout passed with fewer mails.
    return m_changed.wait_for(lock, timeout, [&] { return m_mails.size() >= count; });
}

void SmtpSink::Serve(LineConnection& connection)
{
    if (m_options.silent) {
        while (connection.ReadLine(kReadTimeout)) {
        }
        return;
    }
    std::this_thread::sleep_for(m_options.greetAfter);
    if (!connection.Send("220 sink.test ESMTP test sink\r\n"))
        return;
    SmtpMail mail;
    for (;;) {
        std::optional<std::string> line = connection.ReadLine(kReadTimeout);
        if (!line)
            return;
        // The first four characters, upper-cased, pick the command, so "ehlo x" works too. A line
        // shorter than four characters matches nothing and gets 502.
        const std::string verb = Upper(line->substr(0, 4));
        std::string reply = "250 OK\r\n";
        if (verb == "EHLO" || verb == "HELO") {
            mail = SmtpMail{};
            // Skips the verb and one space, so a bare "EHLO" records an empty helo.
            mail.helo = line->size() > 5 ? line->substr(5) : std::string();
            mail.secured = connection.secured();
            // STARTTLS is advertised only in answer to EHLO, and only before the connection is
            // secured.
            reply = m_tls && !connection.secured() && verb == "EHLO"
                        ? "250-sink.test\r\n250 STARTTLS\r\n"
                        : "250 sink.test\r\n";
        } else if (Upper(*line) == "STARTTLS" && m_tls && !connection.secured()) {
            if (!connection.Send("220 Ready to start TLS\r\n") ||
                !connection.StartTls(m_tls->get()))
                return;
            // The handshake discards the envelope, and `continue` sends no second reply, since 220
            // was already sent; the client must greet again.
            mail = SmtpMail{};
            continue;
        } else if (verb == "MAIL") {
            mail.from = PathArgument(*line);
        } else if (verb == "RCPT") {
            const std::string recipient = PathArgument(*line);
            const auto& refused = m_options.refusedRecipients;
            if (std::find(refused.begin(), refused.end(), recipient) != refused.end())
                reply =
                    "550 5.1.1 <" + recipient + ">: Recipient address rejected: no such user\r\n";
            else
                mail.recipients.push_back(recipient);
        } else if (verb == "DATA") {
            if (!connection.Send("354 End data with <CR><LF>.<CR><LF>\r\n"))
                return;
            for (;;) {
                std::optional<std::string> dataLine = connection.ReadLine(kReadTimeout);
                if (!dataLine)
                    return;
                if (*dataLine == ".")
                    break;
                // Undoes dot-stuffing: a received "..x" is stored as ".x".
                if (dataLine->starts_with("."))
                    dataLine->erase(0, 1);
                mail.data += *dataLine + "\r\n";
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_mails.push_back(mail);
            }
            m_changed.notify_all();
            // The helo and TLS state carry over, so a second mail on the same session is recorded
            // with them.
            const std::string helo = mail.helo;
            mail = SmtpMail{};
            mail.helo = helo;
            mail.secured = connection.secured();
            reply = "250 OK: queued\r\n";
        } else if (verb == "RSET") {
            const std::string helo = mail.helo;
            mail = SmtpMail{};
            mail.helo = helo;
        } else if (verb == "QUIT") {
            // The send result is not checked because the session ends either way.
            connection.Send("221 Bye\r\n");
            return;
        } else if (verb != "NOOP") {
            reply = "502 Command not implemented\r\n";
        }
        if (!connection.Send(reply))
            return;
    }
}

} // namespace ospreon::test
