// The console's monitor list over the real service objects in a temporary
// OSPREON_HOME (Qt offscreen): the fill of 10,000 monitors and one status refresh
// tick over 1,000 and over 5,000 started monitors, each tick with the look at the
// change counter and every row's last check, failures and reason.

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
