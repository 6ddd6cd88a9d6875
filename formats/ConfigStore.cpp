/*
 * Moves the session's settings and wall design between memory and a key-value store.
 * ReadStartupConfig records what an untouched design looks like, RegisterSave compares the session
 * with that record to decide whether the design keys are written, and RegisterLoad rebuilds the
 * wall from the stored keys. The three share ConfigFlags, whose DesignOwned says that the design
 * in memory is to be saved whatever it equals. Loading works from the wall size down to units and
 * then groups, since each stage depends on the one before.
 */
#include "formats/ConfigStore.h"

#include <algorithm>
#include <cstdio>

#include "engine/GridLayout.h"

namespace novu {

namespace {

// A key that is absent or outside [low, high] reads as nothing.
std::optional<int> ReadInRange(IKeyValueStore& store, const char* section, const std::string& key,
                               int low, int high) {
    const std::optional<int> value = store.GetInt(section, key);
    if (!value || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

// Integers are truncated to the width of the field they are loaded into.
template <typename Field>
void ReadTruncated(IKeyValueStore& store, const char* section, const std::string& key,
                   Field& field) {
    // An absent key leaves the field as it was, so the caller's present value is the default. A
    // stored 300 read into a uint8_t becomes 44.
    if (const std::optional<int> value = store.GetInt(section, key)) {
        field = Field(*value);
    }
}

// A stored group must name two units of this wall with the first at or
// above and left of the last; anything else has no rectangle on the wall.
bool GroupFitsWall(const SessionState& s, const GroupIdRecord& g) {
    // Both numbers are checked first because the caller goes on to index Displays with them.
    if (!s.IsUnit(g.first) || !s.IsUnit(g.last)) {
        return false;
    }
    // Units count from 1 along each row. With Xnum 4, units 2 and 7 are at columns 1 and 2, rows 0
    // and 1, and fit; 4 and 5 are at columns 3 and 0 and do not.
    const int x = s.Xnum;
    return (g.first - 1) % x <= (g.last - 1) % x && (g.first - 1) / x <= (g.last - 1) / x;
}

} // namespace

// Pads to at least three digits, so 7 with "EL" gives "007EL". Saving and loading both build their
// keys here and so must agree.
std::string NumberedKey(int n, const char* suffix) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", n);
    return std::string(number) + suffix;
}

std::string SaveFailedText(const std::string& file, const std::string& reason) {
    return "The configuration could not be saved.\n\nFile: " + file + "\nReason: " + reason +
           "\n\nThe file was left as it was.";
}

RegisterSaveResult RegisterSave(const SessionState& s, IKeyValueStore& store, ConfigFlags& flags,
                                int checkedInput) {
    flags.RegLoadExist = 1;
    // While this reads 0, ReadStartupConfig leaves the port and address alone.
    store.SetInt(SectionConfig, "RegLoadExist", 1);
    store.SetInt(SectionConfig, "TargetModel", flags.TargetModel);
    store.SetInt(SectionConfig, "ComPort", s.ComPort);
    store.SetInt(SectionConfig, "CmndMode", s.CmndMode);
    // A design that still equals one recorded at startup, and was neither loaded nor saved before,
    // is not written. The design keys already in the store then survive a save that was only about
    // other settings.
    const std::vector<int> design = DesignKeyValues(s);
    const bool untouched = !flags.DesignOwned &&
                           std::find(flags.UntouchedDesigns.begin(), flags.UntouchedDesigns.end(),
                                     design) != flags.UntouchedDesigns.end();
    // Once a design has been written it stays owned, so a later return to the startup layout is
    // saved too instead of being taken for untouched.
    flags.DesignOwned = !untouched;
    if (!untouched) {
        store.SetInt(SectionConfig, "Xnum", s.Xnum);
        store.SetInt(SectionConfig, "Ynum", s.Ynum);
    }
    // Any checked input other than these two is stored as InputDvi2.
    const int input = checkedInput == InputDvi1    ? InputDvi1
                      : checkedInput == InputVideo ? InputVideo
                                                   : InputDvi2;
    store.SetInt(SectionConfig, "InputSignal", input);
    store.SetInt(SectionConfig, "CurrentPDPID", s.CurrentPDPID);
    store.SetText(SectionConfig, "IPaddress", s.IPaddress);
    store.SetInt(SectionConfig, "RtyNum", s.RtyNum);
    store.SetInt(SectionConfig, "DelayTime", s.DelayTime);

    // This command is not among the values DesignKeyValues compares, so it is written even when
    // the design is not.
    store.SetInt(SectionUnits, "ES", s.InputCommand);
    for (int id = 1; !untouched && s.IsUnit(id); ++id) {
        const DisplayRecord& d = s.Displays[std::size_t(id)];
        store.SetInt(SectionUnits, NumberedKey(id, "EL"), d.State);
        store.SetInt(SectionUnits, NumberedKey(id, "ER"), d.LayoutFrame[5]);
        store.SetInt(SectionUnits, NumberedKey(id, "EP"), d.LayoutFrame[6]);
    }

    if (!untouched) {
        // The count is one more than the number of groups: 3 means groups 1 and 2. Keys of higher
        // groups from an earlier save are not cleared here, but loading stops below the count and
        // ignores them.
        store.SetInt(SectionGroups, "MDragCount", s.MDragCount);
        for (int k = 1; k < s.MDragCount && k <= MaxGroups; ++k) {
            const GroupIdRecord& g = s.GroupIds[std::size_t(k)];
            store.SetInt(SectionGroups, NumberedKey(k, "MF"), g.first);
            store.SetInt(SectionGroups, NumberedKey(k, "ML"), g.last);
            store.SetInt(SectionGroups, NumberedKey(k, "MS"), g.state);
        }
    }

    RegisterSaveResult result;
    // All keys are set before this single commit, and its result alone decides what is reported.
    const StoreCommit commit = store.Commit();
    if (!commit.ok) {
        result.saved = false;
        result.messageBox = SaveFailedText(commit.file, commit.reason);
    }
    return result;
}

RegisterLoadResult RegisterLoad(SessionState& s, IKeyValueStore& store, ConfigFlags& flags) {
    RegisterLoadResult result;
    // From here on the next save writes the design, even if the loaded one happens to equal a
    // startup layout.
    flags.DesignOwned = true;

    ReadTruncated(store, SectionConfig, "TargetModel", flags.TargetModel);
    ReadTruncated(store, SectionConfig, "CmndMode", s.CmndMode);
    result.selectCmndMode = s.CmndMode <= ModeBroadcast;

    // The size decides how many unit records are addressed below, so a
    // stored size that could not be laid out is ignored, not truncated.
    const int x = ReadInRange(store, SectionConfig, "Xnum", 1, s.MaxGridSize).value_or(s.Xnum);
    const int y = ReadInRange(store, SectionConfig, "Ynum", 1, s.MaxGridSize).value_or(s.Ynum);
    // The pair is taken or refused as a whole: two sides that are each in range but make too many
    // units together leave the present size standing.
    if (x * y <= MaxUnits) {
        s.Xnum = uint16_t(x);
        s.Ynum = uint16_t(y);
    }

    // An absent key means InputDvi1 without a message; a stored value that is no known input also
    // ends as InputDvi1, but with one.
    const int input = store.GetInt(SectionConfig, "InputSignal").value_or(InputDvi1);
    if (input == InputDvi1 || input == InputDvi2 || input == InputVideo) {
        result.inputSignal = input;
    } else {
        result.messageBox = RegisterLoadSourceError;
        result.inputSignal = InputDvi1;
    }

    // The upper limit is the unit count of the size just loaded, so this has to come after Xnum
    // and Ynum are settled.
    if (const auto id = ReadInRange(store, SectionConfig, "CurrentPDPID", 1, s.UnitCount())) {
        s.CurrentPDPID = uint8_t(*id);
    }
    // The data view's own ranges: a count of 0 would leave every unit with
    // 255 retries, a delay outside them is one its fields never accept.
    if (const auto count =
            ReadInRange(store, SectionConfig, "RtyNum", RetryFieldMin, RetryFieldMax)) {
        s.RtyNum = uint8_t(*count);
    }
    if (const auto delay =
            ReadInRange(store, SectionConfig, "DelayTime", DelayFieldMin, DelayFieldMax)) {
        s.DelayTime = uint16_t(*delay);
    }

    // Must follow the size and the input and precede both loops below: they take the fallback
    // frame bytes of the units and the cell edges of the groups from Displays as it stands after
    // this call.
    LayoutGrid(s, s.Xnum, s.Ynum, result.inputSignal);

    ReadTruncated(store, SectionUnits, "ES", s.InputCommand);
    for (int id = 1; s.IsUnit(id); ++id) {
        DisplayRecord& d = s.Displays[std::size_t(id)];
        // The present bytes are copied out first as defaults for missing keys, because the whole
        // frame is rebuilt below.
        uint8_t size = d.LayoutFrame[5];
        uint8_t position = d.LayoutFrame[6];
        // The state has to be read before the frame is built, since the frame's command byte is
        // derived from it.
        ReadTruncated(store, SectionUnits, NumberedKey(id, "EL"), d.State);
        ReadTruncated(store, SectionUnits, NumberedKey(id, "ER"), size);
        ReadTruncated(store, SectionUnits, NumberedKey(id, "EP"), position);
        // Byte 4 stays 00 until a sequence sends the frame.
        d.LayoutFrame = {Stx, InputCommandFor(d.State), 0x04, uint8_t(id), 0x00, size, position,
                         Etx};
    }

    // The limit is MaxGroups + 1 because the count lies one above the last group's number.
    if (const auto count = ReadInRange(store, SectionGroups, "MDragCount", 1, MaxGroups + 1)) {
        s.MDragCount = uint8_t(*count);
    }
    // Groups that do not fit this wall are left out and the rest close up,
    // so that every group below MDragCount has a real rectangle.
    int kept = 0;
    // kept never exceeds k, so moving a group down cannot overwrite one not yet read. If group 2
    // of three does not fit, group 3 moves into slot 2 and the count ends at 3.
    for (int k = 1; k < s.MDragCount; ++k) {
        // Work on a copy: missing keys keep the values in memory, and a group that is refused
        // changes nothing in the slot it came from.
        GroupIdRecord g = s.GroupIds[std::size_t(k)];
        if (const auto v = ReadInRange(store, SectionGroups, NumberedKey(k, "MF"), 1, 255)) {
            g.first = uint8_t(*v);
        }
        if (const auto v = ReadInRange(store, SectionGroups, NumberedKey(k, "ML"), 1, 255)) {
            g.last = uint8_t(*v);
        }
        ReadTruncated(store, SectionGroups, NumberedKey(k, "MS"), g.state);
        if (!GroupFitsWall(s, g)) {
            continue;
        }
        ++kept;
        // The rectangle runs from the top left of the first unit to the bottom right of the last;
        // GroupFitsWall has made sure that order holds.
        const DisplayRecord& a = s.Displays[g.first];
        const DisplayRecord& b = s.Displays[g.last];
        s.GroupIds[std::size_t(kept)] = g;
        s.GroupRects[std::size_t(kept)] =
            GroupRect{a.CellLeft, a.CellTop, b.CellRight, b.CellBottom, g.state};
    }
    // Clears the slots left over by closing up. It relies on the old count, so MDragCount may only
    // be lowered afterwards.
    for (int k = kept + 1; k < s.MDragCount; ++k) {
        s.GroupIds[std::size_t(k)] = GroupIdRecord{};
        s.GroupRects[std::size_t(k)] = GroupRect{};
    }
    s.MDragCount = uint8_t(kept + 1);
    return result;
}

// Flattens the design into one list: the size, three values per unit, the group count, three
// values per group. A wall of 2 by 1 without groups gives 2 + 6 + 1 = 9 values. Lists are compared
// whole, so a key added to the design in RegisterSave belongs here as well.
std::vector<int> DesignKeyValues(const SessionState& s) {
    std::vector<int> values{s.Xnum, s.Ynum};
    for (int id = 1; s.IsUnit(id); ++id) {
        const DisplayRecord& d = s.Displays[std::size_t(id)];
        values.insert(values.end(), {d.State, d.LayoutFrame[5], d.LayoutFrame[6]});
    }
    values.push_back(s.MDragCount);
    for (int k = 1; k < s.MDragCount && k <= MaxGroups; ++k) {
        const GroupIdRecord& g = s.GroupIds[std::size_t(k)];
        values.insert(values.end(), {g.first, g.last, g.state});
    }
    return values;
}

void ReadStartupConfig(SessionState& s, IKeyValueStore& store, ConfigFlags& flags) {
    // The grid's first layout puts every unit alone on the first input.
    std::vector<int> laidOut{s.Xnum, s.Ynum};
    for (int id = 1; s.IsUnit(id); ++id) {
        // Same order as in DesignKeyValues: state, then frame bytes 5 and 6. A different order
        // would keep this layout from ever matching.
        laidOut.insert(laidOut.end(), {InputDvi1, 0x11, 1});
    }
    // A group count of 1 stands for no groups.
    laidOut.push_back(1);
    // The session is recorded as it is now, so this must run before the design is changed, or the
    // change would count as untouched and not be saved.
    flags.UntouchedDesigns = {DesignKeyValues(s), laidOut};
    ReadTruncated(store, SectionConfig, "RegLoadExist", flags.RegLoadExist);
    if (flags.RegLoadExist == 0) {
        return;
    }
    // Only the port and the address are taken at startup; the other stored settings wait for
    // RegisterLoad.
    ReadTruncated(store, SectionConfig, "ComPort", s.ComPort);
    if (const std::optional<std::string> address = store.GetText(SectionConfig, "IPaddress")) {
        s.IPaddress = *address;
    }
}

} // namespace novu
