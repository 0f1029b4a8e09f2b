#pragma once
// The monitor service as the console reaches it: every object is created for one
// operation and released when its holder ends; nothing of the service is cached.

#include <string>

#include "interfaces/user.h"
#include "interfaces/user_ref.h"
#include "interfaces/user_store.h"
#include "platform/com/com_ptr.h"

namespace ospreon::console {

using com::ComPtr;

inline const char kNotRegisteredMessage[] =
    "Some components are not registered in the windows registry!";

// Activates `clsid` on the local computer (in-process, local or remote server) for
// `iid`. On failure the user is told "Some components are not registered in the
// windows registry!" (the reason goes to the program's standard error) and the
// result is null.
ComPtr<IUnknown> CreateServiceObject(REFCLSID clsid, REFIID iid);

template <class T> ComPtr<T> CreateServiceObject(REFCLSID clsid)
{
    ComPtr<IUnknown> object = CreateServiceObject(clsid, uuidof<T>());
    return ComPtr<T>::Attach(static_cast<T*>(object.detach()));
}

// The same activation without the message (record references).
ComPtr<IUnknown> CreateLocalObject(REFCLSID clsid, REFIID iid);

template <class T> ComPtr<T> CreateLocalObject(REFCLSID clsid)
{
    ComPtr<IUnknown> object = CreateLocalObject(clsid, uuidof<T>());
    return ComPtr<T>::Attach(static_cast<T*>(object.detach()));
}

// Names the record `name` on `ref`: Provider first, then Name.
[[nodiscard]] HRESULT NameRecord(IUserRef* ref, const std::string& name);

// The live record `name`: a reference named, Open in `store`, its Object as IUser.
// Null when any step fails.
ComPtr<IUser> OpenRecord(IUserStore* store, const std::string& name);

} // namespace ospreon::console
