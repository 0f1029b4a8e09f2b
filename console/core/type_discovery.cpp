/*
 * Turns the service's plug-in catalogue into menu entries. DiscoverTypes lists the catalogue,
 * MapTypeName gives each reported name a command id and an image, and KeepsTypeName chooses which
 * ids keep their name in the caller's map. Known names get the fixed ids of the built-in table.
 * Unknown names take consecutive ids from a counter reset to kFurtherTypeCounterStart on every
 * discovery, so the name map is rebuilt with every discovery.
 */
#include "console/core/type_discovery.h"

#include <array>
#include <cstdio>

#include "console/core/command_ids.h"
#include "console/core/service_objects.h"
#include "interfaces/guids.h"
#include "interfaces/plugin_info.h"
#include "interfaces/plugin_list.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/com/variant_interface.h"
#include "service/client/service_client.h"

namespace ospreon::console {

namespace {

struct BuiltInType
{
    const char* name;
    unsigned id;
    int image;
};

constexpr std::array<BuiltInType, 7> kBuiltInTypes{{
    {"pagewarden", ID_CREATE_PAGEWARDEN, 1},
    {"mailboxwarden", ID_CREATE_MAILBOXWARDEN, 5},
    {"relaywarden", ID_CREATE_RELAYWARDEN, 3},
    {"daemonwarden", ID_CREATE_DAEMONWARDEN, 6},
    {"loadwarden", ID_CREATE_LOADWARDEN, 6},
    {"volumewarden", ID_CREATE_VOLUMEWARDEN, 6},
    {"ramwarden", ID_CREATE_RAMWARDEN, 6},
}};

// Ids are pre-incremented, so the first further type gets 60008 and the second 60009.
constexpr unsigned kFurtherTypeCounterStart = 60007;
constexpr int kFurtherTypeImage = 6;

} // namespace

DiscoveredType MapTypeName(const QString& name, unsigned& counter)
{
    // Case is ignored but the reported spelling is returned: "PageWarden" gets
    // ID_CREATE_PAGEWARDEN and image 1 and keeps its capitals.
    for (const BuiltInType& type : kBuiltInTypes) {
        if (name.compare(QLatin1String(type.name), Qt::CaseInsensitive) == 0)
            return {type.id, name, type.image};
    }
    return {++counter, name, kFurtherTypeImage};
}

bool KeepsTypeName(unsigned id)
{
    // Strictly above the counter start, so every id MapTypeName hands to an unknown name counts,
    // and the start value itself never does.
    return id == ID_CREATE_DAEMONWARDEN || id == ID_CREATE_LOADWARDEN ||
           id == ID_CREATE_RAMWARDEN || id >= kFurtherTypeCounterStart + 1;
}

std::optional<std::vector<DiscoveredType>>
DiscoverTypes(IPluginCatalog* catalog, std::map<unsigned, QString>& pluginTypeNames)
{
    Result<ComPtr<IPluginList>> plugins = client::PluginList(catalog);
    if (!plugins) {
        std::fprintf(stderr, "ospreon: %s\n", plugins.error().message.c_str());
        return std::nullopt;
    }
    std::vector<DiscoveredType> types;
    IPluginList* list = plugins->get();
    LONG count = 0;
    // A count that cannot be read gives an empty list rather than nullopt, and the name map is
    // left as it was.
    if (FAILED(list->get_Count(&count)))
        return types;
    // The menu built from this discovery gives its ids out afresh: the names go with
    // them, so a command always creates the type its item showed.
    pluginTypeNames.clear();
    unsigned counter = kFurtherTypeCounterStart;
    // Items are numbered from 1. A skipped entry takes no id, so the ids of later types depend
    // only on the entries that answered.
    for (LONG index = 1; index <= count; ++index) {
        com::Variant item;
        if (FAILED(list->get_Item(index, item.put())))
            continue;
        ComPtr<IPluginInfo> info = com::FromVariant<IPluginInfo>(item.get());
        com::Bstr name;
        if (!info || FAILED(info->get_Name(name.put())))
            continue;
        DiscoveredType type =
            MapTypeName(QString::fromStdString(com::BstrToUtf8(name.get())), counter);
        if (KeepsTypeName(type.id))
            pluginTypeNames.emplace(type.id, type.name);
        types.push_back(std::move(type));
    }
    return types;
}

} // namespace ospreon::console
