/*
 * ServiceMonitor is the object a host calls for one plug-in type. It wraps that type's check and
 * its settings: each call first traces itself, then runs inside Guarded under an ObjectLogScope
 * holding this object's own log path. Init reads Monitor_LogFile into both the module-wide path
 * and m_logFile, which m_logMutex guards because Init may replace it while another thread's call
 * reads it. Init also declares the type's parameters the first time it runs. Monitor runs the
 * check and turns a failure into error text. ExcuteCommand and NotifySucc run configured commands,
 * and Notify sends a notification, all through Alertlib.
 */
#include "plugins/common/service_monitor.h"

#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/guard.h"
#include "platform/com/out_param.h"
#include "platform/os/paths.h"
#include "plugins/common/alertlib_table.h"
#include "plugins/common/plugin_log.h"
#include "plugins/common/record_reader.h"
#include "plugins/common/registrar.h"

namespace ospreon::plugin {

using com::Guarded;

namespace {

// The pager number used when a record names none.
constexpr char kDefaultPager[] = "12345678";
// Commands of this many characters or fewer ("Def", the default) mean "no command".
constexpr std::size_t kNoCommandLength = 4;

// Characters of UTF-8 text: every byte but the continuation bytes 10xxxxxx starts one.
std::size_t CharacterCount(std::string_view text)
{
    // The mask keeps the top two bits of each byte. For "é" (0xC3 0xA9), 0xC3 counts as one
    // character and 0xA9, giving 0x80, does not, so "Déf" is four bytes but three characters.
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A value for the log: "(null)" for one that was not read, never a null %s.
const char* ForLog(const std::optional<std::string>& value)
{
    return value ? value->c_str() : "(null)";
}

// The same value for Alertlib: a null string when not read.
const char* ForCall(const std::optional<std::string>& value)
{
    // An unread value reaches Alertlib as a null pointer, not as an empty string.
    return value ? value->c_str() : nullptr;
}

} // namespace

// m_check stays null when the type has no makeCheck, and Monitor then answers E_FAIL.
ServiceMonitor::ServiceMonitor(const PluginType& type)
    : m_type(type), m_interfaceId(kServiceMonitorIid), m_typeName(type.typeName),
      m_classId(com::GuidToString(type.clsid)), m_check(type.makeCheck ? type.makeCheck() : nullptr)
{}

ServiceMonitor::~ServiceMonitor() = default;

HRESULT ServiceMonitor::get_Server(BSTR*)
{
    return Guarded([&] {
        Trace("get_Server", nullptr);
        return S_OK; // reserved: the out value stays as the caller passed it
    });
}

HRESULT ServiceMonitor::put_Server(BSTR)
{
    return Guarded([&] {
        Trace("put_Server", nullptr);
        return S_OK;
    });
}

// Any exception from the trace hook is swallowed, so tracing cannot change a call's result.
// Monitor and Init call this before Guarded, where a throwing hook would otherwise escape.
void ServiceMonitor::Trace(const char* method, IUser* user)
{
    if (!m_type.traceCall)
        return;
    try {
        m_type.traceCall(method, user);
    } catch (...) {
    }
}

std::string ServiceMonitor::ObjectLogFile()
{
    // The path is copied under the lock. It is empty until an Init reads one, and an empty scope
    // path leaves the module-wide path in force.
    std::lock_guard lock(m_logMutex);
    return m_logFile;
}

HRESULT ServiceMonitor::Monitor(IUser* pUser)
{
    Trace("Monitor", pUser);
    return Guarded([&] {
        // The scope comes first so that every line of the call, the check's own lines included,
        // goes to this object's file.
        ObjectLogScope scope(ObjectLogFile());
        if (!m_check)
            return E_FAIL;
        // A fault in the check is logged with its type and goes to the caller as
        // the failure's description; the guard keeps a fault of the log itself
        // from escaping.
        std::string fault;
        try {
            (void)TakeLastLogLine();
            const HRESULT hr = m_check->Monitor(pUser);
            if (SUCCEEDED(hr))
                return hr;
            // A failure without a description of its own is described by the
            // line the check wrote about it.
            com::ErrorText own = com::TakeErrorText();
            const std::string line = TakeLastLogLine();
            if (!own.description.empty() || !line.empty())
                return com::FailWith(hr, m_typeName,
                                     own.description.empty() ? line : own.description);
            return hr;
        } catch (const std::bad_alloc&) {
            // Out of memory is rethrown to Guarded rather than turned into a description, since
            // building one would itself need memory.
            throw;
        } catch (const std::exception& error) {
            fault = error.what();
        } catch (...) {
            fault = "unknown";
        }
        WriteLog("%s Monitor Exception: %s\n", m_typeName.c_str(), fault.c_str());
        return com::FailWith(E_FAIL, m_typeName, "exception in the check: " + fault);
    });
}

HRESULT ServiceMonitor::Init(IUser* pUser)
{
    Trace("Init", pUser);
    return Guarded([&] {
        ObjectLogScope scope(ObjectLogFile());
        // Called before every call of the service: the default's folder is made
        // only when the default is what the record gives.
        const std::string defaultLog = (os::Home() / "log" / m_type.defaultLogFile).string();
        ParamText logFile = ReadText(pUser, "Monitor_LogFile", defaultLog);
        if (logFile.read && SUCCEEDED(logFile.hr) && logFile.text == defaultLog)
            (void)os::HomeFolder("log");
        // On an unread or failed read, both paths stay as they were.
        if (logFile.read && SUCCEEDED(logFile.hr)) {
            SetLogFile(logFile.text);
            std::lock_guard lock(m_logMutex);
            // The path is cut to the same length SetLogFile keeps, and Redirect sends the rest of
            // this Init's lines to the new file.
            m_logFile = logFile.text.substr(0, kLogPathChars);
            scope.Redirect(m_logFile);
        }
        // Declarations run once per object. Those marked ifAbsent are skipped when the record
        // already has the key, so an existing value survives.
        if (!m_declared) {
            for (const Declaration& declaration : m_type.declarations) {
                if (declaration.ifAbsent && HasParam(pUser, declaration.key))
                    continue;
                DeclareParam(pUser, declaration.key, declaration.defaultValue, declaration.putOnly);
            }
            m_declared = true;
        }
        // An unread log setting is not a failure; a failed conversion of it is.
        return logFile.read ? logFile.hr : S_OK;
    });
}

HRESULT ServiceMonitor::RunCommand(IUser* user, const char* key, const char* what)
{
    // The default "Def" has three characters and so falls under kNoCommandLength. Any command of
    // four characters or fewer counts as none.
    ParamText command = ReadText(user, key, "Def");
    if (!command.read)
        return S_OK;
    if (FAILED(command.hr))
        return command.hr;
    if (CharacterCount(command.text) <= kNoCommandLength)
        return S_OK;
    // A failed command is only logged: once the command text has been read, the call answers S_OK.
    const bool ran = Alertlib().execCmd(command.text.c_str()) > 0;
    WriteLog("%s Monitor Excute %s [%s] %s\n", m_typeName.c_str(), what, command.text.c_str(),
             ran ? "Successful" : "Fail");
    return S_OK;
}

HRESULT ServiceMonitor::ExcuteCommand(IUser* pUser)
{
    Trace("ExcuteCommand", pUser);
    return Guarded([&] {
        ObjectLogScope scope(ObjectLogFile());
        return RunCommand(pUser, "Monitor_Command", "Command");
    });
}

HRESULT ServiceMonitor::NotifySucc(IUser* pUser)
{
    Trace("NotifySucc", pUser);
    return Guarded([&] {
        ObjectLogScope scope(ObjectLogFile());
        // This line is written before the command is read, even when there is no command.
        WriteLog("Work Begin Normal\n");
        return RunCommand(pUser, "Monitor_Command_Succ", "Succ Command");
    });
}

HRESULT ServiceMonitor::Notify(IUser* pUser)
{
    Trace("Notify", pUser);
    return Guarded([&] {
        ObjectLogScope scope(ObjectLogFile());
        // conversion keeps the first failed hr, but all four keys are still read. Values that were
        // not read become nullopt.
        HRESULT conversion = S_OK;
        auto read = [&](const char* key, const char* defaultValue) -> std::optional<std::string> {
            ParamText value = ReadText(pUser, key, defaultValue);
            if (!value.read)
                return std::nullopt;
            if (FAILED(value.hr) && SUCCEEDED(conversion))
                conversion = value.hr;
            return value.text;
        };
        const std::optional<std::string> message = read("Monitor_Notify Msg", "Def Msg");
        const std::optional<std::string> pager = read("Monitor_Notify Pager", kDefaultPager);
        const std::optional<std::string> mode = read("Monitor_Notify Mode", "http://Pager%s,%s");
        const std::optional<std::string> voice = read("Monitor_Voice", "");
        if (FAILED(conversion))
            return conversion;

        const AlertlibTable& alertlib = Alertlib();
        // The voice alert runs only for a non-empty value, and its result is ignored.
        if (voice && !voice->empty())
            (void)alertlib.alert(voice->c_str());
        const int sent = alertlib.sendNotify(ForCall(mode), ForCall(pager), ForCall(message));
        // Only the low byte of the result counts: 0x100 is a failure and 0x101 a success.
        if (sent & 0xFF) {
            WriteLog("Send Notify Successful:[Mode:%s] To%s Msg:%s", ForLog(mode), ForLog(pager),
                     ForLog(message));
            return S_OK;
        }
        WriteLog("Send Notify Fail:[Mode:%s] To%s Msg:%s", ForLog(mode), ForLog(pager),
                 ForLog(message));
        // lastError may be absent from the table; a null or empty reason becomes "unknown".
        const char* reason = alertlib.lastError ? alertlib.lastError() : nullptr;
        const std::string why = reason && *reason ? reason : "unknown";
        WriteLog("Send Notify Reason: %s\n", why.c_str());
        return com::FailWith(E_FAIL, m_typeName, "the notification was not sent: " + why);
    });
}

HRESULT ServiceMonitor::get_TypeName(BSTR* pVal)
{
    return Guarded([&] { return com::CopyOut(m_typeName, pVal); });
}

HRESULT ServiceMonitor::get_InterfaceID(BSTR* pVal)
{
    return Guarded([&] { return com::CopyOut(m_interfaceId, pVal); });
}

HRESULT ServiceMonitor::get_ClassID(BSTR* pVal)
{
    return Guarded([&] { return com::CopyOut(m_classId, pVal); });
}

HRESULT ServiceMonitor::RegisterPlugin(BSTR serviceName)
{
    // The BSTR name is converted to UTF-8 before registration.
    return Guarded([&] { return RegisterServicePlugin(m_type, com::BstrToUtf8(serviceName)); });
}

HRESULT ServiceMonitor::UnregisterPlugin(BSTR serviceName)
{
    return Guarded([&] { return UnregisterServicePlugin(m_type, com::BstrToUtf8(serviceName)); });
}

} // namespace ospreon::plugin
