#include "console/core/bulk_run.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>

namespace ospreon::console {

CBulkRun::CBulkRun(QWidget* window, const QString& doing, int total, int delayMs)
    : m_window(window), m_doing(doing), m_total(total), m_delayMs(delayMs)
{
    m_clock.start();
}

CBulkRun::~CBulkRun() = default;

bool CBulkRun::proceed(int done)
{
    if (!m_dialog && m_clock.elapsed() >= m_delayMs && done < m_total) {
        m_dialog = std::make_unique<QProgressDialog>(m_doing, QStringLiteral("Cancel"), 0, m_total,
                                                     m_window);
        m_dialog->setObjectName(QStringLiteral("bulk-progress"));
        m_dialog->setWindowTitle(QStringLiteral("Ospreon"));
        m_dialog->setAccessibleName(m_doing);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        QObject::connect(m_dialog.get(), &QProgressDialog::canceled,
                         [this] { m_cancelled = true; });
        m_dialog->show();
    }
    if (m_dialog) {
        m_dialog->setValue(done);
        m_dialog->setLabelText(
            QStringLiteral("%1: %2 of %3 done").arg(m_doing).arg(done).arg(m_total));
    }
    // Until the dialog shows, the window only paints: a click meant for later
    // would act on rows the command is changing. The dialog, once shown, holds the
    // window's input itself.
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
    return !m_cancelled;
}

} // namespace ospreon::console
