// Fuzzes loading a saved design: the input is read as INI-like lines
// ("[Section]", "Key=Value"), the values go into an in-memory store as the
// settings file would give them, and the whole load runs, then the drawing
// list and the engine's layout sequence over whatever was loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/GridLayout.h"
#include "engine/ProtocolEngine.h"
#include "formats/ConfigStore.h"
#include "formats/MemoryStore.h"

namespace {

using namespace novu;

struct Timers : ITimerHost {
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    bool IsArmed(int) const override { return false; }
    void Pause(int) override {}
    void SetHandler(std::function<void(int)>) override {}
};
// Every frame that leaves must address a unit of the wall.
struct Link : ILink {
    const SessionState* s = nullptr;
    std::size_t Write(const uint8_t* data, std::size_t len) override {
        if (len >= 4 && s && data[3] != 0 && int(data[3]) > s->UnitCount())
            __builtin_trap();
        return len;
    }
};

void Fill(MemoryStore& store, const std::string& text) {
    std::string section = "Config";
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        // As the settings file does: a whole number is an integer, anything
        // else only a text.
        char* rest = nullptr;
        const long n = std::strtol(value.c_str(), &rest, 10);
        if (!value.empty() && rest && *rest == '\0' && n >= INT32_MIN && n <= INT32_MAX) {
            store.SetInt(section, key, int(n));
        }
        store.SetText(section, key, value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    MemoryStore store;
    Fill(store, std::string(reinterpret_cast<const char*>(data), size));

    SessionState s;
    s.GridRect = Rect{6, 15, 461, 340};
    ConfigFlags flags;
    ReadStartupConfig(s, store, flags);
    RegisterLoad(s, store, flags);
    // A loaded design is always one the tables can hold.
    if (s.Xnum < 1 || s.Xnum > s.MaxGridSize || s.Ynum < 1 || s.Ynum > s.MaxGridSize ||
        s.UnitCount() > MaxUnits || s.MDragCount < 1) {
        __builtin_trap();
    }
    PaintList(s);

    // Whatever was loaded, a layout sequence over it addresses only the wall.
    s.Connected = 1;
    s.LanMode = 1;
    Timers timers;
    Link link;
    link.s = &s;
    NullConsoleUi ui;
    ProtocolEngine engine(s, timers, link, link, ui);
    engine.ProtocolFunc(0x50);
    for (int tick = 0; tick < 64 && s.SequenceActive == 1; ++tick) {
        engine.OnEngineTimer(TimerId::Layout);
        engine.OnEngineTimer(TimerId::EndOfCommand);
    }
    RegisterSave(s, store, flags, 0);
    return 0;
}
