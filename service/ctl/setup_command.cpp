/*
 * Runs wardenctl setup in a fixed order: prepare the data folder, register the service objects,
 * check the store, seed registry defaults, install and register the bundled plug-ins, and fill in
 * missing configuration values. The first failing step ends the setup, and the steps after it do
 * not run. Setup leaves existing choices alone: registry defaults and configuration values are
 * written only where absent, and a bundled plug-in the user unregistered after setup marked it
 * stays unregistered. The folder holding the service library and plug-ins comes from an
 * environment variable or from where this code's own library lies. Concurrent setups are
 * serialised by a named lock.
 */
#include "service/ctl/setup_command.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <sys/random.h>
#include <sys/stat.h>

#include "interfaces/guids.h"
#include "interfaces/service_control.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/self_registration.h"
#include "platform/com/variant.h"
#include "platform/os/named_lock.h"
#include "platform/os/paths.h"
#include "platform/registry/registry.h"
#include "service/ctl/bundled_plugins.h"
#include "service/ctl/service_access.h"

namespace ospreon::ctl {

namespace {

namespace fs = std::filesystem;
using registry::Key;

constexpr char kServiceKey[] = "SOFTWARE\\Brackwater\\RELAYMOOR\\Services\\Wardenhost";
constexpr char kServiceLibrary[] = "libwardenhost.so";

std::string SystemError(int error)
{
    // Turns an errno value into its text through the generic category.
    return std::error_code(error, std::generic_category()).message();
}

Result<void> CreateHome(const fs::path& home)
{
    std::error_code ec;
    // An existing home is left as it is. Otherwise the parents are created with default
    // permissions and the home itself with 0700. EEXIST is accepted, since another setup may
    // create it at the same moment.
    if (!fs::is_directory(home, ec)) {
        if (home.has_parent_path())
            fs::create_directories(home.parent_path(), ec);
        if (ec)
            return Unavailable("cannot create " + home.parent_path().string() + ": " +
                               ec.message());
        if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST)
            return Unavailable("cannot create " + home.string() + ": " + SystemError(errno));
    }
    // Checks only that the log and plugins folders, as os::HomeFolder names them, exist below the
    // home. A missing one stops the setup.
    for (const char* name : {"log", "plugins"}) {
        const fs::path folder = os::HomeFolder(name);
        if (!fs::is_directory(folder, ec))
            return Unavailable("cannot create " + folder.string());
    }
    return {};
}

Result<void> RegisterServiceClasses(Console& console, const fs::path& libraryFolder)
{
    // Without the service library nothing else can work, so its absence stops the setup with a
    // hint about which target to build.
    const fs::path library = libraryFolder / kServiceLibrary;
    std::error_code ec;
    if (!fs::exists(library, ec))
        return Unavailable("the service objects are not built: no " + library.string() +
                           " (build the target ospreon_wardenhost)");
    Result<void> registered =
        com::SelfRegisteringModule::Call(library, com::Registration::Register);
    if (!registered)
        return Unavailable(registered.error().message);
    console.out << "service objects: registered " << library.string() << '\n';
    return {};
}

Result<Key> CreateKey(HKEY root, const std::string& path, const char* rootName)
{
    Key key;
    // RegCreateKeyEx opens the key if it exists and creates it otherwise, so running setup again
    // does not fail here.
    if (RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return Unavailable(std::string("cannot create ") + rootName + "\\" + path + ": " +
                           RegLastErrorText());
    return key;
}

// Writes the default value of root\path unless it has one: what a user changed
// stays as it is.
Result<void> SeedDefaultValue(HKEY root, const std::string& path, const char* rootName,
                              const std::string& value)
{
    Result<Key> key = CreateKey(root, path, rootName);
    if (!key)
        return key.error();
    std::string present;
    // Any readable default value counts as present, even an empty one.
    if (registry::GetString(key->get(), nullptr, present) == ERROR_SUCCESS)
        return {};
    if (registry::SetString(key->get(), nullptr, value) != ERROR_SUCCESS)
        return Unavailable(std::string("cannot write ") + rootName + "\\" + path + ": " +
                           RegLastErrorText());
    return {};
}

Result<void> SeedRegistry()
{
    // Only the key is created here, and no value is written. register_commands removes per-class
    // entries from below this same path.
    const std::string interfaceKey = std::string(kServiceKey) + "\\" + kServiceMonitorIid;
    if (Result<Key> key = CreateKey(HKEY_LOCAL_MACHINE, interfaceKey, "HKEY_LOCAL_MACHINE"); !key)
        return key.error();
    // Each default is seeded only if absent; the .htm default is seeded before the open command.
    if (Result<void> seeded =
            SeedDefaultValue(HKEY_CLASSES_ROOT, ".htm", "HKEY_CLASSES_ROOT", "htmlfile");
        !seeded)
        return seeded;
    return SeedDefaultValue(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command",
                            "HKEY_CLASSES_ROOT", "xdg-open \"%1\"");
}

Result<void> InstallPlugins(Console& console, const fs::path& libraryFolder)
{
    const fs::path plugins = os::HomeFolder("plugins");
    for (const BundledPlugin& plugin : kBundledPlugins) {
        const char* name = plugin.module;
        const fs::path source = libraryFolder / name;
        std::error_code ec;
        // A plug-in that was not built is reported and skipped. It does not stop the setup.
        if (!fs::exists(source, ec)) {
            console.out << "plug-in " << name << ": not built\n";
            continue;
        }
        const fs::path target = plugins / name;
        // The bool decides whether "copied, " is printed in the result lines below.
        Result<bool> copied = com::CopyModule(source, target);
        if (!copied)
            return Unavailable("cannot copy " + source.string() + " to " + target.string() + ": " +
                               copied.error().message);
        Result<bool> marked = HasSetupMark(name);
        if (!marked)
            return Unavailable(marked.error().message);
        // Registered once before and gone now: the user removed the type.
        if (*marked && !ClassRegistered(plugin.clsid)) {
            console.out << "plug-in " << name << ": " << (*copied ? "copied, " : "")
                        << "removed by the user, left unregistered\n";
            continue;
        }
        Result<void> registered =
            com::SelfRegisteringModule::Call(target, com::Registration::Register);
        if (!registered)
            return Unavailable(registered.error().message);
        // The mark is set only on the first registration. For example: the first run registers and
        // marks the plug-in; if the user then unregisters the type, later runs see the mark
        // without a registered class and skip it; if register is run by hand, the mark is cleared,
        // so the next setup registers and marks it again.
        if (!*marked) {
            if (Result<void> mark = SetSetupMark(name); !mark)
                return Unavailable(mark.error().message);
        }
        console.out << "plug-in " << name << ": " << (*copied ? "copied, " : "") << "registered "
                    << target.string() << '\n';
    }
    return {};
}

// Never takes an empty or damaged store for a new one: the setup stops, unless
// asked to keep it aside (through the service control) and begin a new one.
Result<void> CheckStore(Console& console, bool rebuild)
{
    Result<ComPtr<IServiceControl>> control =
        Create<IServiceControl>(CLSID_ServiceControl, "the service control");
    if (!control)
        return control.error();
    const HRESULT checked = (*control)->CheckStore();
    if (SUCCEEDED(checked)) {
        // "not damaged" is printed only for S_OK in rebuild mode; any other success code passes
        // silently.
        if (rebuild && checked == S_OK)
            console.out << "store: not damaged, kept as it is\n";
        return {};
    }
    // The reason describes the failed check, and it is printed only after the rebuild has
    // succeeded.
    const std::string why = FailureReason(checked);
    if (!rebuild)
        return Unavailable(why);
    com::Bstr keptAs;
    if (HRESULT hr = (*control)->RebuildStore(keptAs.put()); FAILED(hr))
        return Unavailable("cannot rebuild the store: " + FailureReason(hr));
    console.out << "store: " << why << "\nstore: the old file is kept as " << keptAs.utf8()
                << "; a new store is made (import the monitors again from the backup file: "
                   "wardenctl import FILE)\n";
    return {};
}

Result<void> FillConfig(Console& console, const fs::path& home)
{
    Result<ComPtr<IConfigStore>> config = OpenConfig();
    if (!config)
        return config.error();
    // A password is drawn on every run, but it is written only when ControlPass is absent.
    Result<std::string> password = NewControlPassword();
    if (!password)
        return password.error();
    const std::array<std::pair<const char*, std::string>, 3> defaults{{
        {"LogFile", (home / "log" / "Wardenhost%d%m%y.log").string()},
        {"BackupFile", (home / "backup.Mnt").string()},
        {"ControlPass", *password},
    }};
    std::vector<std::string> filled;
    for (const auto& [name, value] : defaults) {
        Result<std::optional<std::string>> present = ReadConfig(config->get(), name);
        if (!present)
            return present.error();
        // Any existing value is kept, even an empty one.
        if (*present)
            continue;
        com::Bstr key(name);
        com::Variant text(value);
        if (HRESULT hr = (*config)->put_Value(key.get(), text.get()); FAILED(hr))
            return Unavailable(std::string("cannot set the configuration value ") + name + ": " +
                               FailureReason(hr));
        filled.push_back(name);
    }
    // Save runs only when at least one value was written.
    if (filled.empty()) {
        console.out << "config: complete\n";
        return {};
    }
    if (HRESULT hr = (*config)->Save(); FAILED(hr))
        return Unavailable("cannot save the configuration: " + FailureReason(hr));
    console.out << "config: set";
    // For example, this prints "config: set LogFile, ControlPass".
    for (std::size_t i = 0; i < filled.size(); ++i)
        console.out << (i ? ", " : " ") << filled[i];
    console.out << '\n';
    return {};
}

} // namespace

fs::path LibraryFolder()
{
    // A non-empty OSPREON_LIB_DIR takes precedence. If it cannot be made absolute, it is used as
    // given.
    if (const char* folder = std::getenv("OSPREON_LIB_DIR"); folder && *folder) {
        std::error_code ec;
        fs::path absolute = fs::absolute(folder, ec);
        return ec ? fs::path(folder) : absolute.lexically_normal();
    }
    // This code's own library lies beside the service objects and the bundled
    // modules, in the build tree (<build>/lib) as in an installed tree
    // (<prefix>/<libdir>/ospreon).
    Dl_info info{};
    // dladdr on this function's own address names the loaded file that contains it. canonical
    // resolves symlinks, and if that fails the raw file name's folder is used. If dladdr fails,
    // the result is an empty path.
    if (::dladdr(reinterpret_cast<const void*>(&LibraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    const fs::path library = fs::canonical(info.dli_fname, ec);
    return ec ? fs::path(info.dli_fname).parent_path() : library.parent_path();
}

Result<std::string> NewControlPassword()
{
    // 12 random bytes give 24 lowercase hex characters. getrandom may return fewer bytes than
    // asked, so the loop keeps filling, and EINTR is simply retried.
    std::array<unsigned char, 12> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Unavailable("cannot draw a random control password: " + SystemError(errno));
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        // The high nibble comes first. For example, byte 0x3c becomes "3c".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

namespace {

constexpr char kSetupLock[] = "wardenctl-setup";
// How long Acquire waits for an earlier setup to release the lock.
constexpr std::chrono::seconds kSetupWait{120};

} // namespace

Outcome RunSetup(Console& console, bool rebuild)
{
    std::error_code ec;
    fs::path home = fs::absolute(os::Home(), ec);
    if (ec)
        return Unavailable("cannot find the data folder: " + ec.message());
    home = home.lexically_normal();
    if (!home.has_filename()) // "/data/ospreon/"
        home = home.parent_path();
    // The home is created before the lock is held, which is why CreateHome accepts EEXIST.
    if (Result<void> created = CreateHome(home); !created)
        return created.error();
    // Setups started together run one after another: each then finds what the one
    // before it wrote, so they agree on one "ControlPass", which is written only
    // where it is absent.
    Result<os::NamedLock> turn = os::NamedLock::Acquire(kSetupLock, kSetupWait);
    if (!turn)
        return Unavailable("cannot wait for another setup: " + turn.error().message);
    console.out << "home: " << home.string() << '\n';

    // The service library is registered before CheckStore and FillConfig, which create their
    // objects by class id.
    const fs::path libraryFolder = LibraryFolder();
    if (Result<void> registered = RegisterServiceClasses(console, libraryFolder); !registered)
        return registered.error();
    if (Result<void> checked = CheckStore(console, rebuild); !checked)
        return checked.error();
    if (Result<void> seeded = SeedRegistry(); !seeded)
        return seeded.error();
    if (Result<void> installed = InstallPlugins(console, libraryFolder); !installed)
        return installed.error();
    if (Result<void> filled = FillConfig(console, home); !filled)
        return filled.error();
    return kExitDone;
}

} // namespace ospreon::ctl
