/*
 * Splits a body that arrives in chunks of any size into pieces of kPieceBytes counted from its
 * first byte, appending each piece to m_text only up to its first zero byte while m_size counts
 * every byte. A piece cut across calls waits in m_piece, so Finish must end the body to keep a
 * short last piece, and Clear starts over for a new response.
 */
#include "web/page_piece_sink.h"

#include <algorithm>
#include <cstring>

namespace ospreon::web {

void PagePieceSink::Keep(const char* piece, std::size_t count)
{
    const void* zero = std::memchr(piece, '\0', count);
    m_text.append(piece, zero ? static_cast<const char*>(zero) - piece : count);
}

void PagePieceSink::Append(const char* data, std::size_t count)
{
    m_size += static_cast<unsigned>(count);
    while (count > 0) {
        // Whole pieces line up with data only when no partial piece is pending.
        if (m_piece.empty() && count >= kPieceBytes) {
            // Whole pieces without a zero byte are kept whole: one look, one copy.
            const std::size_t whole = count - count % kPieceBytes;
            if (!std::memchr(data, '\0', whole)) {
                m_text.append(data, whole);
                data += whole;
                count -= whole;
                continue;
            }
            Keep(data, kPieceBytes);
            data += kPieceBytes;
            count -= kPieceBytes;
            continue;
        }
        const std::size_t take = std::min(count, kPieceBytes - m_piece.size());
        m_piece.append(data, take);
        data += take;
        count -= take;
        if (m_piece.size() == kPieceBytes) {
            Keep(m_piece.data(), m_piece.size());
            m_piece.clear();
        }
    }
}

void PagePieceSink::Finish()
{
    Keep(m_piece.data(), m_piece.size());
    m_piece.clear();
}

void PagePieceSink::Clear()
{
    m_text.clear();
    m_piece.clear();
    m_size = 0;
}

} // namespace ospreon::web
