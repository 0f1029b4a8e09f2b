#pragma once
// run/wardenhost.pending: the monitors' states that the store refused when the
// daemon stopped (the disk full, a lock that outlasted the stop), so that the next
// start neither repeats an alarm that went out nor forgets one that is owed. Its
// room is allocated when the daemon starts (the file is that long; a zero byte ends
// its text), so that it can be written on a disk that has filled since; the next
// start takes its states over those of the store and empties it once the store
// has them.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/result.h"
#include "platform/os/unique_fd.h"
#include "service/store/monitor_state.h"

namespace ospreon::daemon {

using NamedStates = std::vector<std::pair<std::string, store::MonitorState>>;

class PendingStates
{
public:
    // Room for this many bytes of states; more are not kept.
    static constexpr std::size_t kRoom = 256 * 1024;

    // Opens (creating) the file and reserves its room.
    static Result<PendingStates> Open(const std::filesystem::path& runFolder);

    [[nodiscard]] Result<NamedStates> Load() const;
    // Replaces what the file holds, synced to the disk.
    [[nodiscard]] Result<void> Save(const NamedStates& states);
    [[nodiscard]] Result<void> Clear() { return Save({}); }

    const std::filesystem::path& path() const { return m_path; }

private:
    PendingStates(std::filesystem::path path, os::UniqueFd fd)
        : m_path(std::move(path)), m_fd(std::move(fd))
    {}

    std::filesystem::path m_path;
    os::UniqueFd m_fd;
};

} // namespace ospreon::daemon
