#include "console/core/monitor_icons.h"

#include <QPainter>
#include <QPixmap>

#include "console/core/pictures.h"

namespace ospreon::console {

namespace {

// The list draws 16 x 16 images in its report and small-icon views, 32 x 32 in
// its icon view.
const int kSizes[] = {16, 32};

// A stopped monitor's picture: the type's drawing without colour and faded, so a
// started one (in colour, with the green "running" badge) stands out at a glance.
QImage Faded(const QImage& picture)
{
    QImage grey = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int level = 100 + qGray(line[x]) * (220 - 100) / 255;
            line[x] = qRgba(level, level, level, qAlpha(line[x]) * 9 / 10);
        }
    }
    return grey;
}

QIcon TypeIcon(const QString& drawing, bool started)
{
    QIcon icon;
    for (int size : kSizes) {
        QImage picture = RenderPicture(drawing, size);
        if (!started) {
            icon.addPixmap(QPixmap::fromImage(Faded(picture)));
            continue;
        }
        QPainter painter(&picture);
        painter.drawImage(0, 0, RenderPicture(QStringLiteral("started_badge"), size));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

} // namespace

QList<QIcon> TypeIcons()
{
    const char* const drawings[] = {"type_web", "type_smtp", "type_pop3", "type_other"};
    QList<QIcon> icons;
    for (const char* drawing : drawings) {
        icons.append(TypeIcon(QLatin1String(drawing), false));
        icons.append(TypeIcon(QLatin1String(drawing), true));
    }
    return icons;
}

QList<QIcon> StateIcons()
{
    return {OwnIcon(QStringLiteral("error_mark"))};
}

} // namespace ospreon::console
