/*
 * Loads a module from its absolute, normalised path into a SharedLibrary that
 * SelfRegisteringModule owns. It checks that the module exports the function for the requested
 * registration, calls it, and turns a failing HRESULT into an error that names the file. The
 * library stays loaded as long as the SelfRegisteringModule lives, and Call does Load and Run on
 * one temporary object. CopyModule hands the copy to os::CopyIfChanged with the module size bound.
 */
#include "platform/com/self_registration.h"

#include <system_error>

#include "platform/com/activation.h"
#include "platform/os/file_io.h"
#include "platform/os/shared_library.h"

namespace ospreon::com {

namespace {

// Provides and Run both look up the name here, so the check and the call always concern the same
// export.
const char* ExportName(Registration what)
{
    return what == Registration::Register ? "DllRegisterServer" : "DllUnregisterServer";
}

// Larger than any module we ship by far; a bigger file is not a module.
constexpr std::size_t kMaxModuleSize = std::size_t{1} << 30;

// For example, /opt/m.so becomes "/opt/m.so" within the messages.
std::string Quoted(const std::string& text)
{
    return '"' + text + '"';
}

} // namespace

// These are defaulted here, where SharedLibrary is a complete type, because the unique_ptr in the
// header cannot destroy a type that is only declared there.
SelfRegisteringModule::SelfRegisteringModule(SelfRegisteringModule&&) noexcept = default;
SelfRegisteringModule& SelfRegisteringModule::operator=(SelfRegisteringModule&&) noexcept = default;
SelfRegisteringModule::~SelfRegisteringModule() = default;

Result<SelfRegisteringModule> SelfRegisteringModule::Load(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return Error::Errno(ec.value(),
                            "cannot load " + Quoted(path.string()) + ": " + ec.message());
    SelfRegisteringModule module;
    // For example, /opt/a/../m.so becomes /opt/m.so. This string is what gets opened, returned by
    // path() and quoted in every message.
    module.m_path = absolute.lexically_normal().string();
    Result<os::SharedLibrary> library = os::SharedLibrary::Open(module.m_path);
    if (!library)
        return Error::Plain("cannot load " + Quoted(module.m_path) + ": " +
                            library.error().message);
    // Held through a pointer because the header only declares SharedLibrary.
    module.m_library = std::make_unique<os::SharedLibrary>(std::move(*library));
    return module;
}

Result<void> SelfRegisteringModule::Call(const std::filesystem::path& path, Registration what)
{
    Result<SelfRegisteringModule> module = Load(path);
    if (!module)
        return module.error();
    // The temporary module is destroyed on return, which unloads the library after the export has
    // run.
    return module->Run(what);
}

Result<void> SelfRegisteringModule::Provides(Registration what) const
{
    // A moved-from module has no library and so reads as not providing the export.
    if (!m_library || !m_library->Symbol(ExportName(what)))
        return Error::Plain(Quoted(m_path) + " has no " + ExportName(what) +
                            ": it is not a self-registering module");
    return {};
}

Result<void> SelfRegisteringModule::Run(Registration what)
{
    if (Result<void> provided = Provides(what); !provided)
        return provided;
    using ExportFn = HRESULT (*)();
    // Provides has just confirmed the symbol, so FunctionNamed is only asked for one that exists.
    const HRESULT hr = m_library->FunctionNamed<ExportFn>(ExportName(what))();
    // The error carries `hr` as its code, unlike the load and export errors.
    if (FAILED(hr))
        return Error::HResult(hr, Quoted(m_path) +
                                      (what == Registration::Register ? " failed to register: "
                                                                      : " failed to unregister: ") +
                                      DescribeHResult(hr));
    return {};
}

Result<bool> CopyModule(const std::filesystem::path& source, const std::filesystem::path& target)
{
    return os::CopyIfChanged(source, target, kMaxModuleSize, 0700);
}

} // namespace ospreon::com
