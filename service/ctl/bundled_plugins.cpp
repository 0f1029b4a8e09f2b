/*
 * Keeps setup's marks in HKEY_LOCAL_MACHINE, one string value per module file name under a single
 * key, where only a value's presence matters. It also tells whether a COM class has an in-process
 * server registered.
 */
#include "service/ctl/bundled_plugins.h"

#include <string>

#include "platform/com/guid.h"
#include "platform/registry/registry.h"

namespace ospreon::ctl {

namespace {

namespace fs = std::filesystem;

// Values named by module file name; present: setup registered that module once.
constexpr char kMarkKey[] = "SOFTWARE\\Brackwater\\Ospreon\\Setup\\Registered";

} // namespace

// A missing key and a missing value both read as no mark; any other failure, of the open or of the
// read, becomes a Win32 Error naming the key.
Result<bool> HasSetupMark(const std::string& module)
{
    registry::Key key;
    LSTATUS status = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kMarkKey, 0, KEY_READ, key.put());
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    std::string value;
    if (status == ERROR_SUCCESS)
        status = registry::GetString(key.get(), module.c_str(), value);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS)
        return Error::Win32(status, std::string("cannot read HKEY_LOCAL_MACHINE\\") + kMarkKey +
                                        ": " + RegLastErrorText());
    return true;
}

// Creates the key when needed; the text stored is never checked, since HasSetupMark only tests
// that the value exists.
Result<void> SetSetupMark(const std::string& module)
{
    registry::Key key;
    LSTATUS status =
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, kMarkKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    if (status == ERROR_SUCCESS)
        status = registry::SetString(key.get(), module.c_str(), "registered by setup");
    if (status != ERROR_SUCCESS)
        return Error::Win32(status, std::string("cannot write HKEY_LOCAL_MACHINE\\") + kMarkKey +
                                        ": " + RegLastErrorText());
    return {};
}

// Removing a mark that is absent, or from a key that does not exist, succeeds, so clearing twice
// is harmless.
Result<void> ClearSetupMark(const std::string& module)
{
    registry::Key key;
    LSTATUS status = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kMarkKey, 0, KEY_ALL_ACCESS, key.put());
    if (status == ERROR_SUCCESS)
        status = RegDeleteValue(key.get(), module.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return Error::Win32(status, std::string("cannot write HKEY_LOCAL_MACHINE\\") + kMarkKey +
                                        ": " + RegLastErrorText());
    return {};
}

// True only when HKEY_CLASSES_ROOT\CLSID\<guid>\InprocServer32 opens for reading; any failure,
// denied access included, reads as not registered.
bool ClassRegistered(const CLSID& clsid)
{
    const std::string path = "CLSID\\" + com::GuidToString(clsid) + "\\InprocServer32";
    registry::Key key;
    return RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

} // namespace ospreon::ctl
