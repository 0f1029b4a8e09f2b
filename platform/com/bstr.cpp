/*
 * Allocates and frees BSTRs and converts them to and from UTF-8. A BSTR is one malloc block: a
 * 32-bit byte count, then the characters, then a zero character. The pointer handed out points
 * past the count, so freeing and the length functions step back kPrefix bytes to reach it.
 * Utf8ToBstr decodes UTF-8 one character at a time into UTF-16 and then allocates, while
 * BstrToUtf8 pairs surrogates and encodes each character back.
 */
#include "platform/com/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/base/utf8.h"

namespace {

// The byte length sits in the four bytes before the first character.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Precondition: `text` is non-null and came from SysAllocStringLen, or the bytes before it are not
// a count.
std::uint32_t& ByteLength(BSTR text)
{
    return *reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

} // namespace

BSTR SysAllocStringLen(LPCOLESTR text, UINT length)
{
    // Computed in size_t so that length times two cannot wrap in UINT; larger sizes give null, so
    // the count always fits the 32-bit prefix.
    const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
    if (bytes > 0x7FFFFFF0u)
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
    ByteLength(result) = static_cast<std::uint32_t>(bytes);
    // A null `text` gives `length` zero characters rather than an empty string.
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    // The terminator lies past the counted bytes, so the text also reads as a zero-terminated
    // string.
    result[length] = u'\0';
    return result;
}

BSTR SysAllocString(LPCOLESTR text)
{
    if (!text)
        return nullptr;
    UINT length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text)
{
    // The block starts kPrefix bytes before the pointer handed out.
    if (text)
        std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringByteLen(BSTR text)
{
    return text ? ByteLength(text) : 0;
}

UINT SysStringLen(BSTR text)
{
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

namespace ospreon::com {

namespace {

// Called only with code points that are not surrogates. For example, U+00E9 gives 0xC0|3 = 0xC3,
// then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Never more UTF-16 units than UTF-8 bytes: a 4-byte sequence becomes two units, and an
    // invalid byte becomes at most one.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = DecodeUtf8(text, i);
        // U+1F600 less 0x10000 is 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
        // 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

BSTR Utf8ToBstr(std::string_view text)
{
    std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string BstrToUtf8(const OLECHAR* text, std::size_t length)
{
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner becomes U+FFFD, so the output is always valid UTF-8.
            cp = kReplacementCharacter;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string BstrToUtf8(BSTR text)
{
    return text ? BstrToUtf8(text, SysStringLen(text)) : std::string();
}

} // namespace ospreon::com
