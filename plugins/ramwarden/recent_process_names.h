#pragma once
// The names of the running processes, listed at most kReuse ago and shared by
// every process check of this process, so that a hundred checks a second list the
// process table about once a second, not a hundred times. A listing is only a map
// of names to process ids: a check confirms each process it matches, and reads its
// memory, at the time of the check, and lists afresh when the shared listing
// finds nothing (a process started since is found).

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/process_list.h"

namespace ospreon::ramwarden {

class RecentProcessNames
{
public:
    using Clock = std::chrono::steady_clock;
    // How long a listing serves the checks that follow it.
    static constexpr std::chrono::milliseconds kReuse{1000};

    struct Listing
    {
        std::shared_ptr<const std::vector<os::ProcessName>> processes; // null: none could be had
        Clock::time_point taken{};
    };

    // A listing taken after `since`, listing now unless another thread has done
    // so since; with `since` at kReuse before now, any recent listing serves.
    Listing Since(Clock::time_point since);

    // The one shared by the process checks of this process.
    static RecentProcessNames& Shared();

private:
    std::mutex m_mutex;
    std::string m_root; // the proc root the listing was taken from
    Listing m_listing;
};

} // namespace ospreon::ramwarden
