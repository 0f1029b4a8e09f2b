#pragma once
// CDaemonStatus: the status bar's word on the monitor service daemon: running, not
// responding (its heartbeat stopped), running with a store fault (it cannot read or
// write its store: checks whose settings it cannot read are not run) or not running. Without the
// daemon started monitors are not checked, and the list would show stale results with nothing to
// say why. It asks the service (IServiceStatus), as `wardenctl status` does.

#include <QWidget>

#include "service/client/daemon_status.h"

class QLabel;
class QTimer;

namespace ospreon::console {

// A heartbeat older than this means the daemon hangs (it beats every 2 s).
inline constexpr long long kStaleHeartbeatSeconds = 30;
// The light reads the daemon's state again this often, whatever else runs.
inline constexpr int kDaemonLightPeriodMs = 3000;

enum class DaemonHealth
{
    Running,
    NotResponding,
    StoreFault,
    Stopped
};

DaemonHealth HealthOf(const client::DaemonStatus& state);
// The status bar's text for `state`.
QString DaemonStatusText(const client::DaemonStatus& state);

class CDaemonStatus : public QWidget
{
    Q_OBJECT

public:
    explicit CDaemonStatus(QWidget* parent = nullptr);

    // Reads the daemon's state again and shows it; also every kDaemonLightPeriodMs.
    void refresh();

signals:
    // After each timed look: the frame also looks for changed monitors then.
    void ticked();

public:
    QString text() const;
    DaemonHealth health() const { return m_health; }

private:
    QLabel* m_light;
    QLabel* m_text;
    QTimer* m_timer;
    DaemonHealth m_health = DaemonHealth::Stopped;
};

} // namespace ospreon::console
