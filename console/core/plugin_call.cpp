#include "console/core/plugin_call.h"

#include "console/ui/off_thread.h"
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
    ui::RunOffThread([&] {
        const com::ComScope com(COINIT_MULTITHREADED);
        result = (object.get()->*method)(user.get());
        if (FAILED(result) && reason)
            *reason = com::TakeFailureText(result);
        object.reset();
        user.reset();
    });
    return result;
}

} // namespace ospreon::console
