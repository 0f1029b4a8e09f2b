#include "console/core/plugin_call.h"

#include <thread>

#include <QEventLoop>

#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"

namespace ospreon::console {

HRESULT CallOnWorker(IServiceMonitor* monitor, IUser* record, MonitorMethod method)
{
    if (!monitor || !method)
        return E_POINTER;
    // The plug-in objects are free-threaded ("Both"): the worker may call them
    // directly, holding references of its own.
    com::ComPtr<IServiceMonitor> object(monitor);
    com::ComPtr<IUser> user(record);
    HRESULT result = E_FAIL;
    QEventLoop loop;
    std::thread worker([&] {
        const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        result = (object.get()->*method)(user.get());
        object.reset();
        user.reset();
        if (SUCCEEDED(init))
            CoUninitialize();
        // Queued: delivered once the loop runs, even when the call ended first.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return result;
}

} // namespace ospreon::console
