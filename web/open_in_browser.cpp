#include "web/open_in_browser.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/os/launcher.h"
#include "platform/registry/registry.h"

namespace ospreon::web {

namespace {

// The room the registry reads are given, the terminating zero included.
constexpr std::size_t kValueRoom = 260;
constexpr std::size_t kMaxHelpFolder = 1000;

// The default value of HKEY_CLASSES_ROOT\<subKey> as text that fits kValueRoom.
Result<std::string> ReadDefaultValue(const std::string& subKey)
{
    const auto failure = [&](LSTATUS status, const std::string& why) {
        return Error::Win32(status, "cannot read the default value of HKEY_CLASSES_ROOT\\" +
                                        subKey + ": " + why);
    };
    registry::Key key;
    std::string value;
    LSTATUS status = RegOpenKeyEx(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, key.put());
    if (status == ERROR_SUCCESS)
        status = registry::GetString(key.get(), nullptr, value);
    if (status != ERROR_SUCCESS)
        return failure(status, RegLastErrorText());
    if (value.size() >= kValueRoom)
        return failure(ERROR_MORE_DATA, std::to_string(value.size()) + " characters, more than " +
                                            std::to_string(kValueRoom - 1));
    return value;
}

// `text` in double quotes, escaped for SplitCommandLine: a double quote, and a run
// of backslashes before one or before the closing quote, would otherwise end the
// quoted part or lose characters.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
        } else {
            if (c == '"')
                quoted.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        quoted += c;
    }
    quoted.append(backslashes, '\\');
    return quoted + '"';
}

// A failed start in the numbers a Windows program launcher gives.
int LauncherCode(int error)
{
    switch (error) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
        return 5;
    case ENOMEM:
    case EAGAIN:
        return 8;
    case ENOEXEC:
        return 11;
    default:
        return 0;
    }
}

} // namespace

std::string BrowserCommandLine(const std::string& command, const std::string& address)
{
    std::size_t cut = command.find("\"%1\"");
    if (cut == std::string::npos)
        cut = command.find("%1");
    if (cut == std::string::npos) {
        const std::size_t lastSlash = command.rfind('/');
        if (lastSlash != std::string::npos)
            cut = command.find(' ', lastSlash);
    }
    return command.substr(0, cut) + ' ' + Quoted(address);
}

Result<void> LaunchBrowser(const std::string& address)
{
    Result<std::string> fileClass = ReadDefaultValue(".htm");
    if (!fileClass)
        return fileClass.error();
    Result<std::string> command = ReadDefaultValue(*fileClass + "\\shell\\open\\command");
    if (!command)
        return command.error();
    // The child is left to run; dropping it hands it to the background reaper.
    Result<os::ChildProcess> child =
        os::Spawn(os::SplitCommandLine(BrowserCommandLine(*command, address)));
    if (!child)
        return child.error();
    return {};
}

int OpenInBrowser(const std::string& address)
{
    const Result<void> launched = LaunchBrowser(address);
    if (launched)
        return kBrowserStarted;
    const Error& error = launched.error();
    return error.kind == ErrorKind::Win32 ? kNoBrowserAssociation : LauncherCode(error.code);
}

std::string HelpFilePath()
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !program.has_parent_path())
        return {};
    return (program.parent_path().parent_path() / "share" / "ospreon" / "ospreon.hlp").string();
}

std::optional<std::string> HelpPageAddress(const std::string& helpFilePath)
{
    const std::size_t lastSlash = helpFilePath.rfind('/');
    if (lastSlash == std::string::npos || lastSlash > kMaxHelpFolder)
        return std::nullopt;
    return "file://" + helpFilePath.substr(0, lastSlash) + "/help.htm";
}

void ShowHelpPage(const std::string& helpFilePath)
{
    if (const std::optional<std::string> address = HelpPageAddress(helpFilePath))
        (void)OpenInBrowser(*address);
}

} // namespace ospreon::web
