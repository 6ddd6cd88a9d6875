// What one traffic line costs the data view, the way the console feeds it:
// a line from the engine, then the event loop turns once (a read arriving,
// a paint when one is due). Run offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/bench/novu_bench_dataview
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// us_per_line at the median over the repetitions is the figure; each run
// appends 20,000 lines, so a log that grows without bound shows in the cost.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <string>

#include "engine/ProtocolEngine.h"
#include "engine/SessionState.h"
#include "platform/qt/QtTimerHost.h"
#include "ui/common/CDataViewDlg.h"

namespace {

class NoLink : public novu::ILink {
  public:
    std::size_t Write(const uint8_t*, std::size_t len) override { return len; }
};

// Shows the lines still waiting for their batch (a window of the old way
// shows each at once).
template <class View> auto FlushView(View* view) -> decltype(view->ShowPendingLines()) {
    view->ShowPendingLines();
}
inline void FlushView(...) {}

// A status answer of one unit as the engine shows it in hex view.
std::string StatusLine() {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        char item[8];
        std::snprintf(item, sizeof item, "0x%02X ", (i * 37 + 2) & 0xFF);
        text += item;
        if (i % 8 == 7) {
            text += "\r\n";
        }
    }
    return text;
}

void BM_TrafficLine(benchmark::State& state) {
    novu::SessionState s;
    s.Connected = 1;
    s.LanMode = 1;
    novu::QtTimerHost mainTimers;
    NoLink serial, lan;
    novu::NullConsoleUi ui;
    novu::ProtocolEngine engine(s, mainTimers, serial, lan, ui);
    auto* view = new novu::CDataViewDlg(s, engine, mainTimers, nullptr);
    view->show();
    QCoreApplication::processEvents();
    const std::string line = StatusLine();
    // An iteration is a run of lines, each followed by a turn of the event
    // loop, and then whatever the window still owes them is shown and painted:
    // a batch that waits is no saving.
    constexpr int Lines = 100;
    for (auto _ : state) {
        for (int i = 0; i < Lines; ++i) {
            view->AppendTraffic(line, novu::ColourReceived);
            QCoreApplication::processEvents();
        }
        FlushView(view);
        QCoreApplication::processEvents();
    }
    state.counters["us_per_line"] =
        benchmark::Counter(double(Lines) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    delete view;
}
BENCHMARK(BM_TrafficLine)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
