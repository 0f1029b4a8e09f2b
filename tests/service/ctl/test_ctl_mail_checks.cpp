// wardenctl test on the bundled mail server checks, against an SMTP sink and a POP3
// server on 127.0.0.1, with and without STARTTLS/STLS: what reaches the servers,
// the result, and the one log line a failed check writes.

#include <algorithm>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/service/ctl/ctl_fixture.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/pop3_server.h"
#include "tests/support/silent_resolver.h"
#include "tests/support/smtp_sink.h"

namespace ospreon::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using CtlMailChecks = ServiceHomeTest;

constexpr char kRelay[] = "Relaywarden of office";
constexpr char kMailbox[] = "Mailboxwarden of inbox";
constexpr char kPassword[] = "s3cret-Pa55";
constexpr char kMessage[] = "From: a@example.test\r\nSubject: hello\r\n\r\nbody\r\n";

// Log lines end in "\r\n"; the messages themselves in "\n".
int LineCount(const std::string& log)
{
    int count = 0;
    // The search resumes two bytes past each match, so a "\r\n" is never counted twice and an
    // empty log gives 0.
    for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
        ++count;
    return count;
}

std::string Loopback(std::uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// A check's whole log; empty when it wrote nothing.
class MailCheck : public CtlMailChecks
{
protected:
    // Every check in these tests logs to this one file in the home; the failure tests delete it
    // after each case, so each case reads only its own line.
    std::filesystem::path Log() const { return home() / "log" / "mail.log"; }

    // The monitor must be added before any set, since setting a value of a missing monitor fails;
    // the 3 s time-out keeps the failing cases short.
    void AddRelay(const std::string& server, const std::string& to = "postmaster@example.test")
    {
        MustRun({"add", "Relaywarden", "office"});
        MustRun({"set", kRelay, "Monitor_LogFile", Log().string()});
        MustRun({"set", kRelay, "Monitor_Parameter", server});
        MustRun({"set", kRelay, "MonitorExt_From", "warden@example.test"});
        MustRun({"set", kRelay, "MonitorExt_To", to});
        MustRun({"set", kRelay, "Monitor_Timeout (s)", "3"});
    }

    // The account name is fixed to the one the Pop3Server instances in this file are built with;
    // only the password sent to the server varies, and the time-out is 3 s as for the relay.
    void AddMailbox(const std::string& server, const std::string& password = kPassword)
    {
        MustRun({"add", "Mailboxwarden", "inbox"});
        MustRun({"set", kMailbox, "Monitor_LogFile", Log().string()});
        MustRun({"set", kMailbox, "Monitor_Parameter", server});
        MustRun({"set", kMailbox, "MonitorExt_PopAccount", "alice"});
        MustRun({"set", kMailbox, "MonitorExt_PopPass", password});
        MustRun({"set", kMailbox, "Monitor_Timeout (s)", "3"});
    }
};

TEST_F(MailCheck, RelaywardenDeliversTheTestMail)
{
    // Both rounds share the fixture's home and the same monitor name, so each round removes the
    // monitor at its end; otherwise the next add is refused as a duplicate.
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "STARTTLS" : "plain");
        SmtpSink sink(SmtpSinkOptions{.startTls = tls});
        AddRelay(Loopback(sink.port()));
        // Each step gives the arguments, the expected exit status, the exact stdout and the exact
        // stderr.
        RunSteps({{{"test", kRelay}, 0, "Ok\n", ""},
                  {{"get", kRelay, "Monitor_Result"}, 0, "Ok\n", ""}});
        // Waits up to 5 s for the sink to record the mail instead of reading its list at once.
        ASSERT_TRUE(sink.WaitForMails(1, std::chrono::seconds(5)));
        const SmtpMail mail = sink.mails().at(0);
        EXPECT_EQ(mail.from, "warden@example.test");
        EXPECT_EQ(mail.recipients, std::vector<std::string>{"postmaster@example.test"});
        // The subject names the monitor and the host, without the port.
        EXPECT_THAT(mail.data,
                    HasSubstr("Subject: Ospreon test mail of Relaywarden of office through "
                              "127.0.0.1\r\n"));
        EXPECT_EQ(mail.secured, tls);
        EXPECT_EQ(ReadFile(Log()), "") << "a passing check writes no line";
        MustRun({"remove", kRelay});
    }
}

TEST_F(MailCheck, RelaywardenFailuresSayWhy)
{
    struct Case
    {
        const char* name;
        SmtpSinkOptions options;
        bool listening;
        std::vector<std::string> reasons;
    };
    // Each listed reason must appear in the single log line; the silent server's line carries two
    // parts, the transport's time-out and the step at which nothing arrived.
    const std::vector<Case> cases = {
        {"refused recipient",
         {.refusedRecipients = {"postmaster@example.test"}},
         true,
         {"expected 250 to RCPT, the server said: 550 5.1.1 <postmaster@example.test>: "
          "Recipient address rejected: no such user"}},
        {"silent server",
         {.silent = true},
         true,
         {"Timeout was reached", "expected 220 as greeting, the server said nothing"}},
        {"closed port", {}, false, {"Couldn't connect to server"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpSink sink(c.options);
        // For the closed-port case the sink still exists but the monitor points at a port nothing
        // listens on.
        AddRelay(Loopback(c.listening ? sink.port() : UnusedLoopbackPort()));
        const CtlRun run = RunCtl({"test", kRelay});
        EXPECT_EQ(run.status, 1) << Describe({"test", kRelay}, run);
        // A failed check prints "Error", a reason line, and the path of the log it wrote, in that
        // order.
        EXPECT_THAT(run.out, AllOf(StartsWith("Error\nreason: "),
                                   EndsWith("\nlog: " + Log().string() + "\n")));
        const std::string log = ReadFile(Log());
        EXPECT_THAT(log, HasSubstr("Relaywarden test mail from warden@example.test to "
                                   "postmaster@example.test failed: "));
        for (const std::string& reason : c.reasons)
            EXPECT_THAT(log, HasSubstr(reason));
        // Exactly one line per failed check, even when the reason joins several parts.
        EXPECT_EQ(LineCount(log), 1) << log;
        EXPECT_TRUE(sink.mails().empty());
        std::filesystem::remove(Log());
        MustRun({"remove", kRelay});
    }
}

// Two messages are stored, so the newest is number 2; "TOP 2 0" asks for its headers with no body
// lines.
TEST_F(MailCheck, MailboxwardenLogsInAndReadsTheNewestHeaders)
{
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "STLS" : "plain");
        Pop3Server server(Pop3Options{"alice", kPassword, {kMessage, kMessage}, tls});
        AddMailbox(Loopback(server.port()));
        RunSteps({{{"test", kMailbox}, 0, "Ok\n", ""}});
        const std::vector<std::string> commands = server.commands();
        EXPECT_THAT(commands, testing::Contains("STAT"));
        EXPECT_THAT(commands, testing::Contains("TOP 2 0"));
        // Neither DELE nor RETR may be sent, so the check leaves the mailbox as it was and
        // downloads no whole message.
        for (const std::string& command : commands) {
            EXPECT_THAT(command, Not(HasSubstr("DELE")));
            EXPECT_THAT(command, Not(HasSubstr("RETR")));
        }
        EXPECT_EQ(server.securedLogin(), tls);
        EXPECT_EQ(ReadFile(Log()), "");
        MustRun({"remove", kMailbox});
    }
}

TEST_F(MailCheck, MailboxwardenFailuresSayWhyAndNeverThePassword)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> messages;
        const char* password;
        bool listening;
        const char* reason;
    };
    const Case cases[] = {
        {"wrong password",
         {kMessage},
         "wrong-Pa55",
         true,
         "expected +OK to PASS, the server said: -ERR [AUTH] invalid user name or password"},
        {"empty mailbox",
         {},
         kPassword,
         true,
         "retrieval could not be verified because the mailbox holds no message"},
        {"closed port", {kMessage}, kPassword, false, "Couldn't connect to server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server always expects the right password; the case's password is only what the
        // monitor is told to send.
        Pop3Server server(Pop3Options{"alice", kPassword, c.messages, false});
        AddMailbox(Loopback(c.listening ? server.port() : UnusedLoopbackPort()), c.password);
        const CtlRun run = RunCtl({"test", kMailbox});
        EXPECT_EQ(run.status, 1) << Describe({"test", kMailbox}, run);
        EXPECT_THAT(run.out, AllOf(StartsWith("Error\nreason: "),
                                   EndsWith("\nlog: " + Log().string() + "\n")));
        // The password must show neither on stdout nor in the log.
        EXPECT_THAT(run.out, Not(HasSubstr(c.password)));
        const std::string log = ReadFile(Log());
        EXPECT_THAT(log, HasSubstr("Mailboxwarden check of alice at 127.0.0.1:"));
        EXPECT_THAT(log, HasSubstr(c.reason));
        EXPECT_THAT(log, Not(HasSubstr(c.password)));
        // Both passwords share this suffix, so this also catches a partial echo of either one.
        EXPECT_THAT(log, Not(HasSubstr("Pa55")));
        EXPECT_EQ(LineCount(log), 1) << log;
        std::filesystem::remove(Log());
        MustRun({"remove", kMailbox});
    }
}

// A relay that greets after 7 s, and a mailbox whose login answers after 7 s: the
// monitor's whole time-out is theirs, and a failure says at which step it ran out.
TEST_F(MailCheck, SlowGreetingsAndLoginsHaveTheWholeTimeOut)
{
    // The 7 s delay is longer than the later 5 s time-out but shorter than the first 20 s one.
    SmtpSink relay({.greetAfter = std::chrono::seconds(7)});
    Pop3Server mailbox(Pop3Options{"alice", kPassword, {kMessage}, false, std::chrono::seconds(7)});
    AddRelay(Loopback(relay.port()));
    AddMailbox(Loopback(mailbox.port()));
    struct Case
    {
        const char* name;
        const char* step;
    };
    // Both expected step time-outs are nine tenths of the set 5 s, i.e. 4.5 s; the resolver test
    // below expects 1.8 s for a 2 s setting.
    const Case cases[] = {{kRelay, "timed out while waiting for the greeting (time-out 4.5 s)"},
                          {kMailbox, "timed out while logging in (time-out 4.5 s)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With 20 s the slow step completes and the check passes; with 5 s the step's 4.5 s runs
        // out before the 7 s answer, and the check fails.
        MustRun({"set", c.name, "Monitor_Timeout (s)", "20"});
        RunSteps({{{"test", c.name}, 0, "Ok\n", ""}});
        MustRun({"set", c.name, "Monitor_Timeout (s)", "5"});
        const CtlRun run = RunCtl({"test", c.name});
        EXPECT_EQ(run.status, 1) << Describe({"test", c.name}, run);
        EXPECT_THAT(run.out, HasSubstr(c.step)) << run.out;
    }
    // Only the 20 s relay run delivered; the 5 s run gave up before the greeting.
    EXPECT_EQ(relay.mails().size(), 1u);
}

// A name server that never answers: the check still ends at its time-out, and
// says it was resolving.
TEST_F(MailCheck, AResolverThatNeverAnswersEndsTheCheckAtItsTimeOut)
{
    AddRelay("unanswered.example.test");
    MustRun({"set", kRelay, "Monitor_Timeout (s)", "2"});
    // Runs the built wardenctl binary with a name server that never answers; when that cannot be
    // arranged here, the test is skipped instead of failed.
    Result<ResolverRun> run = RunWithSilentResolver(
        {(BuildDir() / "bin" / "wardenctl").string(), "test", kRelay}, home());
    if (!run)
        GTEST_SKIP() << run.error().message;
    EXPECT_EQ(run->status, 1) << run->output;
    EXPECT_THAT(run->output, HasSubstr("timed out while resolving (time-out 1.8 s)"))
        << run->output;

    // The web check the same.
    MustRun({"add", "Pagewarden", "site"});
    MustRun({"set", "Pagewarden of site", "Monitor_Parameter", "http://unanswered.example.test/"});
    MustRun({"set", "Pagewarden of site", "Monitor_Timeout (s)", "2"});
    run = RunWithSilentResolver(
        {(BuildDir() / "bin" / "wardenctl").string(), "test", "Pagewarden of site"}, home());
    // The first run showed a silent resolver can be arranged, so a failure now fails the test
    // instead of skipping it.
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_EQ(run->status, 1) << run->output;
    // The web check's output puts a code before the same resolving reason.
    EXPECT_THAT(run->output, HasSubstr("code=0x1c; timed out while resolving")) << run->output;
}

} // namespace
} // namespace ospreon::test
