#include <QFontMetrics>

#include "console/controls/list_view_ex.h"

namespace ospreon::controls {

QString CutOffText(const QString& text, int width, int margin, const QFontMetrics& metrics)
{
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width)
        return text;
    const QString dots = QStringLiteral("...");
    const int room = width - margin - metrics.horizontalAdvance(dots);
    if (room < 0)
        return QString();
    // The longest head that fits: a head's width grows with its length, so search.
    int fits = 0;
    int low = 1;
    int high = int(text.size()) - 1;
    while (low <= high) {
        const int length = low + (high - low) / 2;
        if (metrics.horizontalAdvance(text.left(length)) <= room) {
            fits = length;
            low = length + 1;
        } else {
            high = length - 1;
        }
    }
    // Never keep half of a surrogate pair.
    if (fits > 0 && text[fits - 1].isHighSurrogate())
        --fits;
    return text.left(fits) + dots;
}

} // namespace ospreon::controls
