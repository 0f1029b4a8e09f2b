#include "service/client/monitor_log.h"

#include "interfaces/service_monitor.h"
#include "interfaces/user_values.h"
#include "platform/base/ascii.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"

namespace ospreon::client {

Result<bool> UpdateLogFile(IUser* record, const std::string& name)
{
    std::string stored;
    // A record without a name yet (made without the console) gets its first one.
    if (HRESULT hr = ReadInfoText(record, "Monitor_LogFile", stored);
        FAILED(hr) && hr != DISP_E_UNKNOWNNAME)
        return Error::HResult(hr, "the log file name cannot be read: " + com::TakeFailureText(hr));
    if (EqualsNoCase(stored, name))
        return false;
    if (HRESULT hr = WriteInfoText(record, "Monitor_LogFile", name); FAILED(hr))
        return Error::HResult(hr,
                              "the log file name cannot be written: " + com::TakeFailureText(hr));
    com::ComPtr<IDispatch> object;
    if (FAILED(record->get_UserFunc(object.put())) || !object) {
        (void)com::TakeErrorText();
        return true;
    }
    // An object that is no monitor plug-in has no log file to open.
    if (com::ComPtr<IServiceMonitor> monitor = object.As<IServiceMonitor>())
        (void)monitor->Init(record);
    return true;
}

} // namespace ospreon::client
