/*
 * Keeps monitor states across a stop in one file of fixed length, reserved by Open so that a later
 * Save needs no new disk blocks. Save writes one tab-separated line per state from offset 0, ends
 * the text with a zero byte and syncs before returning. Load reads back up to that zero and parses
 * each line into a name and a MonitorState. Escaped and Unescaped keep a name or reason that holds
 * tabs or line ends from splitting a line or shifting its fields.
 */
#include "service/daemon/pending_states.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace ospreon::daemon {

namespace {

constexpr char kFileName[] = "wardenhost.pending";

// Builds an error that carries the errno and reads like "cannot open <path>: <system message>".
Error Failed(const std::filesystem::path& path, const char* what, int error)
{
    return Error::Errno(error, std::string("cannot ") + what + " " + path.string() + ": " +
                                   std::strerror(error));
}

// One line a state: the numbers, then the name and the reason, each with its
// backslashes, tabs and line ends escaped.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape, so it is kept as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // Only t and n are codes; any other escaped character is taken as itself, so "\\\\" gives
        // one backslash back.
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

} // namespace

Result<PendingStates> PendingStates::Open(const std::filesystem::path& runFolder)
{
    const std::filesystem::path path = runFolder / kFileName;
    os::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd)
        return Failed(path, "open", errno);
    // Its blocks are allocated now (zeros: nothing pending), so writing into them
    // later needs no free space.
    if (const int error = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(kRoom)); error != 0)
        return Failed(path, "reserve room in", error);
    return PendingStates(path, std::move(fd));
}

Result<NamedStates> PendingStates::Load() const
{
    // At most kRoom bytes are read, the whole reserved room.
    std::string text(kRoom, '\0');
    const ssize_t got = ::pread(m_fd.get(), text.data(), text.size(), 0);
    if (got < 0)
        return Failed(m_path, "read", errno);
    text.resize(static_cast<std::size_t>(got));
    // When no zero is found, find gives npos and min keeps the whole text.
    text.resize(std::min(text.size(), text.find('\0'))); // what follows the text is room
    NamedStates states;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        // For example, "3\t1\t0\t0\t5000\tweb\tdown" splits into seven fields, the last taken
        // after the final tab.
        for (std::size_t tab = line.find('\t'); tab != std::string::npos;
             from = tab + 1, tab = line.find('\t', from))
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        if (fields.size() != 7)
            continue; // cut short by a crash: the store's state stands
        store::MonitorState state;
        state.failures = std::strtoll(fields[0].c_str(), nullptr, 10);
        state.alarm = fields[1] == "1";
        state.recoveryDue = fields[2] == "1";
        state.notifyDue = fields[3] == "1";
        state.lastCheckMs = std::strtoll(fields[4].c_str(), nullptr, 10);
        state.reason = Unescaped(fields[6]);
        states.emplace_back(Unescaped(fields[5]), std::move(state));
    }
    return states;
}

Result<void> PendingStates::Save(const NamedStates& states)
{
    std::string text;
    for (const auto& [name, state] : states) {
        std::string line = std::to_string(state.failures) + '\t' + (state.alarm ? "1" : "0") +
                           '\t' + (state.recoveryDue ? "1" : "0") + '\t' +
                           (state.notifyDue ? "1" : "0") + '\t' +
                           std::to_string(state.lastCheckMs) + '\t' + Escaped(name) + '\t' +
                           Escaped(state.reason) + '\n';
        // The extra byte keeps room for the closing zero. States are dropped from the first one
        // that does not fit, so those earlier in the list are kept.
        if (text.size() + line.size() + 1 > kRoom)
            break;
        text += line;
    }
    // Written into the room, never past it; a zero ends the text.
    text += '\0';
    // The file is not truncated: the bytes past the zero are left over from older saves, and Load
    // ignores them.
    if (::pwrite(m_fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        return Failed(m_path, "write", errno);
    // The states are on the disk before Save reports success, so a crash right after it does not
    // lose them.
    if (::fdatasync(m_fd.get()) != 0)
        return Failed(m_path, "sync", errno);
    return {};
}

} // namespace ospreon::daemon
