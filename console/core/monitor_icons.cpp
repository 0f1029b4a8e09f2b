#include "console/core/monitor_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ospreon::console {

namespace {

constexpr int kSize = 16;

// A rounded tile in the type's colour with its letter; started monitors carry a
// green "running" triangle in the corner, stopped ones are drawn paler.
QIcon TypeIcon(QColor colour, QChar letter, bool started)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!started)
        colour = colour.lighter(150);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 14, 14), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 15, 15), Qt::AlignCenter, QString(letter));
    if (started) {
        QPainterPath triangle;
        triangle.moveTo(9, 8);
        triangle.lineTo(16, 12);
        triangle.lineTo(9, 16);
        triangle.closeSubpath();
        painter.setPen(QColor(0x1b, 0x5e, 0x20));
        painter.setBrush(QColor(0x43, 0xa0, 0x47));
        painter.drawPath(triangle);
    }
    return QIcon(pixmap);
}

QIcon ErrorMark()
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x8e, 0x10, 0x10));
    painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(QPointF(8, 3.5), QPointF(8, 9.5));
    painter.drawPoint(QPointF(8, 12.5));
    return QIcon(pixmap);
}

} // namespace

QList<QIcon> TypeIcons()
{
    const struct
    {
        QColor colour;
        QChar letter;
    } kinds[] = {
        {QColor(0x15, 0x65, 0xc0), u'W'}, // web page
        {QColor(0xef, 0x6c, 0x00), u'S'}, // SMTP
        {QColor(0x6a, 0x1b, 0x9a), u'P'}, // POP3
        {QColor(0x45, 0x5a, 0x64), u'M'}, // any other type
    };
    QList<QIcon> icons;
    for (const auto& kind : kinds) {
        icons.append(TypeIcon(kind.colour, kind.letter, false));
        icons.append(TypeIcon(kind.colour, kind.letter, true));
    }
    return icons;
}

QList<QIcon> StateIcons()
{
    return {ErrorMark()};
}

} // namespace ospreon::console
