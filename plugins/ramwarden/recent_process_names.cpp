/*
 * Lists the running process names under one mutex and keeps the latest listing, with the proc root
 * it came from, handing the same shared vector to every caller while it is new enough.
 */
#include "plugins/ramwarden/recent_process_names.h"

#include "platform/os/paths.h"

namespace ospreon::ramwarden {

RecentProcessNames::Listing RecentProcessNames::Since(Clock::time_point since)
{
    // One lister at a time: the checks that wait take its listing.
    std::lock_guard lock(m_mutex);
    const std::string root = os::ProcRoot().string();
    // A failed listing (null processes) or one taken from another proc root is never reused.
    if (m_listing.processes && root == m_root && m_listing.taken >= since)
        return m_listing;
    Listing listing;
    listing.taken = Clock::now();
    if (Result<std::vector<os::ProcessName>> listed = os::ListProcessNames())
        listing.processes =
            std::make_shared<const std::vector<os::ProcessName>>(std::move(*listed));
    m_root = root;
    m_listing = listing;
    return listing;
}

RecentProcessNames& RecentProcessNames::Shared()
{
    static RecentProcessNames shared;
    return shared;
}

} // namespace ospreon::ramwarden
