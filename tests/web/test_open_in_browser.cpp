// OpenInBrowser and the help page against a ".htm" association in a private
// registry whose command starts a script that records the arguments it was given.

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/temp_home.h"
#include "web/open_in_browser.h"

namespace ospreon::web {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The "?" and "&" would be special to a shell; the cases expect them to reach the script
// unchanged, inside one argument.
constexpr char kAddress[] = "http://127.0.0.1:8080/page?a=1&b=2";

// ASSERT failures return only from this helper and the calling test goes on, so a key that could
// not be written shows up again as a wrong OpenInBrowser answer.
void SetDefaultValue(const std::string& subKey, const std::string& value)
{
    registry::Key key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS)
        << RegLastErrorText();
    ASSERT_EQ(registry::SetString(key.get(), nullptr, value), ERROR_SUCCESS) << RegLastErrorText();
}

// Replaces every "{browser}" in `text` with `browser`.
std::string WithBrowser(std::string text, const std::string& browser)
{
    // 9 is the length of "{browser}"; each round searches from the start again, so every
    // occurrence is replaced.
    for (std::size_t at; (at = text.find("{browser}")) != std::string::npos;)
        text.replace(at, 9, browser);
    return text;
}

class OpenInBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A blank in the folder: the path must be quoted in a command line.
        fs::create_directories(m_browser.parent_path());
        // The script writes each argument on its own line into argv.tmp beside itself and then
        // renames it to argv, so argv appears only when complete and Recorded never reads a
        // partial list.
        std::ofstream(m_browser) << "#!/bin/sh\n"
                                    "out=\"${0%/*}/argv\"\n"
                                    "printf '%s\\n' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" "
                                    "\"$out\"\n";
        fs::permissions(m_browser, fs::perms::owner_all);
    }

    const std::string& browser() const { return m_browser.native(); }

    // Associates ".htm" with the class "htmlfile" and gives it `command`.
    void Associate(const std::string& command)
    {
        SetDefaultValue(".htm", "htmlfile");
        SetDefaultValue("htmlfile\\shell\\open\\command", WithBrowser(command, browser()));
    }

    // The arguments the script recorded, once it has run (waiting up to 10 s).
    std::optional<std::vector<std::string>> Recorded(std::chrono::milliseconds wait = 10s) const
    {
        const fs::path file = m_browser.parent_path() / "argv";
        // Polls every 10 ms; nullopt after the wait means the script never ran, which the failure
        // cases rely on.
        for (auto deadline = std::chrono::steady_clock::now() + wait; !fs::exists(file);
             std::this_thread::sleep_for(10ms)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
        }
        std::vector<std::string> lines;
        std::ifstream in(file);
        // One argument per line; none of the cases passes an argument that contains a newline.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    // Declared before m_browser, so it is constructed first: m_browser's initializer uses
    // m_home.path().
    test::TempHome m_home;
    fs::path m_browser = m_home.path() / "web browser" / "record";
};

struct CommandCase
{
    const char* name;
    const char* command; // "{browser}" stands for the recording script
    const char* address;
    std::vector<std::string> arguments;
};

void PrintTo(const CommandCase& form, std::ostream* out)
{
    *out << form.name;
}

class BrowserCommand : public OpenInBrowserTest, public ::testing::WithParamInterface<CommandCase>
{};

TEST_P(BrowserCommand, StartsTheProgramWithTheAddressWhereThePlaceholderWas)
{
    Associate(GetParam().command);

    EXPECT_EQ(OpenInBrowser(GetParam().address), kBrowserStarted);

    // "$@" leaves out the script's own path, so the expected list holds only the arguments after
    // the program.
    EXPECT_EQ(Recorded(), GetParam().arguments);
}

// QuotedPlaceholder: the command is cut at the quote before "%1", so "-after" is dropped and the
// address is the second argument. QuotedPathWithAnOption: the blank in "web browser" lies before
// the last "/", so the cut falls at the blank before "-nohome".
INSTANTIATE_TEST_SUITE_P(
    Forms, BrowserCommand,
    ::testing::Values(CommandCase{"QuotedPlaceholder",
                                  "\"{browser}\" -new-window \"%1\" -after",
                                  kAddress,
                                  {"-new-window", kAddress}},
                      CommandCase{"BarePlaceholder",
                                  "\"{browser}\" -remote %1,new-tab -after",
                                  kAddress,
                                  {"-remote", kAddress}},
                      CommandCase{
                          "QuotedPathWithAnOption", "\"{browser}\" -nohome", kAddress, {kAddress}},
                      CommandCase{"NoPlaceholder", "\"{browser}\"", kAddress, {kAddress}},
                      // Quotes and backslashes of the address reach the program unchanged and
                      // cannot split it into several arguments.
                      CommandCase{"AddressWithQuotes",
                                  "\"{browser}\" \"%1\"",
                                  "file:///x/a \"b\" -c\\\\",
                                  {"file:///x/a \"b\" -c\\\\"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each failure below is a Win32 error, which OpenInBrowser maps to kNoBrowserAssociation without
// starting anything.
TEST_F(OpenInBrowserTest, AFailedRegistryReadAnswersOneAndStartsNothing)
{
    const std::string command = WithBrowser("\"{browser}\" \"%1\"", browser());
    // No ".htm" key.
    SetDefaultValue("htmlfile\\shell\\open\\command", command);
    EXPECT_EQ(OpenInBrowser(kAddress), kNoBrowserAssociation);

    // A class without a command.
    SetDefaultValue(".htm", "otherfile");
    EXPECT_EQ(OpenInBrowser(kAddress), kNoBrowserAssociation);
    const Result<void> launched = LaunchBrowser(kAddress);
    ASSERT_FALSE(launched.ok());
    EXPECT_EQ(launched.error().kind, ErrorKind::Win32);
    EXPECT_NE(launched.error().message.find("otherfile\\shell\\open\\command"), std::string::npos)
        << launched.error().message;

    // A command line longer than the 259 characters read.
    SetDefaultValue(".htm", "htmlfile");
    // 260 characters meet value.size() >= kValueRoom and are refused; the blanks follow "%1", so
    // they would not change the arguments if the value were read.
    SetDefaultValue("htmlfile\\shell\\open\\command",
                    command + std::string(260 - command.size(), ' '));
    EXPECT_EQ(OpenInBrowser(kAddress), kNoBrowserAssociation);

    // A short wait suffices: none of the three failed calls started the script, so argv must still
    // be absent.
    EXPECT_EQ(Recorded(300ms), std::nullopt);

    // One character less is read.
    SetDefaultValue("htmlfile\\shell\\open\\command",
                    command + std::string(259 - command.size(), ' '));
    // At 259 characters the value fits, and the trailing blanks vanish with the cut at the quoted
    // "%1".
    EXPECT_EQ(OpenInBrowser(kAddress), kBrowserStarted);
    EXPECT_EQ(Recorded(), std::vector<std::string>{kAddress});
}

TEST_F(OpenInBrowserTest, AProgramThatDoesNotExistIsNotFoundAndNamed)
{
    Associate("\"/nonexistent/browser\" \"%1\"");

    // Spawn fails with ENOENT, which LauncherCode turns into 2, a launcher's "not found".
    EXPECT_EQ(OpenInBrowser(kAddress), 2);
    const Result<void> launched = LaunchBrowser(kAddress);
    ASSERT_FALSE(launched.ok());
    EXPECT_EQ(launched.error().kind, ErrorKind::Errno);
    EXPECT_EQ(launched.error().code, ENOENT);
    EXPECT_NE(launched.error().message.find("/nonexistent/browser"), std::string::npos)
        << launched.error().message;
}

TEST_F(OpenInBrowserTest, ShowHelpPageOpensHelpHtmBesideTheHelpFile)
{
    Associate("\"{browser}\" \"%1\"");

    // The help file itself need not exist; only its folder goes into the address.
    ShowHelpPage("/opt/ospreon/share/ospreon/ospreon.hlp");

    EXPECT_EQ(Recorded(), std::vector<std::string>{"file:///opt/ospreon/share/ospreon/help.htm"});
}

TEST(HelpPage, AddressIsTheHelpFilesFolderWithHelpHtm)
{
    // A folder of 1000 characters: the last "/" of longest + "/ospreon.hlp" sits at index 1000,
    // not above kMaxHelpFolder, while one more "a" puts it at 1001 and is refused.
    const std::string longest = "/" + std::string(999, 'a');
    EXPECT_EQ(HelpPageAddress("/a b/ospreon.hlp"), "file:///a b/help.htm");
    // The last "/" at index 0 gives an empty folder, hence the three slashes after "file:".
    EXPECT_EQ(HelpPageAddress("/ospreon.hlp"), "file:///help.htm");
    EXPECT_EQ(HelpPageAddress(longest + "/ospreon.hlp"), "file://" + longest + "/help.htm");
    EXPECT_EQ(HelpPageAddress(longest + "a/ospreon.hlp"), std::nullopt);
    EXPECT_EQ(HelpPageAddress("ospreon.hlp"), std::nullopt);
    EXPECT_EQ(HelpPageAddress(""), std::nullopt);
}

// HelpFilePath resolves /proc/self/exe, so the expected path is canonicalized as well before the
// two are compared.
TEST(HelpPage, HelpFileLiesInShareOspreonBesideTheProgramsFolder)
{
    // The test program runs from bin/ of the build tree.
    EXPECT_EQ(fs::path(HelpFilePath()),
              fs::weakly_canonical(test::BuildDir()) / "share" / "ospreon" / "ospreon.hlp");
}

} // namespace
} // namespace ospreon::web
