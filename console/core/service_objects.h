#pragma once
// The monitor service as the console reaches it: every object is created for one
// operation and released when its holder ends; nothing of the service is cached.
// Records are named, opened and listed by the client library (service/client),
// as wardenctl and the daemon do; this adds the console's activation and its
// message for a service that cannot be reached.

#include <string>

#include "interfaces/config_store.h"
#include "interfaces/user.h"
#include "interfaces/user_ref.h"
#include "interfaces/user_store.h"
#include "platform/com/com_ptr.h"

namespace ospreon::console {

using com::ComPtr;

inline const char kNotRegisteredMessage[] =
    "Some components are not registered in the windows registry!";
// What the user can do about it, below the cause.
inline const char kSetupRemedy[] =
    "Run `wardenctl setup` to prepare the data folder (OSPREON_HOME), and make sure "
    "it can be written.";

// Activates `clsid` on the local computer (in-process, local or remote server) for
// `iid`. On failure the user is told "Some components are not registered in the
// windows registry!", with the cause and the remedy below it (the cause also goes
// to the program's standard error), and the result is null.
ComPtr<IUnknown> CreateServiceObject(REFCLSID clsid, REFIID iid);

template <class T> ComPtr<T> CreateServiceObject(REFCLSID clsid)
{
    ComPtr<IUnknown> object = CreateServiceObject(clsid, uuidof<T>());
    return ComPtr<T>::Attach(static_cast<T*>(object.detach()));
}

// The live record `name` of `store`; null when it cannot be opened (the reason goes
// to the program's standard error).
ComPtr<IUser> OpenRecord(IUserStore* store, const std::string& name);

// The same for a list row's monitor: the store first (with the message of
// CreateServiceObject when it cannot be made).
ComPtr<IUser> OpenRecord(const std::string& name);

// `name`'s value of the opened configuration section as text.
[[nodiscard]] HRESULT ReadConfigText(IConfigStore* config, const std::string& name,
                                     std::string& text);

// The configuration section "Wardenhost", opened; null when it cannot be had (the
// message of CreateServiceObject was shown when the object could not be made).
ComPtr<IConfigStore> OpenWardenhostSection();

// Asks the service to reload its settings after the console changed them: an
// IServiceControl (CreateServiceObject) reloads with "ControlPass" of `config`, the
// opened section "Wardenhost". The service's answer is not the console's concern.
void ReloadService(IConfigStore* config);

} // namespace ospreon::console
