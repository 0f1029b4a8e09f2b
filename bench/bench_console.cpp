// The console's monitor list over the real service objects in a temporary
// OSPREON_HOME (Qt offscreen): the fill of 10,000 monitors and one status refresh
// tick over 1,000 and over 5,000 started monitors, each tick with the look at the
// change counter and every row's last check, failures and reason; and Start, Stop
// and Delete of 5,000 selected monitors, as the commands do them (in batches, the
// window painting between them) beside the row-by-row way they were done before
// (one service round trip and commit per monitor), with the longest time the
// window could not paint ("blocked_ms").

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "console/core/main_frame.h"
#include "console/core/ospreon_app.h"
#include "console/settings/snap_view.h"
#include "console/core/ospreon_view.h"
#include "service/store/database.h"
#include "service/store/monitor_state.h"
#include "service/store/record_table.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_home.h"

namespace {

using ospreon::console::COspreonApp;
using ospreon::console::COspreonView;

// A home prepared by `wardenctl setup`, with `count` web page monitors of which
// the first `started` are started (every other one with a failed result).
class ConsoleHome
{
public:
    ConsoleHome(int count, int started)
    {
        const std::string setup = std::string(WARDENCTL) + " setup >/dev/null";
        m_ok = std::system(setup.c_str()) == 0 && Fill(count, started);
        if (!m_ok)
            return;
        m_ok = app.InitInstance({QStringLiteral("ospreon")});
    }
    bool ok() const { return m_ok; }
    COspreonView& view() { return *app.mainFrame()->GetMonitorView(); }
    // The store holds `count` monitors again, the first `started` started, and the
    // list shows them.
    bool reset(int count, int started)
    {
        return Fill(count, started) && view().fillMonitorList() && view().GetItemCount() == count;
    }

    ospreon::test::TempHome home;
    ospreon::test::RecordingPrompter prompter;
    COspreonApp app{&ospreon::settings::CSnapView::Make};

private:
    static bool Fill(int count, int started)
    {
        auto db = ospreon::store::OpenDefault();
        if (!db)
            return false;
        std::vector<ospreon::store::RecordData> records;
        for (int i = 0; i < count; ++i) {
            ospreon::store::RecordData record{
                "Pagewarden of site " + std::to_string(i), "Pagewarden", {}};
            record.parameters = {
                {"Status", i < started ? "Enable" : "Disable"},
                {"Monitor_Result", i % 2 ? "Timeout" : "Ok"},
                {"Monitor_Parameter", "http://127.0.0.1:8080/page/" + std::to_string(i)},
                {"Monitor_InterVal (s)", "120"},
                {"Monitor_Timeout (s)", "20"},
            };
            records.push_back(std::move(record));
        }
        // Replaces what a command left of a previous run (Merge keeps the rest).
        std::vector<std::string> names;
        for (const auto& record : records)
            names.push_back(record.name);
        if (!ospreon::store::RecordTable(**db).RemoveMany(names).ok())
            return false;
        if (!ospreon::store::RecordTable(**db).Merge(records, 0, "").ok())
            return false;
        // What a daemon keeps of each: a failing one with its reason.
        std::vector<std::pair<std::string, ospreon::store::MonitorState>> states;
        for (int i = 0; i < count; ++i) {
            ospreon::store::MonitorState state{i % 2, false, false, 1700000000000 + i,
                                               i % 2 ? "no answer within its time-out of 20 s"
                                                     : ""};
            states.emplace_back("Pagewarden of site " + std::to_string(i), state);
        }
        return ospreon::store::MonitorStateTable(**db).Write(states).ok();
    }

    bool m_ok = false;
};

void BM_FillMonitorList10000(benchmark::State& state)
{
    ConsoleHome console(10'000, 0);
    if (!console.ok()) {
        state.SkipWithError("cannot set up the console");
        return;
    }
    for (auto _ : state) {
        if (!console.view().fillMonitorList() || console.view().GetItemCount() != 10'000) {
            state.SkipWithError("the fill failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_FillMonitorList10000)->Unit(benchmark::kMillisecond);

void BM_StatusRefreshStarted(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ConsoleHome console(count, count);
    if (!console.ok() || console.view().enabledCount() != count) {
        state.SkipWithError("cannot set up the console");
        return;
    }
    for (auto _ : state)
        console.view().statusRefresh();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StatusRefreshStarted)->Arg(1'000)->Arg(5'000)->Unit(benchmark::kMillisecond);

enum Command
{
    kStart,
    kStop,
    kDelete
};

// The way each command went before the batches: one monitor at a time, each one
// opened, changed and committed alone, the rows updated one by one, and no event
// handled until the end.
void RowByRow(COspreonView& view, Command command)
{
    const QList<int> rows = view.GetSelectedRows();
    if (command != kDelete) {
        for (int row : rows)
            (void)view.setMonitorEnabled(row, command == kStart);
        return;
    }
    std::vector<int> removed;
    for (int row : rows) {
        if (view.deleteMonitorRow(row))
            removed.push_back(row);
    }
    for (std::size_t i = 0; i < removed.size(); ++i)
        view.DeleteItem(removed[i] - int(i));
}

// Start, Stop or Delete (range 0) of 5,000 selected monitors, batched (range 1 =
// 1) or row by row (0).
void BM_BulkCommand(benchmark::State& state)
{
    constexpr int kCount = 5'000;
    const auto command = static_cast<Command>(state.range(0));
    const bool batched = state.range(1) != 0;
    const int started = command == kStart ? 0 : kCount;
    ConsoleHome console(kCount, started);
    if (!console.ok()) {
        state.SkipWithError("cannot set up the console");
        return;
    }
    COspreonView& view = console.view();
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> turns; // where the window could paint
    QObject::connect(&view, &COspreonView::bulkProgress,
                     [&turns](int, int) { turns.push_back(Clock::now()); });
    double blockedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!console.reset(kCount, started)) {
            state.SkipWithError("cannot reset the monitors");
            break;
        }
        view.SetItemState(-1, ospreon::controls::ItemSelected, ospreon::controls::ItemSelected);
        console.prompter.answers.push_back(ospreon::ui::Answer::Ok);
        turns.clear();
        state.ResumeTiming();

        turns.push_back(Clock::now());
        if (!batched)
            RowByRow(view, command);
        else if (command == kStart)
            view.OnStartMonitor();
        else if (command == kStop)
            view.OnStopMonitor();
        else
            view.OnDeleteMonitor();
        turns.push_back(Clock::now());

        state.PauseTiming();
        for (std::size_t i = 1; i < turns.size(); ++i)
            blockedMs = std::max(
                blockedMs,
                std::chrono::duration<double, std::milli>(turns[i] - turns[i - 1]).count());
        const bool done = command == kDelete
                              ? view.GetItemCount() == 0
                              : view.enabledCount() == (command == kStart ? kCount : 0);
        if (!done) {
            state.SkipWithError("the command did not change every monitor");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["blocked_ms"] = blockedMs;
    state.SetItemsProcessed(state.iterations() * kCount);
    state.SetLabel(std::string(command == kStart  ? "Start"
                               : command == kStop ? "Stop"
                                                  : "Delete") +
                   (batched ? ", batched" : ", row by row (before)"));
}
BENCHMARK(BM_BulkCommand)
    ->ArgNames({"command", "batched"})
    ->Args({kStart, 0})
    ->Args({kStart, 1})
    ->Args({kStop, 0})
    ->Args({kStop, 1})
    ->Args({kDelete, 0})
    ->Args({kDelete, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
