// The scheduler's view of the store: which monitors are started with which
// settings, noticed changes, and reloads.

#include <sys/stat.h>

#include <fstream>
#include <string_view>

#include "platform/os/paths.h"
#include "service/client/service_client.h"
#include "service/daemon/scheduler.h"
#include "service/store/meta_table.h"

namespace ospreon::daemon {

void Scheduler::Scan()
{
    const std::vector<std::string> keys = {"Status", "Monitor_InterVal (s)", "Monitor_Timeout (s)",
                                           "Monitor_FailTimes", "Monitor_MaxFailTimes"};
    m_rescan = false;
    Result<std::vector<client::ListedRecord>> records = client::ListRecords(m_store.get(), keys);
    if (!records) {
        // Nothing is taken for stopped: the schedule stays as it is.
        SetFault("scan", "cannot read the monitors: " + records.error().message);
        m_rescan = true;
        return;
    }
    // Without the kept states a monitor would begin a new count and alarm again
    // for an outage it alarmed for already: no monitor is added or reset then.
    Result<std::vector<std::pair<std::string, store::MonitorState>>> kept = m_states.ReadAll();
    std::map<std::string, store::MonitorState> states;
    std::string problem;
    if (kept) {
        for (auto& [name, state] : *kept)
            states.emplace(std::move(name), state);
        // Newer than the store's until the store has them.
        for (const auto& [name, state] : m_carried)
            states[name] = state;
    } else {
        problem = "cannot read the monitors' kept state: " + kept.error().message;
    }
    const auto now = std::chrono::steady_clock::now();
    std::map<std::string, ComPtr<IUser>> started;
    for (client::ListedRecord& record : *records) {
        if (record.problem) {
            // Not to be taken for stopped: a scheduled monitor keeps its settings.
            if (problem.empty())
                problem = "cannot read the monitor " + record.name + ": " + record.problem->message;
            if (auto known = m_records.find(record.name); known != m_records.end())
                started.emplace(known->first, known->second);
            continue;
        }
        const std::string& name = record.name;
        const auto value = [&](std::size_t key) {
            return std::optional<std::string>(std::move(record.values[key]));
        };
        const MonitorSettings settings =
            ReadSettings({value(0), value(1), value(2), value(3), value(4)});
        const auto state = states.find(name);
        if (!settings.enabled) {
            // A monitor stopped during an outage begins a new count when it is
            // started again.
            if (state != states.end() &&
                (state->second.failures != 0 || state->second.alarm || state->second.recoveryDue))
                ResetState(name, state->second);
            continue;
        }
        if (!kept && !m_records.count(name))
            continue; // added at the next scan, with its state
        m_core.Put(name, settings, state != states.end() ? state->second : store::MonitorState{},
                   now);
        started.emplace(name, std::move(record.record));
    }
    for (const std::string& name : m_core.Names()) {
        if (started.count(name))
            continue;
        m_core.Remove(name);
        if (auto state = states.find(name); state != states.end())
            ResetState(name, state->second);
    }
    m_records = std::move(started);
    m_rescan = !problem.empty();
    SetFault("scan", problem);
}

void Scheduler::ResetState(const std::string& name, store::MonitorState state)
{
    state.failures = 0;
    state.alarm = false;
    state.recoveryDue = false;
    state.notifyDue = false;
    m_writer->PutStates({{name, state}});
}

void Scheduler::Watch()
{
    if (m_rescan) {
        Scan();
        return;
    }
    Result<std::int64_t> dataVersion = m_states.DataVersion();
    if (dataVersion && *dataVersion == m_dataVersion)
        return; // no other connection committed anything
    if (dataVersion)
        m_dataVersion = *dataVersion;
    Result<std::int64_t> generation = store::MetaTable(*m_db).Generation();
    if (generation && *generation != m_generation) {
        const bool first = m_generation < 0;
        m_generation = *generation;
        Result<std::int64_t> settingsVersion = m_states.SettingsVersion();
        m_settingsVersion = settingsVersion ? *settingsVersion : -1;
        if (first)
            Scan();
        else
            Reload("a reload request");
        return;
    }
    Result<std::int64_t> settingsVersion = m_states.SettingsVersion();
    if (settingsVersion && *settingsVersion != m_settingsVersion) {
        m_settingsVersion = *settingsVersion;
        Scan();
    }
}

void Scheduler::Reload(const std::string& why)
{
    m_log.Configure();
    m_log.Write("reload (" + why + ")");
    Scan();
    std::map<std::string, std::string> plugins = PluginStamps();
    if (plugins == m_plugins)
        return;
    // Added, removed or rewritten files; only the workers that loaded one restart.
    std::set<std::string> changed;
    for (const auto& [path, stamp] : plugins) {
        auto old = m_plugins.find(path);
        if (old == m_plugins.end() || old->second != stamp)
            changed.insert(path);
    }
    for (const auto& [path, stamp] : m_plugins) {
        if (!plugins.count(path))
            changed.insert(path);
    }
    m_plugins = std::move(plugins);
    const std::size_t running = m_workers.size();
    const std::size_t restarted = RetireWorkersUsing(changed);
    m_log.Write("plug-in modules changed: " + std::to_string(restarted) + " of " +
                std::to_string(running) + " workers restarted");
}

std::map<std::string, std::string> Scheduler::PluginStamps() const
{
    // Size and modification time of every module file: a module copied again by
    // registration changes them.
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(os::Home() / "plugins", error)) {
        struct stat info
        {};
        if (::stat(entry.path().c_str(), &info) != 0)
            continue;
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(entry.path(), ec);
        files[ec ? entry.path().string() : real.string()] =
            std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec);
    }
    return files;
}

namespace {

// Whether the process has one of `modules` mapped, by /proc/PID/maps. A file
// replaced since it was loaded shows under its path with " (deleted)".
bool HasLoaded(pid_t pid, const std::set<std::string>& modules)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    constexpr std::string_view kDeleted = " (deleted)";
    for (std::string line; std::getline(maps, line);) {
        const std::size_t path = line.find('/');
        if (path == std::string::npos)
            continue;
        std::string_view file = std::string_view(line).substr(path);
        if (file.ends_with(kDeleted))
            file.remove_suffix(kDeleted.size());
        if (modules.count(std::string(file)))
            return true;
    }
    return false;
}

} // namespace

std::size_t Scheduler::RetireWorkersUsing(const std::set<std::string>& modules)
{
    // A retired worker finishes its calls while a new one takes the next.
    std::vector<WorkerId> retired;
    for (const auto& [id, worker] : m_workers) {
        if (!worker.closed && HasLoaded(worker.process->pid(), modules))
            retired.push_back(id);
    }
    for (WorkerId id : retired)
        m_core.Retire(id, "a plug-in module it loaded changed");
    return retired.size();
}

} // namespace ospreon::daemon
