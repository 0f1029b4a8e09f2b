#pragma once
// The store writer's way into wardenhost.db: a connection of its own with a short
// busy time-out, so a lock held by another process costs the writer a try, never
// the thread a long wait, and the writer decides when to try again.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "service/daemon/store_writer.h"
#include "service/store/database.h"
#include "service/store/record_data.h"

namespace ospreon::daemon {

class StoreFileSink final : public StoreSink
{
public:
    // How long one write waits for another process's lock.
    static constexpr int kBusyMs = 250;
    static constexpr std::chrono::milliseconds kIdleCheckpoint{5000};

    static Result<std::unique_ptr<StoreFileSink>> Open(const std::string& path);

    Result<void>
    WriteStates(const std::vector<std::pair<std::string, store::MonitorState>>& states) override;
    // Writes "Monitor_Result" when it differs from the stored value; a record
    // removed meanwhile is passed over. While no other connection has committed
    // since, the value this sink last found or wrote is the stored one: a result
    // that did not change then costs no look-up.
    Result<void> WriteResult(const std::string& name, const std::string& text) override;
    // The same for many, asking the store once whether another connection wrote.
    Result<void> WriteResults(const std::map<std::string, std::string>& results,
                              std::vector<std::string>& written) override;
    bool IsBusy(const Error& error) const override;
    // Checkpoints the process's connections that have been idle for a while, here
    // rather than on the scheduler's thread: a checkpoint may wait for a lock.
    void Idle() override;

private:
    // Forgets the known results when another connection committed since.
    [[nodiscard]] Result<void> Revalidate();
    Result<void> Write(const std::string& name, const std::string& text);

    explicit StoreFileSink(std::shared_ptr<store::Database> db) : m_db(std::move(db)) {}

    std::shared_ptr<store::Database> m_db;
    std::int64_t m_dataVersion = -1;             // of the store when m_stored was last right
    std::map<std::string, std::string> m_stored; // "Monitor_Result" by record name
};

} // namespace ospreon::daemon
