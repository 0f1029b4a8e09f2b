/*
 * Prints the status report in three steps: the store's path, then the daemon's state and counters
 * read through the status object, then the monitor count and how many have "Status" equal to
 * "Enable" in the user store. Each step that fails returns its error at once. Lines already
 * printed stay on the console, and later ones are not printed.
 */
#include "service/ctl/status_command.h"

#include "interfaces/guids.h"
#include "platform/os/paths.h"
#include "service/ctl/service_access.h"

namespace ospreon::ctl {

namespace {

// Picks one of three lines. An empty heartbeatAge means the daemon runs but no age is known yet;
// for example, an age of 3 gives "running, heartbeat 3 s ago".
std::string DaemonLine(const DaemonStatus& daemon)
{
    if (!daemon.running)
        return "not running";
    if (!daemon.heartbeatAge)
        return "running, no heartbeat yet";
    return "running, heartbeat " + std::to_string(*daemon.heartbeatAge) + " s ago";
}

// The daemon's counters since its start.
void ShowCounters(Console& console, const DaemonStatus& daemon)
{
    // This array fixes the print order, not the map's. A counter the daemon did not report is
    // skipped, so a daemon that reports fewer prints fewer lines.
    const std::pair<const char*, const char*> labels[] = {
        {"checks", "checks run"},
        {"late", "checks started over 100 ms late"},
        {"timeouts", "time-outs"},
        {"workers_replaced", "workers replaced"},
    };
    for (const auto& [name, label] : labels) {
        if (auto found = daemon.counters.find(name); found != daemon.counters.end())
            console.out << label << ": " << found->second << '\n';
    }
}

} // namespace

Outcome ShowStatus(Console& console)
{
    console.out << "store: " << (os::Home() / "wardenhost.db").string() << '\n';
    Result<ComPtr<IServiceStatus>> status = OpenStatus();
    if (!status)
        return status.error();
    Result<DaemonStatus> daemon = ReadDaemonStatus(status->get());
    if (!daemon)
        return daemon.error();
    console.out << "daemon: " << DaemonLine(*daemon) << '\n';
    if (!daemon->storeFault.empty())
        console.out << "store fault: " << daemon->storeFault
                    << "\n  (the daemon keeps the monitors' schedules, counts and alarms and "
                       "checks none whose settings it cannot read; its log tells more)\n";
    ShowCounters(console, *daemon);

    Result<ComPtr<IUserStore>> store = Create<IUserStore>(CLSID_UserStore, "the user store");
    if (!store)
        return store.error();
    // Only "Status" is asked for, so values[0] of each record is that value.
    Result<std::vector<ListedRecord>> records = ListRecords(store->get(), {"Status"});
    if (!records)
        return records.error();
    std::size_t started = 0;
    for (const ListedRecord& record : *records) {
        // A record that cannot be read ends the command with its problem, so neither count is
        // printed.
        if (record.problem)
            return *record.problem;
        // The bool adds 0 or 1: records with Enable, Disable and Enable give started 2.
        started += record.values[0] == "Enable";
    }
    console.out << "monitors: " << records->size() << '\n';
    console.out << "started: " << started << '\n';
    return kExitDone;
}

} // namespace ospreon::ctl
