#pragma once
// UTF-8 as every layer reads it: strict (no overlong forms, no surrogates, nothing
// above U+10FFFF, no cut sequence), one invalid byte at a time.

#include <cstddef>
#include <string_view>

namespace ospreon {

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
inline std::size_t Utf8SequenceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

inline bool IsUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character at text[i], i advanced past it. A sequence that is not valid
// (overlong, a surrogate, too large, cut short) reads as one U+FFFD and is passed
// over with the continuation bytes its lead byte announces.
inline char32_t DecodeUtf8(std::string_view text, std::size_t& i)
{
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) {
        const auto lead = static_cast<unsigned char>(text[i++]);
        const std::size_t announced = (lead & 0xE0) == 0xC0   ? 1
                                      : (lead & 0xF0) == 0xE0 ? 2
                                      : (lead & 0xF8) == 0xF0 ? 3
                                                              : 0;
        for (std::size_t k = 0; k < announced && i < text.size() &&
                                (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
             ++k)
            ++i;
        return kReplacementCharacter;
    }
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = static_cast<unsigned char>(text[i]) & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return cp;
}

} // namespace ospreon
