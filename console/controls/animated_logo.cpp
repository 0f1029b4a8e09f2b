#include "console/controls/animated_logo.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace ospreon::controls {

namespace {

// The scope: a half disc standing on the bottom edge.
constexpr QPointF kCentre(19.5, 19.5);
constexpr double kRadius = 17.5;
// Where the osprey flies, as the beam's angle in degrees (0 = right, 180 = left).
constexpr double kBirdAngle = 55.0;
constexpr QPointF kBird(27.0, 8.0);

// The beam's angle for `frame`: it sweeps from left to right over the half disc,
// then pauses below the horizon for a few frames before the next sweep.
double BeamAngle(int frame)
{
    constexpr int kSweepFrames = CAnimatedLogo::kFrameCount - 8;
    return 180.0 - 180.0 * std::min(frame, kSweepFrames) / kSweepFrames;
}

QPointF OnCircle(double degrees, double radius)
{
    const double radians = degrees * M_PI / 180.0;
    return {kCentre.x() + radius * std::cos(radians), kCentre.y() - radius * std::sin(radians)};
}

// How brightly the osprey shows: full as the beam passes it, fading afterwards.
double BirdGlow(double beam)
{
    const double since = kBirdAngle - beam; // degrees the beam has moved past it
    if (since < 0)
        return 0.55;
    return std::max(0.55, 1.0 - since / 150.0);
}

void DrawBird(QPainter& painter, double glow)
{
    QPainterPath wings;
    wings.moveTo(kBird + QPointF(-5.5, -0.5));
    wings.quadTo(kBird + QPointF(-3.0, -2.8), kBird + QPointF(-0.8, -0.6));
    wings.lineTo(kBird + QPointF(0.0, 0.6));
    wings.lineTo(kBird + QPointF(0.8, -0.6));
    wings.quadTo(kBird + QPointF(3.0, -2.8), kBird + QPointF(5.5, -0.5));
    wings.quadTo(kBird + QPointF(2.5, -1.0), kBird + QPointF(0.0, 1.8));
    wings.quadTo(kBird + QPointF(-2.5, -1.0), kBird + QPointF(-5.5, -0.5));
    QColor colour(255, 255, 255);
    colour.setAlphaF(glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(wings);
}

} // namespace

CAnimatedLogo::CAnimatedLogo(int scale, QWidget* parent)
    : QWidget(parent), m_scale(scale < 1 ? 1 : scale)
{
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Ospreon logo"));
}

QSize CAnimatedLogo::sizeHint() const
{
    return {kWidth * m_scale, kHeight * m_scale};
}

void CAnimatedLogo::setFrame(int frame)
{
    m_frame = ((frame % kFrameCount) + kFrameCount) % kFrameCount;
    update();
}

void CAnimatedLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(double(width()) / kWidth, double(height()) / kHeight);

    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(0x0b, 0x55, 0x63));
    sky.setColorAt(1, QColor(0x06, 0x2a, 0x33));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(QRectF(0, 0, kWidth, kHeight), 3, 3);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x26, 0xa6, 0x9a, 200), 0.8));
    for (double radius : {kRadius / 3, 2 * kRadius / 3, kRadius})
        painter.drawArc(QRectF(kCentre.x() - radius, kCentre.y() - radius, 2 * radius, 2 * radius),
                        0, 180 * 16);

    // The beam and its fading trail behind it.
    const double beam = BeamAngle(m_frame);
    if (beam > 0.0) {
        const QRectF disc(kCentre.x() - kRadius, kCentre.y() - kRadius, 2 * kRadius, 2 * kRadius);
        constexpr int kTrailSteps = 8;
        constexpr double kTrailDegrees = 40.0;
        for (int step = kTrailSteps; step > 0; --step) {
            const double start = beam + kTrailDegrees * (step - 1) / kTrailSteps;
            const double end = std::min(180.0, beam + kTrailDegrees * step / kTrailSteps);
            if (start >= 180.0)
                continue;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x4d, 0xd0, 0xe1, 150 - step * 16));
            painter.drawPie(disc, int(start * 16), int((end - start) * 16));
        }
        painter.setPen(QPen(QColor(0xb2, 0xeb, 0xf2), 0.9));
        painter.drawLine(kCentre, OnCircle(beam, kRadius));
    }
    DrawBird(painter, BirdGlow(beam));
}

void CAnimatedLogo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    setFrame(m_frame + 1);
}

void CAnimatedLogo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start(kFrameMs, this);
}

void CAnimatedLogo::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

} // namespace ospreon::controls
