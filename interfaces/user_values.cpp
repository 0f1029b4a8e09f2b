/*
 * Text access to monitor record values over IUser's InfoVal and string-property getters, with Bstr
 * and Variant converting between UTF-8 and the record's COM types; MonitorLogFile combines those
 * reads into the plug-in's log path.
 */
#include "interfaces/user_values.h"

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"

HRESULT ReadInfoText(IUser* record, std::string_view key, std::string& text)
{
    ospreon::com::Bstr name(key);
    ospreon::com::Variant value;
    // A failed read returns its HRESULT before any conversion, leaving `text` as it was.
    if (HRESULT hr = record->get_InfoVal(name.get(), value.put()); FAILED(hr))
        return hr;
    return value.ToString(text);
}

HRESULT WriteInfoText(IUser* record, std::string_view key, std::string_view value)
{
    ospreon::com::Bstr name(key);
    ospreon::com::Variant text(value);
    return record->put_InfoVal(name.get(), text.get());
}

namespace {

// One reader for any BSTR getter of IUser, chosen by member pointer; `text` is set only on
// success.
HRESULT ReadBstr(IUser* record, HRESULT (IUser::*get)(BSTR*), std::string& text)
{
    ospreon::com::Bstr value;
    if (HRESULT hr = (record->*get)(value.put()); FAILED(hr))
        return hr;
    text = ospreon::com::BstrToUtf8(value.get());
    return S_OK;
}

} // namespace

HRESULT ReadUserName(IUser* record, std::string& name)
{
    return ReadBstr(record, &IUser::get_UserName, name);
}

HRESULT ReadServiceType(IUser* record, std::string& type)
{
    return ReadBstr(record, &IUser::get_ServiceType, type);
}

std::string MonitorLogFile(IUser* record)
{
    std::string file;
    if (SUCCEEDED(ReadInfoText(record, "Monitor_LogFile", file)) && !file.empty())
        return ospreon::os::ExpandTimePatterns(file, ospreon::os::LocalNow());
    std::string type;
    // A failed or empty Monitor_LogFile falls through to here; type "disk" gives
    // <home>/log/disk.log.
    if (FAILED(ReadServiceType(record, type)) || type.empty())
        return "";
    return (ospreon::os::Home() / "log" / (type + ".log")).string();
}
