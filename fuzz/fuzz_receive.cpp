// Fuzzes the receive side: the answer search, the serial entry (through the
// ring) and the LAN entry, with the engine's follow-ups live behind them.
// The first byte picks the entry and whether candidate frames get their
// checksum fixed, so that mutations get past the checksum into the
// follow-ups and whatever the accepted frame makes the engine do.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/ProtocolEngine.h"
#include "protocol/FrameCodec.h"

namespace {

using namespace novu;

struct Timers : ITimerHost {
    std::function<void(int)> handler;
    int armed[128] = {};
    void SetTimer(int id, int) override {
        if (id >= 0 && id < 128)
            armed[id] = 1;
    }
    void KillTimer(int id) override {
        if (id >= 0 && id < 128)
            armed[id] = 0;
    }
    bool IsArmed(int id) const override { return id >= 0 && id < 128 && armed[id] == 1; }
    void Pause(int) override {}
    void SetHandler(std::function<void(int)> h) override { handler = std::move(h); }
};
struct Link : ILink {
    std::size_t Write(const uint8_t*, std::size_t len) override { return len; }
};
struct Ui : NullConsoleUi {
    int CheckedInput() override { return 1; }
    void AppendTraffic(const std::string& text, Rgb) override { sink += text.size(); }
    std::size_t sink = 0;
};

void FixChecksums(std::vector<uint8_t>& b) {
    for (std::size_t i = 0; i + 4 < b.size(); ++i) {
        if (b[i] != 0x02 || b[i + 1] < 0x40)
            continue;
        const std::size_t len = b[i + 2];
        if (i + 4 + len >= b.size())
            continue;
        b[i + 4 + len] = 0x03;
        b[i + 3 + len] = FrameChecksum(b.data() + i, len + 3);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (mode & 0x80)
        FixChecksums(bytes);

    SessionState s;
    s.Connected = 1;
    s.DataViewOpen = (mode >> 2) & 1;
    s.HexView = (mode >> 3) & 1;
    s.Xnum = uint16_t(1 + (mode >> 4 & 3) * 4);
    s.Ynum = 3;
    s.SheetOpen = s.PictureOpen = s.TrackingOpen = (mode >> 6) & 1;
    Timers timers;
    Link link;
    Ui ui;
    ProtocolEngine engine(s, timers, link, link, ui);

    switch (mode & 3) {
    case 0: {
        const FrameSearch r = FindAnswerFrameEx(bytes.data(), bytes.size());
        if (r.pos != NoFrame) {
            // An accepted frame must lie wholly inside the bytes and fit RxFrame.
            const std::size_t end = std::size_t(r.pos) + bytes[std::size_t(r.pos) + 2] + 5;
            if (end > bytes.size() || end - std::size_t(r.pos) > RxFrameSize)
                __builtin_trap();
        }
        break;
    }
    case 1: {
        ReceiveRing ring;
        std::size_t off = 0;
        while (off < bytes.size()) {
            const std::size_t chunk = std::min<std::size_t>(2048, bytes.size() - off);
            ring.StoreChunk(bytes.data() + off, chunk);
            off += chunk;
            engine.OnSerialData(ring);
        }
        engine.OnSerialData(ring);
        break;
    }
    case 2:
        engine.OnLanData(bytes.data(), bytes.size());
        break;
    case 3:
        engine.OnSerialBatch(bytes.data(), bytes.size());
        break;
    }
    // Let whatever the answer started run a few ticks.
    for (int round = 0; round < 3; ++round) {
        for (int id = 0; id < 128; ++id) {
            if (timers.armed[id]) {
                timers.armed[id] = 0;
                engine.OnEngineTimer(id);
            }
        }
    }
    return 0;
}
