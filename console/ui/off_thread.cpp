#include "console/ui/off_thread.h"

#include <memory>

#include <QEventLoop>
#include <QThread>

namespace ospreon::ui {

void RunOffThread(const std::function<void()>& work)
{
    // A QThread rather than a bare thread: Qt keeps no record of an unknown thread
    // that talked to it, so nothing of it outlives the call.
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create(work));
    // Queued to this thread: delivered once the loop runs, even when the work ended first.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
}

} // namespace ospreon::ui
