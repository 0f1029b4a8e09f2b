#pragma once
// Monitor-type discovery: the types the service's plug-in catalogue reports, each
// with the create-command id and menu image it gets. The built-in types have fixed
// ids; every further type gets the next id of a counter that starts afresh at each
// discovery, so the same catalogue always gives the same ids.

#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "interfaces/plugin_catalog.h"

namespace ospreon::console {

struct DiscoveredType
{
    unsigned id;
    QString name; // as the service reported it
    int image;    // index into the list's type images
};

// The id and image for a reported name (case ignored for the built-in names);
// `counter` hands out the ids of further types (increased before use).
DiscoveredType MapTypeName(const QString& name, unsigned& counter);

// Whether the type of `id` has no type page of its own, so its name is kept.
bool KeepsTypeName(unsigned id);

// Asks `catalog` for its types (the list, each entry's IPluginInfo name), maps
// each, and stores in `pluginTypeNames` (emptied first) the names of the types
// that keep theirs. Entries that do not answer are skipped. nullopt when the
// catalogue itself fails (Plugins, or a reference that cannot be made).
std::optional<std::vector<DiscoveredType>>
DiscoverTypes(IPluginCatalog* catalog, std::map<unsigned, QString>& pluginTypeNames);

} // namespace ospreon::console
