/*
 * Creates the service's COM objects on the local host and opens its records and configuration for
 * the console. CreateServiceObject gets one interface through Activate. When that fails, it prints
 * the cause to stderr and shows it in a message box above the setup remedy. Both OpenRecord forms
 * open a record by name, and the second creates the user store first. ReadConfigText,
 * OpenWardenhostSection and ReloadService read the configuration, and ReloadService passes the
 * ControlPass value to the service's Reload.
 */
#include "console/core/service_objects.h"

#include <cstdio>

#include "console/ui/prompter.h"
#include "interfaces/guids.h"
#include "interfaces/service_control.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/com/variant_interface.h"
#include "platform/os/host.h"
#include "service/client/service_client.h"

namespace ospreon::console {

namespace {

// What COM calls class context 21: in-process, local or remote server.
constexpr DWORD kServiceContext = CLSCTX_SERVER;

ComPtr<IUnknown> Activate(REFCLSID clsid, REFIID iid, HRESULT& hr)
{
    com::Bstr host(os::LocalHostName());
    COSERVERINFO server{0, host.get(), nullptr, 0};
    MULTI_QI query{&iid, nullptr, S_OK};
    hr = CoCreateInstanceEx(clsid, nullptr, kServiceContext, &server, 1, &query);
    // The call can succeed while the one requested interface fails; that interface's own code then
    // becomes the result.
    if (SUCCEEDED(hr) && FAILED(query.hr))
        hr = query.hr;
    if (FAILED(hr)) {
        // Any pointer returned alongside a failure is released here, and the caller gets an empty
        // pointer.
        if (query.pItf)
            query.pItf->Release();
        return {};
    }
    return ComPtr<IUnknown>::Attach(query.pItf);
}

} // namespace

ComPtr<IUnknown> CreateServiceObject(REFCLSID clsid, REFIID iid)
{
    HRESULT hr = S_OK;
    ComPtr<IUnknown> object = Activate(clsid, iid, hr);
    if (object)
        return object;
    // The message is the program's; below it the cause and what to do about it.
    std::string reason = com::LastActivationError();
    // The cause is the described hr followed by ": " and the activation error, or the described hr
    // alone when there is no activation error.
    const std::string cause = com::DescribeHResult(hr) + (reason.empty() ? "" : ": " + reason);
    std::fprintf(stderr, "ospreon: cannot create %s: %s\n", com::GuidToString(clsid).c_str(),
                 cause.c_str());
    ui::MessageBoxWithDetails(QString::fromLatin1(kNotRegisteredMessage),
                              QString::fromStdString(cause) + QStringLiteral("\n\n") +
                                  QString::fromLatin1(kSetupRemedy));
    return {};
}

ComPtr<IUser> OpenRecord(IUserStore* store, const std::string& name)
{
    Result<ComPtr<IUser>> record = client::OpenRecord(store, name);
    // A failure here goes only to stderr, with no message box.
    if (!record) {
        std::fprintf(stderr, "ospreon: %s\n", record.error().message.c_str());
        return {};
    }
    return std::move(*record);
}

ComPtr<IUser> OpenRecord(const std::string& name)
{
    ComPtr<IUserStore> store = CreateServiceObject<IUserStore>(CLSID_UserStore);
    if (!store)
        return {};
    return OpenRecord(store.get(), name);
}

HRESULT ReadConfigText(IConfigStore* config, const std::string& name, std::string& text)
{
    com::Bstr key(name);
    com::Variant value;
    if (HRESULT hr = config->get_Value(key.get(), value.put()); FAILED(hr))
        return hr;
    return value.ToString(text);
}

ComPtr<IConfigStore> OpenWardenhostSection()
{
    ComPtr<IConfigStore> config = CreateServiceObject<IConfigStore>(CLSID_ConfigStore);
    if (!config)
        return nullptr;
    com::Bstr section("Wardenhost");
    // The section is opened on the store object itself, and that object is then returned.
    if (FAILED(config->OpenSection(section.get())))
        return nullptr;
    return config;
}

void ReloadService(IConfigStore* config)
{
    ComPtr<IServiceControl> control = CreateServiceObject<IServiceControl>(CLSID_ServiceControl);
    if (!control)
        return;
    std::string password;
    // An unreadable ControlPass sends an empty password, and Reload's result is ignored.
    if (FAILED(ReadConfigText(config, "ControlPass", password)))
        password.clear();
    com::Bstr text(password);
    (void)control->Reload(text.get());
}

} // namespace ospreon::console
