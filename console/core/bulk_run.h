#pragma once
// CBulkRun: one command over many monitors, done batch by batch. The wait cursor
// shows from the start; between batches the window paints (user input waits);
// once the command has taken a second, a window-modal progress dialog shows how
// far it is, and its Cancel stops the command before the next batch. What the
// batches before did stays done.

#include <memory>

#include <QElapsedTimer>
#include <QString>

#include "console/ui/wait_cursor.h"

class QProgressDialog;
class QWidget;

namespace ospreon::console {

class CBulkRun
{
public:
    // How long a command runs before its progress shows.
    static constexpr int kProgressDelayMs = 1000;

    // `doing` says what is done to `total` monitors ("Starting monitors"); the
    // progress shows once the command has run `delayMs`.
    CBulkRun(QWidget* window, const QString& doing, int total, int delayMs = kProgressDelayMs);
    ~CBulkRun();
    CBulkRun(const CBulkRun&) = delete;
    CBulkRun& operator=(const CBulkRun&) = delete;

    // Before each batch, with the number of monitors done so far: handles the
    // events that came meanwhile and answers whether to go on.
    bool proceed(int done);
    // Stops the command before its next batch (the dialog's Cancel).
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

private:
    ui::WaitCursor m_wait;
    QWidget* m_window;
    QString m_doing;
    int m_total;
    int m_delayMs;
    bool m_cancelled = false;
    QElapsedTimer m_clock;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace ospreon::console
