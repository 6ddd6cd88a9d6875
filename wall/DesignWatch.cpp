/*
 * Follows what each unit shows by reading the line in both directions. Sent picks layout frames
 * out of the outgoing bytes: one addressed to a unit waits in m_pending, while a broadcast goes
 * straight into m_units. Received moves a waiting layout over once its unit answers with the same
 * input, so Sent has to see a frame before Received sees the answer. Groups are not stored but
 * worked out from m_units at each call.
 */
#include "wall/DesignWatch.h"

#include <optional>

#include "engine/DisplayCommands.h"
#include "protocol/FrameCodec.h"

namespace novu::wall {

namespace {

constexpr uint8_t Stx = 0x02;
constexpr uint8_t Etx = 0x03;
// An input-and-layout frame: 02 code 04 ID 01 layout position 03, and its
// broadcast form 02 code 04 00 layout first Xnum 03.
constexpr std::size_t LayoutFrameSize = 8;
// Received bytes kept while no whole answer frame is in them.
constexpr std::size_t RxKept = 512;

// The input an input-and-layout frame's command gives, by the engine's table.
std::optional<Input> InputOfCode(uint8_t code) {
    for (const InputCommandRow& row : InputCommandTable) {
        if (row.wireCode == code) {
            return Input(row.input);
        }
    }
    return std::nullopt;
}

} // namespace

bool DesignWatch::Place(int unit, uint8_t size, int position, Input input, Layout& into) const {
    // The high half of the size byte is columns, the low half rows: 0x32 is three across and two
    // down.
    const int columns = size >> 4, rows = size & 0x0F;
    if (unit < 1 || unit > m_columns * m_rows || columns < 1 || rows < 1 || position < 1 ||
        position > columns * rows) {
        return false;
    }
    // Zero-based column and row of the group's top-left unit: the unit's place on the wall less
    // its place in the group. On a wall 4 wide, unit 7 with size 0x22 and position 4 gives q = 2 -
    // 1 = 1 and r = 1 - 1 = 0, so first is 2 and last is 7.
    const int q = (unit - 1) % m_columns - (position - 1) % columns;
    const int r = (unit - 1) / m_columns - (position - 1) / columns;
    if (q < 0 || r < 0 || q + columns > m_columns || r + rows > m_rows) {
        return false;
    }
    into.input = input;
    into.first = r * m_columns + q + 1;
    into.last = into.first + (rows - 1) * m_columns + columns - 1;
    return true;
}

bool DesignWatch::Set(int unit, const Layout& layout) {
    const auto it = m_units.find(unit);
    // The comparison includes answered, so a layout first broadcast and later confirmed by an
    // answer still counts as a change.
    if (it != m_units.end() && it->second == layout) {
        return false;
    }
    m_units[unit] = layout;
    return true;
}

bool DesignWatch::Sent(const uint8_t* bytes, std::size_t count) {
    bool changed = false;
    for (std::size_t i = 0; i + LayoutFrameSize <= count; ++i) {
        const uint8_t* f = bytes + i;
        const std::optional<Input> input = InputOfCode(f[1]);
        if (f[0] != Stx || !input || f[2] != 0x04 || f[7] != Etx) {
            continue;
        }
        i += LayoutFrameSize - 1;
        if (f[3] != 0) {
            // Addressed (its 01 at f[4]): it counts when the unit answers.
            Layout layout;
            if (f[4] == 0x01 && Place(f[3], f[5], f[6], *input, layout)) {
                m_pending[f[3]] = layout;
            }
            continue;
        }
        // Broadcast: with first unit 0 every unit on its own, else one group
        // from its top-left unit.
        const int columns = f[4] >> 4, rows = f[4] & 0x0F;
        const int first = f[5] == 0 ? 1 : f[5];
        const int across = f[5] == 0 ? m_columns : columns;
        const int down = f[5] == 0 ? m_rows : rows;
        for (int r = 0; r < down; ++r) {
            for (int q = 0; q < across; ++q) {
                const int unit = first + r * m_columns + q;
                const int position = f[5] == 0 ? 1 : r * columns + q + 1;
                Layout layout;
                // Unit numbers run on into the next row: on a wall 4 wide, a group from unit 4
                // would take unit 5 as its second column.
                if ((first - 1) % m_columns + q < m_columns &&
                    Place(unit, f[5] == 0 ? 0x11 : f[4], position, *input, layout)) {
                    // The broadcast replaces what was sent before; left waiting, a late answer
                    // would bring the older layout back.
                    m_pending.erase(unit);
                    // Set stands first so that a change already found does not skip it.
                    changed = Set(unit, layout) || changed;
                }
            }
        }
    }
    return changed;
}

bool DesignWatch::Received(const uint8_t* bytes, std::size_t count) {
    m_rx.insert(m_rx.end(), bytes, bytes + count);
    bool changed = false;
    for (;;) {
        const FrameSearch found = FindAnswerFrameEx(m_rx.data(), m_rx.size());
        if (found.pos == NoFrame) {
            break;
        }
        const uint8_t* f = m_rx.data() + found.pos;
        const std::size_t size = std::size_t(f[2]) + 5;
        // An answer without data has no unit byte; -1 matches nothing, since Place accepts units
        // from 1 up.
        const auto pending = m_pending.find(f[2] >= 1 ? f[3] : -1);
        if (pending != m_pending.end() && InputOfCode(f[1]) == pending->second.input) {
            Layout layout = pending->second;
            layout.answered = true;
            m_pending.erase(pending);
            changed = Set(f[3], layout) || changed;
        }
        // Comes last because f points into m_rx; bytes ahead of the frame go with it.
        m_rx.erase(m_rx.begin(), m_rx.begin() + std::ptrdiff_t(found.pos + size));
    }
    if (m_rx.size() > RxKept) {
        m_rx.erase(m_rx.begin(), m_rx.end() - RxKept);
    }
    return changed;
}

bool DesignWatch::Forget() {
    const bool had = !m_units.empty();
    m_units.clear();
    m_pending.clear();
    m_rx.clear();
    return had;
}

std::vector<ShownGroup> DesignWatch::Groups() const {
    std::map<int, ShownGroup> groups; // by the top-left unit
    std::map<int, bool> broken;
    for (const auto& [unit, layout] : m_units) {
        if (layout.first == layout.last) {
            continue;
        }
        ShownGroup& g = groups[layout.first];
        // Units count from 1, so a nonzero firstUnit means an earlier unit has already filled this
        // entry.
        if (g.group.firstUnit != 0 &&
            (g.group.lastUnit != layout.last || g.group.input != layout.input)) {
            broken[layout.first] = true; // its units disagree about it
        }
        g.group = DesignGroup{layout.first, layout.last, layout.input};
        if (layout.answered) {
            g.answered.push_back(unit);
        }
    }
    std::vector<ShownGroup> out;
    for (const auto& [first, g] : groups) {
        // A unit inside that shows another layout since has left the group,
        // and the group is no longer whole on the wall.
        bool whole = !broken[first];
        const int left = (first - 1) % m_columns;
        const int right = (g.group.lastUnit - 1) % m_columns;
        // Counts through whole rows and leaves out columns beside the group: for units 2 to 7 on a
        // wall 4 wide, 4 and 5 are passed over. A unit with no known layout does not break the
        // group.
        for (int unit = first; whole && unit <= g.group.lastUnit; ++unit) {
            const int q = (unit - 1) % m_columns;
            const auto it = m_units.find(unit);
            if (q >= left && q <= right && it != m_units.end() &&
                (it->second.first != g.group.firstUnit || it->second.last != g.group.lastUnit ||
                 it->second.input != g.group.input)) {
                whole = false;
            }
        }
        if (whole) {
            out.push_back(g);
        }
    }
    return out;
}

const Input* DesignWatch::InputOf(int unit) const {
    const auto it = m_units.find(unit);
    // Points into m_units: a later layout changes the value behind it, and Forget ends its life.
    return it == m_units.end() ? nullptr : &it->second.input;
}

} // namespace novu::wall
