#include "service/ctl/status_command.h"

#include <sstream>

#include "interfaces/guids.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "service/ctl/service_access.h"
#include "service/state/daemon_state.h"

namespace ospreon::ctl {

namespace {

std::string DaemonLine(const state::DaemonState& state)
{
    if (!state.running)
        return "not running";
    if (!state.heartbeatAge)
        return "running, no heartbeat yet";
    return "running, heartbeat " + std::to_string(*state.heartbeatAge) + " s ago";
}

// The daemon's counters since its start, from its heartbeat ("checks 12" lines).
void ShowCounters(Console& console, const std::filesystem::path& heartbeat)
{
    Result<std::string> text = os::ReadWholeFile(heartbeat, 64 * 1024);
    if (!text)
        return;
    const std::pair<const char*, const char*> labels[] = {
        {"checks", "checks run"},
        {"late", "checks started over 100 ms late"},
        {"timeouts", "time-outs"},
        {"workers_replaced", "workers replaced"},
    };
    std::istringstream lines(*text);
    std::string key;
    std::string value;
    while (lines >> key >> value) {
        for (const auto& [name, label] : labels) {
            if (key == name)
                console.out << label << ": " << value << '\n';
        }
    }
}

} // namespace

Outcome ShowStatus(Console& console)
{
    const std::filesystem::path home = os::Home();
    console.out << "store: " << (home / "wardenhost.db").string() << '\n';
    const state::DaemonState daemon = state::ReadDaemonState(home / "run");
    console.out << "daemon: " << DaemonLine(daemon) << '\n';
    if (daemon.running)
        ShowCounters(console, home / "run" / state::kHeartbeatFile);

    Result<ComPtr<IUserStore>> store = Create<IUserStore>(CLSID_UserStore, "the user store");
    if (!store)
        return store.error();
    Result<std::vector<ComPtr<IUser>>> records = AllRecords(store->get());
    if (!records)
        return records.error();
    std::size_t monitors = 0;
    std::size_t started = 0;
    for (const ComPtr<IUser>& record : *records) {
        Result<std::optional<ListedRecord>> listed = ReadListed(record.get(), {"Status"});
        if (!listed)
            return listed.error();
        if (!*listed)
            continue; // removed since it was counted
        ++monitors;
        if ((*listed)->values[0] == "Enable")
            ++started;
    }
    console.out << "monitors: " << monitors << '\n';
    console.out << "started: " << started << '\n';
    return kExitDone;
}

} // namespace ospreon::ctl
