/*
 * Shows the monitor service's health as a coloured light and a line of text. HealthOf ranks a
 * status snapshot, and LightColour and DaemonStatusText turn that rank into a colour and words.
 * CDaemonStatus reads a fresh snapshot in refresh on every tick of its own timer and then emits
 * ticked. A failure to read the status shows as not running, with the error in the text.
 */
#include "console/core/daemon_status.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace ospreon::console {

namespace {

QPixmap Light(const QColor& colour, qreal ratio)
{
    const int size = 10;
    // The pixmap is 10 logical pixels square at the screen's ratio, so a ratio of 2 gives 20 by 20
    // device pixels and a sharp circle.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(150), 1));
    painter.setBrush(colour);
    // The 0.5 inset keeps the 1-pixel outline inside the pixmap.
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    return pixmap;
}

QColor LightColour(DaemonHealth health)
{
    switch (health) {
    case DaemonHealth::Running:
        return {0x43, 0xa0, 0x47};
    case DaemonHealth::NotResponding:
        return {0xf9, 0xa8, 0x25};
    case DaemonHealth::StoreFault:
        return {0x8e, 0x24, 0xaa};
    case DaemonHealth::Stopped:
        break;
    }
    // Stopped, and any value outside the enum, gets this last colour.
    return {0xe5, 0x39, 0x35};
}

} // namespace

DaemonHealth HealthOf(const client::DaemonStatus& state)
{
    // The order of the checks sets precedence: a stopped service hides everything else, and a
    // stale heartbeat hides a store fault.
    if (!state.running)
        return DaemonHealth::Stopped;
    // Only an age strictly above kStaleHeartbeatSeconds counts, and a missing age never does; an
    // age equal to the limit still reads as running.
    if (state.heartbeatAge && *state.heartbeatAge > kStaleHeartbeatSeconds)
        return DaemonHealth::NotResponding;
    if (!state.storeFault.empty())
        return DaemonHealth::StoreFault;
    return DaemonHealth::Running;
}

QString DaemonStatusText(const client::DaemonStatus& state)
{
    switch (HealthOf(state)) {
    case DaemonHealth::Running:
        return QStringLiteral("Monitor service running");
    case DaemonHealth::NotResponding:
        // heartbeatAge has a value here, since HealthOf returns NotResponding only when it is set.
        return QStringLiteral("Monitor service not responding (last heartbeat %1 s ago)")
            .arg(*state.heartbeatAge);
    case DaemonHealth::StoreFault:
        return QStringLiteral("Monitor service cannot use its store: %1")
            .arg(QString::fromStdString(state.storeFault));
    case DaemonHealth::Stopped:
        break;
    }
    return QStringLiteral("Monitor service not running: started monitors are not checked");
}

CDaemonStatus::CDaemonStatus(QWidget* parent)
    : QWidget(parent), m_light(new QLabel(this)), m_text(new QLabel(this)),
      m_timer(new QTimer(this))
{
    // Its own period: a daemon that went away shows so even with nothing started.
    connect(m_timer, &QTimer::timeout, this, [this] {
        refresh();
        // ticked follows refresh, so receivers see the new health and text.
        emit ticked();
    });
    m_timer->start(kDaemonLightPeriodMs);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(6);
    layout->addWidget(m_light);
    layout->addWidget(m_text);
    setToolTip(QStringLiteral("The monitor service daemon (wardenhost) checks the started "
                              "monitors.\nStart it with: systemctl --user start wardenhost"));
    setAccessibleName(QStringLiteral("Monitor service"));
}

void CDaemonStatus::refresh()
{
    Result<com::ComPtr<IServiceStatus>> status = client::OpenStatus();
    // The open error carries through to state, so either failure takes the same path below.
    Result<client::DaemonStatus> state = status ? client::ReadDaemonStatus(status->get())
                                                : Result<client::DaemonStatus>(status.error());
    m_health = state ? HealthOf(*state) : DaemonHealth::Stopped;
    const QString text = state ? DaemonStatusText(*state)
                               : QStringLiteral("Monitor service status unknown: %1")
                                     .arg(QString::fromStdString(state.error().message));
    // Only a changed text is set again, so an unchanged status leaves the label and its accessible
    // name untouched on each tick.
    if (text != m_text->text()) {
        m_text->setText(text);
        m_text->setAccessibleName(text);
    }
    m_light->setPixmap(Light(LightColour(m_health), devicePixelRatioF()));
    // The light's accessible name has its own words for running and for not responding; every
    // other health reads "Not running".
    m_light->setAccessibleName(m_health == DaemonHealth::Running ? QStringLiteral("Running")
                               : m_health == DaemonHealth::NotResponding
                                   ? QStringLiteral("Not responding")
                                   : QStringLiteral("Not running"));
}

QString CDaemonStatus::text() const
{
    return m_text->text();
}

} // namespace ospreon::console
