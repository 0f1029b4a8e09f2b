/*
 * Registers a module through its own self-registration entry, and unregisters a monitor type given
 * by name. Unregistering first turns the type name into a class id through the plug-in key under
 * HKEY_LOCAL_MACHINE, then turns that class id into its in-process module path under
 * HKEY_CLASSES_ROOT. If that module file is confirmed gone, the registry entries are deleted
 * directly in one transaction; otherwise the module is asked to unregister itself. Registering by
 * path also clears the setup mark kept for the module's file name.
 */
#include "service/ctl/register_commands.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "interfaces/guids.h"
#include "platform/com/activation.h"
#include "platform/com/self_registration.h"
#include "platform/registry/registry.h"
#include "service/ctl/bundled_plugins.h"

namespace ospreon::ctl {

namespace {

using registry::Key;

constexpr char kPluginKey[] = "SOFTWARE\\Brackwater\\RELAYMOOR\\Plugin\\";
constexpr char kServicePluginKey[] = "SOFTWARE\\Brackwater\\RELAYMOOR\\Services\\Wardenhost\\";

// The class id registered for the type, as its text.
Result<std::string> TypeClassId(const std::string& typeName)
{
    // Registry paths use backslashes as separators, so a name containing one would point below
    // another key. An empty name would make the path name the interface key itself.
    if (typeName.empty() || typeName.find('\\') != std::string::npos)
        return BadInput("invalid monitor type name " + Quoted(typeName));
    const std::string path = std::string(kPluginKey) + kServiceMonitorIid + "\\" + typeName;
    Key key;
    LSTATUS status = RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put());
    // Only a missing key means the user named an unknown type, which is bad input. Any other open
    // failure, a failed read, or an empty value is reported as unavailable.
    if (status == ERROR_FILE_NOT_FOUND)
        return BadInput("no plug-in monitor type named " + Quoted(typeName) + " is registered");
    std::string clsid;
    if (status == ERROR_SUCCESS)
        status = registry::GetString(key.get(), nullptr, clsid);
    // At this point status holds either the open failure or the read failure, whichever came
    // first.
    if (status != ERROR_SUCCESS || clsid.empty())
        return Unavailable("cannot read the class of the type " + Quoted(typeName) +
                           " (HKEY_LOCAL_MACHINE\\" + path + "): " + RegLastErrorText());
    return clsid;
}

Result<std::string> ClassModule(const std::string& typeName, const std::string& clsid)
{
    // The module is the default value of the class's InprocServer32 key. For example, clsid {X} is
    // looked up at CLSID\{X}\InprocServer32.
    const std::string path = "CLSID\\" + clsid + "\\InprocServer32";
    Key key;
    std::string module;
    // The conditions short-circuit, so a failed open, a failed read and an empty path all give the
    // same error.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS ||
        registry::GetString(key.get(), nullptr, module) != ERROR_SUCCESS || module.empty())
        return Unavailable("the type " + Quoted(typeName) + " has no module (HKEY_CLASSES_ROOT\\" +
                           path + ")");
    return module;
}

// The text of `value` under HKEY_CLASSES_ROOT\`path`; empty when there is none.
std::string ClassValue(const std::string& path, const char* value = nullptr)
{
    Key key;
    std::string text;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS)
        (void)registry::GetString(key.get(), value, text);
    return text;
}

// RegDeleteTree removes the key with all its subkeys. A key that is already absent counts as
// deleted, so a type that was only partly registered can still be cleaned up.
LSTATUS DeleteIfPresent(HKEY root, const std::string& path)
{
    const LSTATUS status = RegDeleteTree(root, path.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// Removes what a module that is gone registered for `typeName`: its class, the
// ProgIDs and type library the class names, the type's plug-in key and its entry
// under the service's plug-in key; all in one registry transaction.
Outcome RemoveOrphanedType(Console& console, const std::string& typeName, const std::string& clsid,
                           const std::string& module)
{
    const std::string classKey = "CLSID\\" + clsid;
    std::vector<std::pair<HKEY, std::string>> keys;
    // Each name is the default value of a subkey of the class key, for example CLSID\{X}\ProgID. A
    // name containing a backslash is skipped, so each deletion stays on a single top-level key.
    for (const char* progIdValue : {"ProgID", "VersionIndependentProgID"}) {
        const std::string progId = ClassValue(classKey + "\\" + progIdValue);
        if (!progId.empty() && progId.find('\\') == std::string::npos)
            keys.emplace_back(HKEY_CLASSES_ROOT, progId);
    }
    // The whole TypeLib\{libid} key is deleted, including every version registered beneath it.
    const std::string libid = ClassValue(classKey + "\\TypeLib");
    if (!libid.empty() && libid.find('\\') == std::string::npos)
        keys.emplace_back(HKEY_CLASSES_ROOT, "TypeLib\\" + libid);
    // All names are read from the class key before anything is deleted, because deleting the class
    // key first would lose them.
    keys.emplace_back(HKEY_CLASSES_ROOT, classKey);
    keys.emplace_back(HKEY_LOCAL_MACHINE,
                      std::string(kPluginKey) + kServiceMonitorIid + "\\" + typeName);
    keys.emplace_back(HKEY_LOCAL_MACHINE,
                      std::string(kServicePluginKey) + kServiceMonitorIid + "\\" + clsid);

    // Any failed delete returns before Commit is reached, so the transaction is never committed in
    // that case.
    registry::Transaction transaction;
    if (transaction.status() != ERROR_SUCCESS)
        return Unavailable("cannot unregister " + Quoted(typeName) + ": " + RegLastErrorText());
    for (const auto& [root, path] : keys) {
        if (DeleteIfPresent(root, path) != ERROR_SUCCESS)
            return Unavailable("cannot unregister " + Quoted(typeName) + ": " + RegLastErrorText());
    }
    if (transaction.Commit() != ERROR_SUCCESS)
        return Unavailable("cannot unregister " + Quoted(typeName) + ": " + RegLastErrorText());
    console.out << "unregistered " << typeName << " (" << module
                << " is gone; its registration was removed)\n";
    return kExitDone;
}

} // namespace

Outcome RegisterModule(Console& console, const std::string& modulePath)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(modulePath, ec))
        return BadInput("cannot register " + Quoted(modulePath) + ": no such file");
    // The module is loaded by its absolute, normalised path. For example, plugins/../x.so run from
    // /opt becomes /opt/x.so, so the path no longer depends on the current directory.
    std::filesystem::path absolute = std::filesystem::absolute(modulePath, ec);
    if (ec)
        return BadInput("cannot register " + Quoted(modulePath) + ": " + ec.message());
    const std::string path = absolute.lexically_normal().string();
    // A file that is no module is bad input; a module that refuses, unavailable.
    if (Result<void> registered =
            com::SelfRegisteringModule::Call(path, com::Registration::Register);
        !registered)
        return Error::Exit(registered.error().kind == ErrorKind::HResult ? kExitUnavailable
                                                                         : kExitUsage,
                           registered.error().message);
    // A bundled type registered by hand is setup's to keep registered again.
    if (Result<void> cleared = ClearSetupMark(absolute.filename().string()); !cleared)
        return Unavailable(cleared.error().message);
    console.out << "registered " << path << '\n';
    return kExitDone;
}

Outcome UnregisterType(Console& console, const std::string& typeName)
{
    Result<std::string> clsid = TypeClassId(typeName);
    if (!clsid)
        return clsid.error();
    Result<std::string> module = ClassModule(typeName, *clsid);
    if (!module)
        return module.error();
    std::error_code ec;
    // Only a clean "does not exist" leads to direct removal. If the existence check itself fails,
    // the module's own unregistration is tried instead.
    if (!std::filesystem::exists(*module, ec) && !ec)
        return RemoveOrphanedType(console, typeName, *clsid, *module);
    // A failure here is always reported as unavailable, even when the module file itself is the
    // problem.
    if (Result<void> unregistered =
            com::SelfRegisteringModule::Call(*module, com::Registration::Unregister);
        !unregistered)
        return Unavailable(unregistered.error().message);
    console.out << "unregistered " << typeName << " (" << *module << ")\n";
    return kExitDone;
}

} // namespace ospreon::ctl
