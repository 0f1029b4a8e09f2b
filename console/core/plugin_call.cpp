#include "console/core/plugin_call.h"

#include <memory>

#include <QEventLoop>
#include <QThread>

#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_scope.h"
#include "platform/com/error_info.h"

namespace ospreon::console {

HRESULT CallOnWorker(IServiceMonitor* monitor, IUser* record, MonitorMethod method,
                     std::string* reason)
{
    if (!monitor || !method)
        return E_POINTER;
    // The plug-in objects are free-threaded ("Both"): the worker may call them
    // directly, holding references of its own.
    com::ComPtr<IServiceMonitor> object(monitor);
    com::ComPtr<IUser> user(record);
    HRESULT result = E_FAIL;
    // A QThread rather than a bare thread: Qt keeps no record of an unknown thread
    // that talked to it, so nothing of it outlives the call.
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const com::ComScope com(COINIT_MULTITHREADED);
        result = (object.get()->*method)(user.get());
        if (FAILED(result) && reason)
            *reason = com::TakeFailureText(result);
        object.reset();
        user.reset();
    }));
    // Queued to this thread: delivered once the loop runs, even when the call ended first.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    return result;
}

} // namespace ospreon::console
