#pragma once
// A module's own registration: the in-process server file is loaded and its
// DllRegisterServer or DllUnregisterServer called, then it is unloaded again. The
// front ends that add and remove monitor types (the console, wardenctl) and setup
// all go through here.
//
// Loading and calling are two steps, so a caller can find out that a module does
// not load before it changes anything else (the console deletes the monitors of a
// type only once the type's module has loaded). Every failure names the file and
// says why: "cannot load "PATH": <the loader's text>", ""PATH" has no
// DllUnregisterServer: it is not a self-registering module", ""PATH" failed to
// register: 0x80004005 unspecified failure" (this last one with the HRESULT as its
// code, the others without).

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/result.h"

namespace ospreon::os {
class SharedLibrary;
}

namespace ospreon::com {

enum class Registration
{
    Register,  // DllRegisterServer
    Unregister // DllUnregisterServer
};

class SelfRegisteringModule
{
public:
    SelfRegisteringModule(SelfRegisteringModule&&) noexcept;
    SelfRegisteringModule& operator=(SelfRegisteringModule&&) noexcept;
    ~SelfRegisteringModule();

    // Loads the module at `path`, made absolute so that what it registers names an
    // absolute path.
    [[nodiscard]] static Result<SelfRegisteringModule> Load(const std::filesystem::path& path);
    // Load, then Run.
    [[nodiscard]] static Result<void> Call(const std::filesystem::path& path, Registration what);

    // The absolute path it was loaded from.
    const std::string& path() const { return m_path; }

    // Whether the module exports the function that does `what`; the error says it
    // does not.
    [[nodiscard]] Result<void> Provides(Registration what) const;

    // Calls the export that does `what`. The module's shared libraries stay loaded
    // after it unloads (they are linked with -z nodelete), and with them their
    // process-wide state.
    [[nodiscard]] Result<void> Run(Registration what);

private:
    SelfRegisteringModule() = default;

    std::unique_ptr<os::SharedLibrary> m_library;
    std::string m_path;
};

// Copies the module file `source` to `target` unless `target` already has the same
// bytes (os::CopyIfChanged: written beside it and renamed over it, so a module in
// use is never seen half written); true when it copied.
[[nodiscard]] Result<bool> CopyModule(const std::filesystem::path& source,
                                      const std::filesystem::path& target);

} // namespace ospreon::com
