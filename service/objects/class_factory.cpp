/*
 * Maps each class id of this library to a creation function and a class factory, and answers the
 * module's GetClassObject and CanUnloadNow. kClasses is the one table: ServiceClasses hands it
 * out, and GetClassObject pairs each entry by index with a static factory tied to g_moduleLock.
 * When the lock count falls to zero, or an unload check finds it at zero, the plug-in objects kept
 * for records are released.
 */
#include "service/objects/class_factory.h"

#include "interfaces/guids.h"
#include "platform/com/class_factory.h"
#include "service/objects/com_object.h"
#include "service/objects/com_support.h"
#include "service/objects/config_store.h"
#include "service/objects/plugin_catalog.h"
#include "service/objects/plugin_objects.h"
#include "service/objects/service_control.h"
#include "service/objects/service_status.h"
#include "service/objects/user_file.h"
#include "service/objects/user_ref.h"
#include "service/objects/user_store.h"

namespace ospreon::service {

// constinit makes the lock constant-initialized, so it is ready before any dynamic initializer
// could create an object; the lambda runs when the count falls to zero.
constinit com::ModuleLock g_moduleLock{[] { PluginObjects().ReleaseAll(); }};

namespace {

template <class T> HRESULT Create(REFIID riid, void** object)
{
    return com::CreateObject<T>(riid, object);
}

using ClassFactory = com::ClassFactory<g_moduleLock, HRESULT (*)(REFIID, void**)>;

constexpr ServiceClass kClasses[] = {
    {&CLSID_UserStore, "UserStore", &Create<UserStore>},
    {&CLSID_UserRef, "UserRef", &Create<UserRef>},
    {&CLSID_PluginCatalog, "PluginCatalog", &Create<PluginCatalog>},
    {&CLSID_UserFile, "UserFile", &Create<UserFile>},
    {&CLSID_ServiceControl, "ServiceControl", &Create<ServiceControl>},
    {&CLSID_ConfigStore, "ConfigStore", &Create<ConfigStore>},
    {&CLSID_ServiceStatus, "ServiceStatus", &Create<ServiceStatus>},
};

} // namespace

std::span<const ServiceClass> ServiceClasses()
{
    return kClasses;
}

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Built once, on the first call; entry i must match kClasses[i], because the loop below picks
    // the factory by the table's index.
    static ClassFactory factories[] = {
        ClassFactory(kClasses[0].create), ClassFactory(kClasses[1].create),
        ClassFactory(kClasses[2].create), ClassFactory(kClasses[3].create),
        ClassFactory(kClasses[4].create), ClassFactory(kClasses[5].create),
        ClassFactory(kClasses[6].create),
    };
    // Checks only the count, not the order of the two arrays.
    static_assert(std::size(factories) == std::size(kClasses));
    for (std::size_t i = 0; i < std::size(kClasses); ++i) {
        // Linear search, first match wins; an unknown class id leaves *object null.
        if (*kClasses[i].clsid == clsid)
            return factories[i].QueryInterface(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow()
{
    // Any living object or factory lock keeps the library loaded; only at zero are the kept
    // plug-in objects released.
    if (g_moduleLock.Count() != 0)
        return S_FALSE;
    PluginObjects().ReleaseAll();
    return S_OK;
}

} // namespace ospreon::service
