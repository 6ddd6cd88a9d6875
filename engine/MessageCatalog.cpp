/*
 * Turns a catalog index into what the message dialog shows. Texts come from a fixed table, except
 * the four limit messages, which CatalogText builds from the session limits on each call. Title,
 * close time and bitmap all hang on the one split made by IsErrorMessage, so they agree for a
 * given index. ApplyMessage is the only function here that changes the state.
 */
#include "engine/MessageCatalog.h"

#include <array>
#include <utility>

namespace novu {

namespace {

// Copied from the original catalog, blanks included: the dialog paints them at
// a fixed place, so the leading blanks are what centres each text.
constexpr std::array<const char*, LastCatalogIndex + 1> FixedTexts{
    nullptr,                                // 0
    "         Serial Connected!",           // 1
    "         Serial Disconnected!",        // 2
    "         Slide Show End",              // 3
    "         Slide Show Stop",             // 4
    "           LAN Connected!",            // 5
    "           LAN Disconnected!",         // 6
    nullptr,                                // 7
    nullptr,                                // 8
    nullptr,                                // 9
    nullptr,                                // 10
    nullptr,                                // 11, built from the limits
    nullptr,                                // 12, built from the limits
    nullptr,                                // 13, built from the limits
    nullptr,                                // 14, built from the limits
    "            No Slide Input",           // 15
    "      Warning :  Out Of Range! ",      // 16
    "        Serial Connect Error!",        // 17
    "       Receive Data Error!   ",        // 18
    "    Receive Data Error : Buff Full! ", // 19
    "\t\t        phosphor.cfg File Error!", // 20
    "  LCD State Receive Data Error!",      // 21
    "  Warning : Input Source is not PC",   // 22
    "       LCD Max Range is 100.",         // 23
    nullptr,                                // 24
    "   Warning : Protocol Sending!",       // 25
    "     SlideShow Data Load Error!",      // 26
    "     IP Serial Number Set Error!",     // 27
    "    Already Exist Same Time!",         // 28
    "  Number Of Timer Set Max 10 !",       // 29
    " Already Open Update File!",           // 30
    " Fail To Open Update File!",           // 31
};

} // namespace

// The limit messages are picked out first because their table slots are null. With MaxSlides at
// 50, index 14 ends in "1 ~ 50".
std::optional<std::string> CatalogText(int index, const SessionState& s) {
    switch (index) {
    case MsgGridXRange:
        return "       X Configuration is 1 ~ " + std::to_string(s.MaxGridSize);
    case MsgGridYRange:
        return "       Y Configuration is 1 ~ " + std::to_string(s.MaxGridSize);
    case MsgSlideDelayRange:
        // The original formats "%d ~ 3600" with the smallest delay.
        return "   Slide Show Delay is " + std::to_string(s.MinSlideDelay) + " ~ 3600";
    case MsgSlideCountRange:
        return "        Number Of Slide 1 ~ " + std::to_string(s.MaxSlides);
    default:
        break;
    }
    // The bounds are tested before the table is read: a negative index cast to std::size_t would
    // land far past the end. The null test matters too, since index 24 is in range but has no
    // text, and a std::string must not be built from a null pointer.
    if (index < 0 || index > LastCatalogIndex || FixedTexts[std::size_t(index)] == nullptr) {
        return std::nullopt;
    }
    return std::string(FixedTexts[std::size_t(index)]);
}

bool IsErrorMessage(int index) {
    // Only the lower bound counts, so 24 and numbers above 31 are errors too, while 0 and negative
    // numbers fall in the information group.
    return index >= 11;
}

std::string MessageTitle(int index) {
    return IsErrorMessage(index) ? "Error Message Dialog" : "Message Dialog";
}

int MessageCloseMs(int index) {
    return IsErrorMessage(index) ? 2000 : 1500;
}

int MessageBitmapId(int index) {
    return IsErrorMessage(index) ? ErrorBitmapId : InformationBitmapId;
}

void ApplyMessage(SessionState& s, int index) {
    // The cast keeps the low eight bits, which leaves 0..31 unchanged; the text lookup below works
    // from the full index.
    s.MessageIndex = uint8_t(index);
    if (auto text = CatalogText(index, s)) {
        s.MessageText = std::move(*text);
    }
}

} // namespace novu
