// The receive path over 4096-byte batches: the answer search alone and the
// whole serial entry. Allocations are counted to show the path makes none.
#include <benchmark/benchmark.h>

// The counting operator new below pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "engine/ProtocolEngine.h"
#include "protocol/FrameCodec.h"

namespace {
std::atomic<long> g_allocs{0};
}

void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace novu;
using Batch = std::vector<uint8_t>;

void PutAnswerAtEnd(Batch& b) {
    const uint8_t data[2] = {1, 1};
    BuildAnswerFrame(0x42, data, 2, b.data() + b.size() - 7);
}

// Answer frames back to back, as a busy wall sends them, with the frame the
// search stops at placed last so that the whole batch is scanned.
Batch CleanTraffic() {
    Batch b(4096, 0);
    const char* text = "status line of a unit, plain bytes without a start byte ";
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(text[i % 56]);
    PutAnswerAtEnd(b);
    return b;
}

Batch RandomGarbage() {
    Batch b(4096);
    std::mt19937 rng(42);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// The densest pattern of candidates: every fourth position starts 02 FB FB and
// has its ETX in place 255 bytes on, so each costs a 254-byte checksum, and
// every checksum is wrong.
Batch WorstCase() {
    Batch b(4096);
    for (std::size_t i = 0; i < b.size(); ++i) {
        static const uint8_t pattern[4] = {0x02, 0xFB, 0xFB, 0x03};
        b[i] = pattern[i % 4];
    }
    return b;
}

const Batch& Input(int which) {
    static const Batch clean = CleanTraffic();
    static const Batch garbage = RandomGarbage();
    static const Batch worst = WorstCase();
    return which == 0 ? clean : which == 1 ? garbage : worst;
}

const char* Name(int which) {
    return which == 0 ? "clean" : which == 1 ? "garbage" : "worst";
}

void BM_FindAnswerFrame(benchmark::State& state) {
    const Batch& b = Input(int(state.range(0)));
    state.SetLabel(Name(int(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindAnswerFrame(b.data(), b.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_FindAnswerFrame)->Arg(0)->Arg(1)->Arg(2);

struct NullTimers : ITimerHost {
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    bool IsArmed(int) const override { return false; }
    void Pause(int) override {}
    void SetHandler(std::function<void(int)>) override {}
};
struct NullLink : ILink {
    std::size_t Write(const uint8_t*, std::size_t len) override { return len; }
};

void BM_SerialEntry(benchmark::State& state) {
    const Batch& b = Input(int(state.range(0)));
    state.SetLabel(Name(int(state.range(0))));
    SessionState s;
    s.Connected = 1;
    NullTimers timers;
    NullLink link;
    NullConsoleUi ui;
    ProtocolEngine engine(s, timers, link, link, ui);
    ReceiveRing ring;
    const long before = g_allocs.load();
    // Each round stores the batch as the watch thread would (two 2048-byte
    // reads) and runs one notification over it.
    for (auto _ : state) {
        ring.StoreChunk(b.data(), 2048);
        ring.StoreChunk(b.data() + 2048, 2048);
        engine.OnSerialData(ring);
    }
    state.counters["allocs_per_batch"] =
        double(g_allocs.load() - before) / double(std::max<int64_t>(1, state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_SerialEntry)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
