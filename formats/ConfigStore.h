// Saving and loading the console's design and link settings in the per-user
// configuration store (sections "Config", "SELO" and "RIMO").
//
// How the main window uses it:
//
//   start-up     ReadStartupConfig(state, store, flags) after the defaults.
//   disconnect,  RegisterSave(state, store, flags, ui.CheckedInput()); show
//   every exit   its messageBox when set (an exit goes on all the same), then
//                refresh the controls from the members.
//   connect with RegisterLoad(state, store, flags) after locking the controls;
//   "Open Last   then, from the result: select CmndMode in the mode list when
//   Design"      selectCmndMode, show messageBox when set, check the input
//                button inputSignal, put Xnum and Ynum into the X and Y edits
//                (which arms the grid's timer 1), refresh the controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Seams.h"
#include "engine/SessionState.h"

namespace novu {

constexpr const char* SectionConfig = "Config";
constexpr const char* SectionUnits = "SELO";
constexpr const char* SectionGroups = "RIMO";

// Text of the plain message box for a stored input outside 0..2.
constexpr const char* RegisterLoadSourceError = "RegisterLoad Current Source Error";

// Shell values with keys of their own that SessionState does not carry.
struct ConfigFlags {
    int32_t RegLoadExist = 0; // a configuration has been saved before
    int32_t TargetModel = 1;  // set to 1 at start-up; nothing else changes it
    // The design a session that never loaded or changed one shows, as its
    // stored keys give it (see DesignKeyValues): as it was at start-up and
    // as the grid's first layout makes it. Empty when start-up was not read.
    std::vector<std::vector<int>> UntouchedDesigns;
    // The session loaded a design or has saved one of its own: from then on
    // every save writes it, even when it is back to the start-up one.
    bool DesignOwned = false;
};

// The values of the stored design keys in the order they are saved: Xnum,
// Ynum, every unit's EL, ER, EP, MDragCount, every group's MF, ML, MS.
std::vector<int> DesignKeyValues(const SessionState& s);

// "%03d" of n followed by suffix: NumberedKey(1, "EL") is "001EL".
std::string NumberedKey(int n, const char* suffix);

struct RegisterSaveResult {
    bool saved = true;
    // For the plain message box when the store could not be written: names
    // the file and the reason.
    std::optional<std::string> messageBox;
};

// Writes the whole store and commits it. checkedInput is the input button
// checked now (0 "DVI", 1 "PC", 2 "VIDEO"). Sets flags.RegLoadExist.
// A session that never loaded or changed a design leaves the stored design
// keys as they are: opening the console only to look and closing it again
// must not replace the design "Open Last Design" restores with 1 x 1.
RegisterSaveResult RegisterSave(const SessionState& s, IKeyValueStore& store, ConfigFlags& flags,
                                int checkedInput);

// The operator's message for a save that left the file as it was.
std::string SaveFailedText(const std::string& file, const std::string& reason);

struct RegisterLoadResult {
    int inputSignal = InputDvi1;           // the input button to check
    std::optional<std::string> messageBox; // RegisterLoadSourceError
    bool selectCmndMode = false;           // CmndMode is a list index 0..2
};

// Loads the saved design: link-independent settings, the grid laid out
// afresh, every unit's input and layout, the groups. A key that is missing,
// or whose value could not describe this wall, leaves its field as it was.
RegisterLoadResult RegisterLoad(SessionState& s, IKeyValueStore& store, ConfigFlags& flags);

// Start-up reads "RegLoadExist" and, when it is not 0, "ComPort" and "IPaddress",
// and notes the design the session starts with.
void ReadStartupConfig(SessionState& s, IKeyValueStore& store, ConfigFlags& flags);

} // namespace novu
