// The ways the core reaches its platform. The Qt layer implements them for
// real; the tests implement them in memory, with a virtual clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/SessionState.h"

namespace novu {

// One per window. SetTimer arms a one-shot timer (re-arming an armed ID
// restarts it); an expiry calls the handler installed with SetHandler.
// Pause blocks the caller (the 20 ms after a serial write); it goes through
// the host so that virtual time covers it too.
class ITimerHost {
  public:
    virtual ~ITimerHost() = default;
    virtual void SetTimer(int id, int ms) = 0;
    virtual void KillTimer(int id) = 0;
    // True while id is armed and has not expired yet; inside its own expiry
    // a timer is no longer armed.
    virtual bool IsArmed(int id) const = 0;
    virtual void Pause(int ms) = 0;
    virtual void SetHandler(std::function<void(int)> handler) = 0;
};

// Where sent bytes go: the serial link or the active LAN socket.
class ILink {
  public:
    virtual ~ILink() = default;
    // Returns the number of bytes the link took (0 when it has nowhere to write).
    virtual std::size_t Write(const uint8_t* data, std::size_t len) = 0;
};

// The tool dialogs the engine refreshes, locks and unlocks.
enum class ToolDialog { DataView, SlideShow, Picture, Sheet, Bic, Tracking, Timer, Converter };

// What the core asks of the main window and the tool dialogs.
class IConsoleUi {
  public:
    virtual ~IConsoleUi() = default;
    virtual void SetBusyCursor(bool busy) = 0;
    // Fields into controls, and control values back into their fields.
    virtual void PushFields() = 0;
    virtual void PullFields() = 0;
    // The main window's command controls.
    virtual void EnableMainControls(bool enable) = 0;
    // The checked input radio: 0 "DVI 1", 1 "DVI 2", 2 "VIDEO".
    virtual int CheckedInput() = 0;
    virtual void ShowMessageBox(const std::string& text) = 0;
    virtual void ShowMessage(int index) = 0;
    // Dialog refreshes: status (asks for 0x87), picture (0x88), tracking (0x4B).
    virtual void RefreshStatus() = 0;
    virtual void RefreshPicture() = 0;
    virtual void RefreshTracking() = 0;
    virtual void LockDialog(ToolDialog dialog, bool lock) = 0;
    virtual void AppendTraffic(const std::string& text, Rgb colour) = 0;
    // Main-window timers whose behaviour belongs to the grid (1) and the
    // converter status page (5).
    virtual void OnWindowTimer(int id) = 0;
    // A command addressed to a unit (one, or all in turn) got no answer from
    // it through all its transmissions; command is the command byte.
    virtual void UnitSilent(int unit, uint8_t command) = 0;
    // A unit answered a command addressed to it.
    virtual void UnitAnswered(int unit) = 0;
};

// An IConsoleUi that does nothing: a base for stand-ins that care about a
// few of the calls only.
class NullConsoleUi : public IConsoleUi {
  public:
    void SetBusyCursor(bool) override {}
    void PushFields() override {}
    void PullFields() override {}
    void EnableMainControls(bool) override {}
    int CheckedInput() override { return 0; }
    void ShowMessageBox(const std::string&) override {}
    void ShowMessage(int) override {}
    void RefreshStatus() override {}
    void RefreshPicture() override {}
    void RefreshTracking() override {}
    void LockDialog(ToolDialog, bool) override {}
    void AppendTraffic(const std::string&, Rgb) override {}
    void OnWindowTimer(int) override {}
    void UnitSilent(int, uint8_t) override {}
    void UnitAnswered(int) override {}
};

// What became of writing a store out.
struct StoreCommit {
    bool ok = true;
    std::string file;   // where the store was to be written
    std::string reason; // why it was not, in words for the operator
};

// The configuration store: sections of integer and text values.
class IKeyValueStore {
  public:
    virtual ~IKeyValueStore() = default;
    virtual std::optional<int> GetInt(const std::string& section, const std::string& key) = 0;
    virtual std::optional<std::string> GetText(const std::string& section,
                                               const std::string& key) = 0;
    virtual void SetInt(const std::string& section, const std::string& key, int value) = 0;
    virtual void SetText(const std::string& section, const std::string& key,
                         const std::string& value) = 0;
    // Writes every value set so far to lasting storage, whole or not at all:
    // when it fails, what was stored before stays as it was. A store that
    // lives only in memory has nothing to write.
    virtual StoreCommit Commit() { return {}; }
};

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
};

// A local date and time: the calendar day as a running count (the next day
// is one more), the time of day and its milliseconds.
struct LocalInstant {
    long long day = 0;
    TimeOfDay time;
    int millisecond = 0;
};

class IClock {
  public:
    virtual ~IClock() = default;
    virtual TimeOfDay Now() = 0;
    // A clock that knows only the time of day reports day 0 and millisecond 0;
    // the power timer needs a real one to tell one day's 08:00 from the next.
    virtual LocalInstant NowInstant() { return LocalInstant{0, Now(), 0}; }
};

} // namespace novu
