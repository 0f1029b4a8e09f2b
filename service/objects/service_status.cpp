/*
 * Answers status queries about the daemon and its records. Whether it runs, its heartbeat age,
 * named counters and the store fault come from the run folder and are read afresh on every call.
 * Monitor state and the settings version come from the store, which is opened on first need and
 * shared by both methods under m_mutex. The monitor states are read in full on the first
 * MonitorState call and kept for the object's life, so later changes in the store are not seen
 * through this object.
 */
#include "service/objects/service_status.h"

#include <sstream>

#include "platform/base/ascii.h"
#include "platform/com/bstr.h"
#include "platform/os/file_io.h"
#include "service/objects/com_support.h"
#include "service/state/daemon_state.h"
#include "service/store/meta_table.h"

namespace ospreon::service {

HRESULT ServiceStatus::get_DaemonRunning(VARIANT_BOOL* running)
{
    return Guarded([&] {
        if (!running)
            return E_POINTER;
        *running =
            state::ReadDaemonState(state::RunFolder()).running ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT ServiceStatus::get_HeartbeatAge(LONG* seconds)
{
    return Guarded([&] {
        if (!seconds)
            return E_POINTER;
        const state::DaemonState daemon = state::ReadDaemonState(state::RunFolder());
        *seconds = daemon.heartbeatAge ? static_cast<LONG>(*daemon.heartbeatAge) : -1;
        return S_OK;
    });
}

HRESULT ServiceStatus::get_Counter(BSTR name, LONGLONG* value)
{
    return Guarded([&] {
        if (!value)
            return E_POINTER;
        *value = 0;
        const std::string wanted = com::BstrToUtf8(name);
        // Counters are only read while the daemon runs; otherwise DISP_E_UNKNOWNNAME, with *value
        // left at 0.
        if (!state::ReadDaemonState(state::RunFolder()).running)
            return Fail(DISP_E_UNKNOWNNAME, "the daemon is not running");
        // The heartbeat: "pid N" and one "name N" line per counter.
        Result<std::string> text =
            os::ReadWholeFile(state::RunFolder() / state::kHeartbeatFile, 64 * 1024);
        if (!text)
            return Fail(text.error());
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string key;
            long long number = 0;
            // Each line splits into a key and an integer, compared case-sensitively, and the first
            // match wins: "checks 42" answers 42 for "checks", and "pid" gives the daemon's pid.
            // Lines whose second field is no number, such as "store_fault ...", fail the
            // extraction and are skipped.
            if (fields >> key >> number && key == wanted) {
                *value = number;
                return S_OK;
            }
        }
        return Fail(DISP_E_UNKNOWNNAME, "the daemon keeps no counter " + wanted);
    });
}

HRESULT ServiceStatus::get_StoreFault(BSTR* text)
{
    return Guarded([&] {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        // A daemon that is not running, or a heartbeat that cannot be read, gives an empty text
        // rather than an error.
        if (!state::ReadDaemonState(state::RunFolder()).running)
            return CopyOut(std::string(), text);
        // The heartbeat's line "store_fault TEXT", while the daemon meets one.
        Result<std::string> heartbeat =
            os::ReadWholeFile(state::RunFolder() / state::kHeartbeatFile, 64 * 1024);
        if (!heartbeat)
            return CopyOut(std::string(), text);
        constexpr std::string_view kKey = "store_fault ";
        std::istringstream lines(*heartbeat);
        for (std::string line; std::getline(lines, line);) {
            // The text after the prefix up to the end of that line; only the first such line
            // counts.
            if (line.starts_with(kKey))
                return CopyOut(line.substr(kKey.size()), text);
        }
        return CopyOut(std::string(), text);
    });
}

Result<std::shared_ptr<store::Database>> ServiceStatus::Store()
{
    // The caller holds m_mutex. A failed open is not remembered, so the next call tries again.
    if (!m_db) {
        Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
        if (!db)
            return db.error();
        m_db = std::move(*db);
    }
    return m_db;
}

HRESULT ServiceStatus::MonitorState(BSTR name, LONGLONG* lastCheckMs, LONG* failures,
                                    VARIANT_BOOL* alarm, BSTR* reason)
{
    return Guarded([&] {
        if (!lastCheckMs || !failures || !alarm || !reason)
            return E_POINTER;
        *lastCheckMs = 0;
        *failures = 0;
        *alarm = VARIANT_FALSE;
        *reason = nullptr;
        // Guards both m_db and m_states against concurrent calls on this object.
        std::lock_guard lock(m_mutex);
        if (!m_states) {
            Result<std::shared_ptr<store::Database>> db = Store();
            if (!db)
                return Fail(db.error());
            auto kept = store::MonitorStateTable(**db).ReadAll();
            if (!kept)
                return Fail(kept.error());
            m_states.emplace();
            for (auto& [record, state] : *kept)
                m_states->emplace(ToLowerAscii(record), std::move(state));
        }
        auto found = m_states->find(ToLowerAscii(com::BstrToUtf8(name)));
        // An unknown record is S_FALSE, with every output left at its zero value.
        if (found == m_states->end())
            return S_FALSE;
        const store::MonitorState& state = found->second;
        *lastCheckMs = state.lastCheckMs;
        *failures = static_cast<LONG>(state.failures);
        *alarm = state.alarm ? VARIANT_TRUE : VARIANT_FALSE;
        return CopyOut(state.reason, reason);
    });
}

HRESULT ServiceStatus::get_ChangeCount(LONGLONG* count)
{
    return Guarded([&] {
        if (!count)
            return E_POINTER;
        *count = 0;
        std::lock_guard lock(m_mutex);
        Result<std::shared_ptr<store::Database>> db = Store();
        if (!db)
            return Fail(db.error());
        // Read from the store on every call, unlike the cached monitor states.
        Result<std::int64_t> version = store::MonitorStateTable(**db).SettingsVersion();
        if (!version)
            return Fail(version.error());
        *count = *version;
        return S_OK;
    });
}

} // namespace ospreon::service
