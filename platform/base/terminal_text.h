#pragma once
// Text from names, files and the command line made safe for a terminal: nothing in
// it can move the cursor, clear the screen or start a control sequence. C0
// controls and DEL become \xHH, the C1 controls U+0080..U+009F (which terminals
// also take as control sequences) \u00HH.

#include <cstdio>
#include <string>
#include <string_view>

namespace ospreon {

enum class TerminalText
{
    // One field of a line-based listing: backslash, tab, line feed and carriage
    // return as \\, \t, \n and \r too, so a field never spills into the next.
    Field,
    // One line of a message: line breaks become blanks, backslashes stay as they are.
    Message,
};

inline std::string ForTerminal(std::string_view text, TerminalText form)
{
    std::string safe;
    safe.reserve(text.size());
    char code[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(text[++i]));
            safe += code;
            continue;
        }
        if (form == TerminalText::Message && (c == '\n' || c == '\r')) {
            safe += ' ';
            continue;
        }
        if (form == TerminalText::Field) {
            const char* named = c == '\\'   ? "\\\\"
                                : c == '\t' ? "\\t"
                                : c == '\n' ? "\\n"
                                : c == '\r' ? "\\r"
                                            : nullptr;
            if (named) {
                safe += named;
                continue;
            }
        }
        if (byte < 0x20 || byte == 0x7f) {
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            safe += code;
        } else {
            safe += c;
        }
    }
    return safe;
}

} // namespace ospreon
