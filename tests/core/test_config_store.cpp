// Saving and loading the design in the configuration store, over an
// in-memory store, including stored values that could not describe a wall.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "engine/GridLayout.h"
#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "formats/ConfigStore.h"
#include "formats/MemoryStore.h"

namespace novu {
namespace {

// Both consoles below use this rectangle. Cell positions are not among the stored keys, so a
// loaded wall can match the saved one only if it is laid out in the same area.
constexpr Rect Area{6, 15, 461, 340};

// A connected console with a 5 x 2 wall, two groups and some settings.
SessionState DesignedWall() {
    // Units are numbered along the rows, 1 to 5 above and 6 to 10 below. Group 1 therefore covers
    // units 2, 3, 7 and 8 as a 2 x 2 block, and group 2 covers 4 and 5 side by side.
    SessionState s;
    s.Connected = 1;
    s.GridRect = Area;
    // Must come before the groups, whose rectangles are measured from the cells laid out here.
    GridReset(s, 5, 2, InputDvi1);
    // The middle of a unit's cell, across or down. A corner placed there lies well inside the
    // cell, so the group does not hang on how a shared border is treated.
    auto centre = [&s](int id, bool x) {
        const DisplayRecord& d = s.Displays[std::size_t(id)];
        return x ? (d.CellLeft + d.CellRight) / 2 : (d.CellTop + d.CellBottom) / 2;
    };
    auto group = [&](int a, int b, int input) {
        CreateGroup(s, Rect{centre(a, true), centre(a, false), centre(b, true), centre(b, false)},
                    input);
    };
    group(2, 8, InputVideo);
    group(4, 5, InputDvi2);
    // These settings differ from those of a fresh console, which has unit 1, 20 retries and a
    // delay of 50. A load that skipped one of them would show.
    s.CurrentPDPID = 7;
    s.CmndMode = ModeAllUnits;
    s.RtyNum = 33;
    s.DelayTime = 120;
    s.InputCommand = CmdInputVideo;
    s.IPaddress = "127.0.0.1";
    return s;
}

// The state before anything is read from a store. It is connected and has the drawing area, and
// the remaining values are the defaults of SessionState, which the load tests rely on as
// fallbacks.
SessionState FreshConsole() {
    SessionState s;
    s.Connected = 1;
    s.GridRect = Area;
    return s;
}

TEST(ConfigStoreSave, ThreeByTwoWritesEveryUnitAndNoGroupKeys) {
    SessionState s = FreshConsole();
    GridReset(s, 3, 2, InputDvi1);
    MemoryStore store;
    ConfigFlags flags;
    RegisterSave(s, store, flags, InputDvi2);

    // The one key of this section without a unit number. The rest are three keys for each unit,
    // with the number padded to three digits.
    std::set<std::string> units{"ES"};
    for (const char* n : {"001", "002", "003", "004", "005", "006"}) {
        for (const char* suffix : {"EL", "ER", "EP"}) {
            units.insert(std::string(n) + suffix);
        }
    }
    // Whole key sets are compared, so a key written for a seventh unit or under a wrong name fails
    // as well as a missing one.
    EXPECT_EQ(store.Keys("SELO"), units);
    // The count is written even when there are no groups, and no group keys go with it.
    EXPECT_EQ(store.Keys("RIMO"), (std::set<std::string>{"MDragCount"}));
    EXPECT_EQ(
        store.Keys("Config"),
        (std::set<std::string>{"RegLoadExist", "TargetModel", "ComPort", "CmndMode", "Xnum", "Ynum",
                               "InputSignal", "CurrentPDPID", "IPaddress", "RtyNum", "DelayTime"}));
    EXPECT_EQ(store.GetInt("Config", "InputSignal"), 1);
    // 0x11 is a unit showing a picture of its own, one by one. Unit 6 is the last of the wall, so
    // this also shows that the loop over the units reaches the end.
    EXPECT_EQ(store.GetInt("SELO", "006ER"), 0x11);
    // The save raises the flag in memory as well as in the store. The start-up tests show that the
    // link settings are read only when it is 1.
    EXPECT_EQ(flags.RegLoadExist, 1);
}

TEST(ConfigStoreSave, GroupsAreWrittenByNumber) {
    const SessionState s = DesignedWall();
    MemoryStore store;
    ConfigFlags flags;
    RegisterSave(s, store, flags, InputVideo);
    EXPECT_EQ(store.Keys("RIMO"), (std::set<std::string>{"MDragCount", "001MF", "001ML", "001MS",
                                                         "002MF", "002ML", "002MS"}));
    // A group is stored as its first and last unit and its input, not as a rectangle: 2 and 8 for
    // the first one.
    EXPECT_EQ(store.GetInt("RIMO", "001MF"), 2);
    EXPECT_EQ(store.GetInt("RIMO", "001ML"), 8);
    EXPECT_EQ(store.GetInt("RIMO", "001MS"), InputVideo);
    // Unit 8 is the lower right corner of the 2 x 2 group, so its size is 0x22 and its position is
    // 4, the last of the four.
    EXPECT_EQ(store.GetInt("SELO", "008ER"), 0x22);
    EXPECT_EQ(store.GetInt("SELO", "008EP"), 4);
    EXPECT_EQ(store.GetInt("Config", "InputSignal"), 2);
}

// What a session did to the design decides whether a save writes it: one
// that only looked (or connected and sent commands) leaves the stored design
// for "Open Last Design"; one that loaded or changed a design writes it.
struct DesignSaveCase {
    const char* name;
    // Gets the store and the flags too, because some sessions save or load on the way. It runs
    // after start-up and before the closing save.
    std::function<void(SessionState&, IKeyValueStore&, ConfigFlags&)> session;
    // True when the 5 x 2 wall saved first must survive the closing save, false when the session's
    // own wall must replace it.
    bool storedDesignKept;
};

void PrintTo(const DesignSaveCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigStoreDesignSave : public ::testing::TestWithParam<DesignSaveCase> {};

TEST_P(ConfigStoreDesignSave, WritesTheDesignOnlyWhenTheSessionHadOne) {
    MemoryStore store;
    // The first console has flags of its own. The session under test starts with new ones and
    // learns about the earlier save only from the store, as a new start of the program would.
    ConfigFlags earlier;
    RegisterSave(DesignedWall(), store, earlier, InputDvi1);

    SessionState s = FreshConsole();
    ConfigFlags flags;
    ReadStartupConfig(s, store, flags);
    GetParam().session(s, store, flags);
    // These two are changed in every case, so the checks below show that keeping the design does
    // not stop the settings from being saved.
    s.CmndMode = ModeBroadcast;
    s.RtyNum = 7;
    RegisterSave(s, store, flags, InputVideo);

    // Everything else is saved as always.
    EXPECT_EQ(store.GetInt("Config", "CmndMode"), int(ModeBroadcast));
    EXPECT_EQ(store.GetInt("Config", "RtyNum"), 7);
    EXPECT_EQ(store.GetInt("Config", "InputSignal"), int(InputVideo));
    if (GetParam().storedDesignKept) {
        // The session's wall is 1 x 1 here, so 5 x 2 can only come from the first save.
        EXPECT_EQ(store.GetInt("Config", "Xnum"), 5);
        EXPECT_EQ(store.GetInt("Config", "Ynum"), 2);
        // The count is one more than the number of groups, because groups are numbered from 1. Two
        // groups give 3.
        EXPECT_EQ(store.GetInt("RIMO", "MDragCount"), 3);
        EXPECT_EQ(store.GetInt("RIMO", "001MF"), 2);
        // Unit 10 lies outside both groups and keeps the wall's input, while unit 2 has the input
        // of the video group. Together they show that the unit keys were left alone too.
        EXPECT_EQ(store.GetInt("SELO", "010EL"), InputDvi1);
        EXPECT_EQ(store.GetInt("SELO", "002EL"), InputVideo);
    } else {
        EXPECT_EQ(store.GetInt("Config", "Xnum"), s.Xnum);
        EXPECT_EQ(store.GetInt("Config", "Ynum"), s.Ynum);
        EXPECT_EQ(store.GetInt("RIMO", "MDragCount"), s.MDragCount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ConfigStoreDesignSave,
    ::testing::Values(
        DesignSaveCase{"StartedAndClosed", [](SessionState&, IKeyValueStore&, ConfigFlags&) {},
                       true},
        DesignSaveCase{"GridLaidOutAndCommandsSent",
                       [](SessionState& s, IKeyValueStore&, ConfigFlags&) {
                           // Laying out the default 1 x 1 wall is not a change of design, and
                           // neither is sending an input command.
                           GridReset(s, 1, 1, InputDvi1);
                           s.InputCommand = CmdInputVideo;
                       },
                       true},
        DesignSaveCase{"SavedTwiceUntouched",
                       [](SessionState& s, IKeyValueStore& store, ConfigFlags& flags) {
                           // The first save must not make the session count as one with a design,
                           // or the closing save would write 1 x 1 over the stored wall.
                           RegisterSave(s, store, flags, InputDvi1);
                       },
                       true},
        DesignSaveCase{
            "WallResized",
            [](SessionState& s, IKeyValueStore&, ConfigFlags&) { GridReset(s, 3, 2, InputDvi1); },
            false},
        DesignSaveCase{"UnitInputChanged",
                       [](SessionState& s, IKeyValueStore&, ConfigFlags&) {
                           GridReset(s, 1, 1, InputDvi1);
                           // The wall is still 1 x 1 and only a unit's input differs from the one
                           // it was laid out with. Comparing the size of the wall would miss this
                           // change.
                           s.Displays[1].State = uint8_t(InputDvi2);
                       },
                       false},
        DesignSaveCase{"ChangedSavedAndChangedBack",
                       [](SessionState& s, IKeyValueStore& store, ConfigFlags& flags) {
                           GridReset(s, 3, 2, InputDvi1);
                           // After this save the store holds 3 x 2. The session then looks
                           // untouched again, yet the closing save must write 1 x 1, so it is not
                           // enough to look at the state at the end: that the design was once
                           // changed has to be remembered across saves.
                           RegisterSave(s, store, flags, InputDvi1);
                           GridReset(s, 1, 1, InputDvi1);
                       },
                       false},
        DesignSaveCase{"LastDesignOpened",
                       [](SessionState& s, IKeyValueStore& store, ConfigFlags& flags) {
                           // Loading makes the design the session's own. The wall cut to 1 x 1
                           // afterwards must then be written, though a session that never loaded
                           // would leave the store alone with the same size.
                           RegisterLoad(s, store, flags);
                           s.Xnum = 1; // then made smaller by hand
                           s.Ynum = 1;
                       },
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigStoreLoad, SaveThenLoadRestoresTheDesign) {
    const SessionState saved = DesignedWall();
    MemoryStore store;
    ConfigFlags flags;
    flags.TargetModel = 4; // as another console's file may hold it
    RegisterSave(saved, store, flags, InputDvi2);

    // The load starts from a console with other values and new flags, so what matches below has
    // come through the store.
    SessionState s = FreshConsole();
    ConfigFlags loadedFlags;
    const RegisterLoadResult r = RegisterLoad(s, store, loadedFlags);
    EXPECT_FALSE(r.messageBox);
    EXPECT_EQ(loadedFlags.TargetModel, 4);
    // The chosen button and the input command are kept apart: DVI 2 comes back here although
    // InputCommand further down comes back as video.
    EXPECT_EQ(r.inputSignal, InputDvi2);
    // True because the stored mode is one that can be selected. The hostile case with mode 7 shows
    // the other outcome.
    EXPECT_TRUE(r.selectCmndMode);
    EXPECT_EQ(s.Xnum, 5);
    EXPECT_EQ(s.Ynum, 2);
    EXPECT_EQ(s.CurrentPDPID, 7);
    EXPECT_EQ(s.CmndMode, ModeAllUnits);
    EXPECT_EQ(s.RtyNum, 33);
    EXPECT_EQ(s.DelayTime, 120);
    EXPECT_EQ(s.InputCommand, CmdInputVideo);
    EXPECT_EQ(s.IPaddress, "192.168.10.248"); // the address is read at start-up only
    // Two groups, counted as one past the last number in use.
    EXPECT_EQ(s.MDragCount, 3);
    for (int id = 1; id <= 10; ++id) {
        const DisplayRecord& a = saved.Displays[std::size_t(id)];
        const DisplayRecord& b = s.Displays[std::size_t(id)];
        EXPECT_EQ(b.State, a.State) << id;
        // The cells are worked out again from the loaded 5 x 2 grid and the shared area, so equal
        // edges show that the layout was redone with the right size.
        EXPECT_EQ(b.CellLeft, a.CellLeft) << id;
        EXPECT_EQ(b.CellBottom, a.CellBottom) << id;
        // A loaded frame carries 00 in byte 4 until a sequence sends it.
        std::array<uint8_t, 8> frame = a.LayoutFrame;
        frame[4] = 0x00;
        EXPECT_EQ(b.LayoutFrame, frame) << id;
    }
    // Groups start at index 1 and end below MDragCount, here 1 and 2.
    for (int k = 1; k <= 2; ++k) {
        const GroupRect& a = saved.GroupRects[std::size_t(k)];
        const GroupRect& b = s.GroupRects[std::size_t(k)];
        EXPECT_EQ(s.GroupIds[std::size_t(k)].first, saved.GroupIds[std::size_t(k)].first);
        EXPECT_EQ(s.GroupIds[std::size_t(k)].last, saved.GroupIds[std::size_t(k)].last);
        EXPECT_EQ(s.GroupIds[std::size_t(k)].state, saved.GroupIds[std::size_t(k)].state);
        // Compared as arrays so that one check covers the whole rectangle and prints it on
        // failure. The state is cast to int because all elements of the array must have one type.
        EXPECT_EQ((std::array{b.left, b.top, b.right, b.bottom, int(b.state)}),
                  (std::array{a.left, a.top, a.right, a.bottom, int(a.state)}))
            << k;
    }
}

TEST(ConfigStoreLoad, StoredInputChoosesTheButton) {
    struct Case {
        std::optional<int> stored;
        int input;
        bool error;
    };
    // 0 and 2 are taken as stored. A missing value means DVI 1 without complaint, while 5 and -1
    // also fall back to DVI 1 but bring up the message.
    for (const Case c : {Case{0, InputDvi1, false}, Case{2, InputVideo, false},
                         Case{std::nullopt, InputDvi1, false}, Case{5, InputDvi1, true},
                         Case{-1, InputDvi1, true}}) {
        // Only the input is ever put into this store, so the load has to do without a wall, groups
        // or settings.
        MemoryStore store;
        if (c.stored) {
            store.SetInt("Config", "InputSignal", *c.stored);
        }
        SessionState s = FreshConsole();
        ConfigFlags flags;
        const RegisterLoadResult r = RegisterLoad(s, store, flags);
        EXPECT_EQ(r.inputSignal, c.input);
        // Comparing the optional itself checks the exact text and, for the good cases, that there
        // is no message at all.
        EXPECT_EQ(r.messageBox,
                  c.error ? std::optional<std::string>("RegisterLoad Current Source Error")
                          : std::nullopt);
        EXPECT_EQ(s.Displays[1].State, c.input); // the fresh grid takes the input
    }
}

// One stored value spoilt in an otherwise good design, and what the load
// must then look like.
struct HostileCase {
    const char* name;
    const char* section;
    const char* key;
    // An int is wider than the fields it may end up in, so a case can store a value that looks
    // good once cut down: 65541 becomes 5 in sixteen bits, and 260 becomes 4 in eight. Both must
    // be refused by their full value.
    std::optional<int> value; // nothing: the key is missing
    // What is special to the case, run after the checks that hold for each of them.
    std::function<void(const SessionState&, const RegisterLoadResult&)> expect;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigStoreHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(ConfigStoreHostile, LoadsSafely) {
    MemoryStore store;
    ConfigFlags flags;
    // A good design is saved first and one key is then changed or erased, so a failure can be put
    // down to that key.
    RegisterSave(DesignedWall(), store, flags, InputDvi1);
    const HostileCase& c = GetParam();
    if (c.value) {
        store.SetInt(c.section, c.key, *c.value);
    } else {
        store.Erase(c.section, c.key);
    }

    // A refused setting keeps what this console has, which is why the cases expect 20 retries, a
    // delay of 50 and unit 1.
    SessionState s = FreshConsole(); // a 1 x 1 wall, unit 1 selected, no groups
    const RegisterLoadResult r = RegisterLoad(s, store, flags);

    // Whatever was stored: the wall fits the tables and every group is a
    // real rectangle of two units of this wall.
    ASSERT_GE(s.Xnum, 1);
    ASSERT_GE(s.Ynum, 1);
    ASSERT_LE(s.UnitCount(), MaxUnits);
    // Matters beyond the cases that spoil the unit itself. When Xnum is refused the wall becomes 1
    // x 2, and the saved unit 7 is no longer on it.
    EXPECT_TRUE(s.IsUnit(s.CurrentPDPID));
    for (int k = 1; k < s.MDragCount; ++k) {
        const GroupIdRecord& g = s.GroupIds[std::size_t(k)];
        ASSERT_TRUE(s.IsUnit(g.first) && s.IsUnit(g.last)) << k;
        // The left edge must come from the first unit and the bottom from the last, so the
        // rectangle belongs to this wall's cells and not to leftovers.
        EXPECT_EQ(s.GroupRects[std::size_t(k)].left, s.Displays[g.first].CellLeft) << k;
        EXPECT_EQ(s.GroupRects[std::size_t(k)].bottom, s.Displays[g.last].CellBottom) << k;
        // Holds only if crossed corners are refused. With 9 first and 8 last, the group would
        // begin in column 4 and end in column 3.
        EXPECT_LE(s.GroupRects[std::size_t(k)].left, s.GroupRects[std::size_t(k)].right) << k;
    }
    c.expect(s, r);
}

void Wall(const SessionState& s, int x, int y) {
    EXPECT_EQ(s.Xnum, x);
    EXPECT_EQ(s.Ynum, y);
}

// The pairs are the first and last units of the groups expected to remain, in order. Groups that
// are kept close up: when group 1 is dropped, the pair 4 and 5 is found at number 1. An empty list
// means a count of 1.
void Groups(const SessionState& s, std::vector<std::pair<int, int>> corners) {
    // On failure this leaves only the helper, before the loop can read groups that were not
    // loaded.
    ASSERT_EQ(s.MDragCount, corners.size() + 1);
    for (std::size_t k = 1; k <= corners.size(); ++k) {
        EXPECT_EQ(s.GroupIds[k].first, corners[k - 1].first) << k;
        EXPECT_EQ(s.GroupIds[k].last, corners[k - 1].second) << k;
    }
}

// Each side of the wall is judged alone and may be 1 to 15. A refused side becomes 1 while the
// other keeps its stored value, so a bad Xnum gives 1 x 2 and a bad Ynum gives 5 x 1. The current
// unit must lie on the loaded wall: 10 is the last of 5 x 2, and 0 or 11 falls back to 1.
INSTANTIATE_TEST_SUITE_P(Values, ConfigStoreHostile,
                         ::testing::Values(
                             HostileCase{"XnumZero", "Config", "Xnum", 0,
                                         [](auto& s, auto&) { Wall(s, 1, 2); }},
                             HostileCase{"XnumSixteen", "Config", "Xnum", 16,
                                         [](auto& s, auto&) { Wall(s, 1, 2); }},
                             HostileCase{"XnumWrapsToFive", "Config", "Xnum", 65536 + 5,
                                         [](auto& s, auto&) { Wall(s, 1, 2); }},
                             HostileCase{"YnumNegative", "Config", "Ynum", -2,
                                         [](auto& s, auto&) { Wall(s, 5, 1); }},
                             HostileCase{"FifteenByFifteenAccepted", "Config", "Ynum", 15,
                                         [](auto& s, auto&) { Wall(s, 5, 15); }},
                             HostileCase{"CurrentUnitZero", "Config", "CurrentPDPID", 0,
                                         [](auto& s, auto&) { EXPECT_EQ(s.CurrentPDPID, 1); }},
                             HostileCase{"CurrentUnitPastWall", "Config", "CurrentPDPID", 11,
                                         [](auto& s, auto&) { EXPECT_EQ(s.CurrentPDPID, 1); }},
                             HostileCase{"CurrentUnitLast", "Config", "CurrentPDPID", 10,
                                         [](auto& s, auto&) { EXPECT_EQ(s.CurrentPDPID, 10); }},
                             HostileCase{"DragCount256", "RIMO", "MDragCount", 256,
                                         [](auto& s, auto&) { Groups(s, {}); }},
                             HostileCase{"DragCountZero", "RIMO", "MDragCount", 0,
                                         [](auto& s, auto&) { Groups(s, {}); }},
                             HostileCase{"DragCountWithoutGroupKeys", "RIMO", "MDragCount", 255,
                                         [](auto& s, auto&) {
                                             // A count of 255 is accepted, but only two groups
                                             // have keys. The numbers without keys must add
                                             // nothing, so the count ends at 3 again.
                                             Groups(s, {{2, 8}, {4, 5}});
                                         }},
                             HostileCase{"FirstCornerZero", "RIMO", "001MF", 0,
                                         [](auto& s, auto&) {
                                             // Only the spoilt group is dropped. The good one
                                             // after it is still read and moves down to number 1.
                                             Groups(s, {{4, 5}});
                                         }},
                             HostileCase{"FirstCornerPastWall", "RIMO", "001MF", 11,
                                         [](auto& s, auto&) {
                                             // The wall has 10 units, so 11 is the first number
                                             // past it.
                                             Groups(s, {{4, 5}});
                                         }},
                             HostileCase{"LastCornerPastTable", "RIMO", "002ML", 300,
                                         [](auto& s, auto&) {
                                             Groups(s, {{2, 8}});
                                         }},
                             HostileCase{"LastCornerMissing", "RIMO", "002ML", std::nullopt,
                                         [](auto& s, auto&) {
                                             // A group without one of its corners is dropped, not
                                             // completed with a default unit.
                                             Groups(s, {{2, 8}});
                                         }},
                             HostileCase{"CornersCrossed", "RIMO", "001MF", 9,
                                         [](auto& s, auto&) { Groups(s, {{4, 5}}); }},
                             HostileCase{"CornersSwapped", "RIMO", "002MF", 10,
                                         [](auto& s, auto&) { Groups(s, {{2, 8}}); }},
                             // The data view's ranges; outside them the count in use stays.
                             HostileCase{"RetryCountZeroKeepsTheCountInUse", "Config", "RtyNum", 0,
                                         [](auto& s, auto&) { EXPECT_EQ(s.RtyNum, 20); }},
                             HostileCase{"RetryCount101Refused", "Config", "RtyNum", 101,
                                         [](auto& s, auto&) { EXPECT_EQ(s.RtyNum, 20); }},
                             HostileCase{"RetryCountNotTruncated", "Config", "RtyNum", 256 + 4,
                                         [](auto& s, auto&) { EXPECT_EQ(s.RtyNum, 20); }},
                             HostileCase{"RetryCountOne", "Config", "RtyNum", 1,
                                         [](auto& s, auto&) { EXPECT_EQ(s.RtyNum, 1); }},
                             HostileCase{"RetryCountHundred", "Config", "RtyNum", 100,
                                         [](auto& s, auto&) { EXPECT_EQ(s.RtyNum, 100); }},
                             HostileCase{"DelayBelowFieldRange", "Config", "DelayTime", 39,
                                         [](auto& s, auto&) { EXPECT_EQ(s.DelayTime, 50); }},
                             HostileCase{"DelayAtFieldFloor", "Config", "DelayTime", 40,
                                         [](auto& s, auto&) { EXPECT_EQ(s.DelayTime, 40); }},
                             HostileCase{"DelayAboveRange", "Config", "DelayTime", 1001,
                                         [](auto& s, auto&) { EXPECT_EQ(s.DelayTime, 50); }},
                             HostileCase{"DelayAtTop", "Config", "DelayTime", 1000,
                                         [](auto& s, auto&) { EXPECT_EQ(s.DelayTime, 1000); }},
                             // Unit 8 sits in a 2 x 2 group; without its keys it is a unit alone.
                             HostileCase{"UnitSizeMissing", "SELO", "008ER", std::nullopt,
                                         [](auto& s, auto&) {
                                             // Byte 5 of the frame is the size and byte 6 the
                                             // position. Each falls back by itself, so the missing
                                             // size becomes 0x11 while the stored position 4
                                             // stays.
                                             EXPECT_EQ(s.Displays[8].LayoutFrame[5], 0x11);
                                             EXPECT_EQ(s.Displays[8].LayoutFrame[6], 4);
                                         }},
                             HostileCase{"UnitPositionMissing", "SELO", "008EP", std::nullopt,
                                         [](auto& s, auto&) {
                                             EXPECT_EQ(s.Displays[8].LayoutFrame[5], 0x22);
                                             // The reverse of the case above: the size 0x22 is
                                             // kept and only the position falls back, to 1.
                                             EXPECT_EQ(s.Displays[8].LayoutFrame[6], 1);
                                         }},
                             HostileCase{"CommandModeKeptButNotSelected", "Config", "CmndMode", 7,
                                         [](auto& s, auto& r) {
                                             // The number is kept as stored, and the flag tells
                                             // the caller not to select a mode for it.
                                             EXPECT_EQ(s.CmndMode, 7);
                                             EXPECT_FALSE(r.selectCmndMode);
                                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigStoreStartup, ReadsLinkOnlyAfterASave) {
    // The same port and address are stored both times and only the flag differs. With 0 they are
    // ignored and the defaults stay: port 1 and the built-in address.
    for (int exists : {0, 1}) {
        MemoryStore store;
        store.SetInt("Config", "RegLoadExist", exists);
        store.SetInt("Config", "ComPort", 4);
        store.SetText("Config", "IPaddress", "127.0.0.1");
        SessionState s;
        ConfigFlags flags;
        ReadStartupConfig(s, store, flags);
        EXPECT_EQ(flags.RegLoadExist, exists);
        EXPECT_EQ(s.ComPort, exists ? 4 : 1);
        EXPECT_EQ(s.IPaddress, exists ? "127.0.0.1" : "192.168.10.248");
    }
}

TEST(ConfigStoreStartup, ASavedStoreWithoutItsAddressKeepsTheDefaultOne) {
    MemoryStore store;
    ConfigFlags saveFlags;
    RegisterSave(DesignedWall(), store, saveFlags, InputDvi1);
    // Makes sure the key was there, so that erasing it really changes the store.
    ASSERT_EQ(store.GetText("Config", "IPaddress"), "127.0.0.1");
    store.Erase("Config", "IPaddress"); // removed by hand
    SessionState s;
    ConfigFlags flags;
    ReadStartupConfig(s, store, flags);
    EXPECT_EQ(flags.RegLoadExist, 1);
    // The flag is 1, so the address is looked up and not found. The default must stay instead of
    // being replaced by an empty text.
    EXPECT_EQ(s.IPaddress, "192.168.10.248");
}

TEST(ConfigStoreStartup, EmptyStoreKeepsDefaults) {
    MemoryStore store;
    SessionState s;
    ConfigFlags flags;
    // With no keys at all the flag reads as 0, which leaves the port and the address at their
    // defaults.
    ReadStartupConfig(s, store, flags);
    EXPECT_EQ(flags.RegLoadExist, 0);
    EXPECT_EQ(s.ComPort, 1);
    EXPECT_EQ(s.IPaddress, "192.168.10.248");
}

} // namespace
} // namespace novu
