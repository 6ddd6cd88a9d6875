// The rules of the DVI converter window that need no widget: the items of
// its lists, which channel the CMND box means, what the ID edit accepts, the
// output code a resolution and rate make, how a status answer puts the
// window's own controls back in line with the converter, how a page waits
// for its answer and which keys the window keeps (the value rows of its pages
// are engine/ConverterRows.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ConverterCommands.h"
#include "engine/ConverterRows.h"
#include "engine/ValueRow.h"

namespace novu {

// ---- The window's placement and timers ----

// Low enough to open over the main window's grid, between its menu bar and
// status line, where a 1280 x 1024 screen has no room beside it.
constexpr int ConverterWindowWidth = 459;
constexpr int ConverterWindowHeight = 334;
// The main window's timer 5 runs StatusSync this long after a status answer.
constexpr int StatusSyncDelayMs = 100;

// Page timers: 1 is the answer wait, 2 a read after the converter has settled.
namespace PageTimer {
constexpr int AnswerWait = 1;
constexpr int Settle = 2;
} // namespace PageTimer
constexpr int AnswerFirstLookMs = 300;
constexpr int AnswerLookAgainMs = 100;
// PIP read after "PIP" or "PBP"; Tracking read after "Auto Tracking" and
// PictureControl read after "Firmware Default".
constexpr int PipSettleMs = 500;
constexpr int ConverterSettleMs = 3000;

// ---- CMND box and ID edit ----

constexpr std::array<std::string_view, 3> CmndItems{"   DVIC1", "   DVIC2", " ALL DVIC"};
// The channel byte for a CMND item: 0 "DVIC1" -> 1, 1 "DVIC2" -> 0, 2 both -> 2;
// nothing for a box without a selected item.
std::optional<uint8_t> ChannelForCmndIndex(int index);
// The item that shows a channel (the inverse of the above); 0 for a byte
// that is no channel.
int CmndIndexForChannel(uint8_t channel);

constexpr ValueRange ConverterIdRange{1, 9};
// The ID the edit's text gives, or nothing when the current ID must go back
// into the edit (empty text, not a number, outside 1..9).
std::optional<uint8_t> ConverterIdFromText(std::u16string_view text);
std::optional<uint8_t> ConverterIdFromText(std::string_view text);

// ---- Input Mode ----

// The modes themselves are InputModes (engine/ConverterRows.h).
// PictureControl's Color and Tint rows: only for DTV, S-VIDEO and VIDEO, that
// is for every input last set other than DVI, HDMI, HDSDI and PC.
bool ColorTintEnabled(uint8_t converterInput);

// ---- Output Resolution ----

constexpr std::array<std::string_view, 9> ResolutionItems{
    " 640 x 480",  " 800 x 600",   " 853 x 480",  " 1024 x 768",  " 1280 x 1024",
    " 1600 x 900", " 1600 x 1200", " 1706 x 960", " 1920 x 1080p"};
// The rate list of a resolution item; empty for an index outside the list.
std::vector<std::string_view> RateItemsFor(int resolutionIndex);
// The output code (1..18) that mcDCOutputResolutionSelect sends for a
// resolution and rate item; nothing when either index is not in its list.
std::optional<uint8_t> OutputCodeFor(int resolutionIndex, int rateIndex);

struct ResolutionChoice {
    int Resolution = 0; // index into ResolutionItems
    int Rate = 0;       // index into RateItemsFor(Resolution)
    bool operator==(const ResolutionChoice&) const = default;
};
// The items a reported output resolution (the converter's ResolutionCode)
// selects; nothing for a code the window has no items for.
std::optional<ResolutionChoice> ChoiceForResolutionCode(int resolutionCode);

// ---- PIP page ----

// "Sub Input :", by input code - 1.
constexpr std::array<std::string_view, 7> PipSubInputItems{
    "     DVI", "   HDMI", "  HDSDI", "      PC", "     DTV", " S-VIDEO", "  VIDEO"};

// ---- Aspect Ratio and Key Lock ----

constexpr std::array<std::string_view, 7> AspectItems{
    " 16:9", " 4:3", " LB(16:9)", " LBS(16:9)", " 14:9", " LB(14:9)", " LBS(14:9)"};
constexpr std::array<std::string_view, 2> KeyLockItems{" On", " Off"};
constexpr int KeyLockStartIndex = 1; // " Off"

// ---- StatusSync ----

// What a status answer does to the window's own controls. Each step that
// finds a code outside its table leaves its controls as they were and adds
// its "Sheet Data n Error" to Errors, in the order of the steps.
struct StatusSyncPlan {
    // Every input radio is cleared first, whatever byte 5 says; this one is
    // then checked (index into InputModes).
    std::optional<int> InputRadio;
    std::optional<ResolutionChoice> Output;
    std::optional<int> Aspect;  // index into AspectItems
    std::optional<int> KeyLock; // index into KeyLockItems
    std::vector<std::string> Errors;
};
// rx: a whole RxFrame that passed the status identity test.
StatusSyncPlan PlanStatusSync(const uint8_t* rx);
std::string SheetDataErrorText(int offset);

// ---- Status page ----

constexpr std::string_view RcvDataText = "RcvData";
// The console's own version stamp as the Status page shows it: "110929".
std::string NovuVersionText();

// ---- Answer wait ----

enum class WaitStep { Decode, LookAgain, GiveUp };
struct WaitView {
    bool Passed = false;          // the page's identity test on RxFrame
    bool Connected = false;       // a link is open
    bool SequenceRunning = false; // one of the engine's converter timers is armed
    int RetryLeft = 0;
};
// The converter pages look again while the engine is still resending, and
// stop looking shortly before its last resend. They also stop as soon as
// nothing can bring an answer any more (the link closed, the sequence ended
// on some other frame or was stopped), so that a page never stays locked.
WaitStep NextWaitStep(const WaitView& view);

// ---- Keys ----

enum class PanelKey { Enter, Escape, F12, Letter, Other };
enum class KeyVerdict { Pass, Swallow, PlaceBack };

// The converter window keeps Enter, F12 and the letters E and X from its
// controls, turns Esc into "back to its place", and swallows the letters of
// the main window's hidden sequence while they come in that order, so that
// typing it here opens nothing.
class ConverterKeyFilter {
  public:
    explicit ConverterKeyFilter(std::span<const char> sequence) : m_sequence(sequence) {}
    // letter: 'A'..'Z' for PanelKey::Letter.
    KeyVerdict Feed(PanelKey key, char letter = 0);
    int Progress() const { return m_progress; }

  private:
    std::span<const char> m_sequence;
    int m_progress = 0;
};

} // namespace novu
