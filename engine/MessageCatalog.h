// The message dialog's fixed catalog and the rules the dialog
// follows for a message: its text, title, close time and group. The dialog
// itself only paints what this says.
#pragma once

#include <optional>
#include <string>

#include "engine/SessionState.h"

namespace novu {

// Catalog indices raised by the features. 1..10 are the information group,
// 11 and above the error group. 7..10 and 24 have no text.
constexpr int MsgSerialConnected = 1;
constexpr int MsgSerialDisconnected = 2;
constexpr int MsgSlideShowEnd = 3;
constexpr int MsgSlideShowStop = 4;
constexpr int MsgLanConnected = 5;
constexpr int MsgLanDisconnected = 6;
constexpr int MsgGridXRange = 11;
constexpr int MsgGridYRange = 12;
constexpr int MsgSlideDelayRange = 13;
constexpr int MsgSlideCountRange = 14;
constexpr int MsgNoSlideInput = 15;
constexpr int MsgOutOfRange = 16;
constexpr int MsgSerialConnectError = 17;
constexpr int MsgReceiveDataError = 18;
constexpr int MsgReceiveBufferFull = 19;
constexpr int MsgPhosphorFileError = 20;
constexpr int MsgLcdStateReceiveError = 21;
constexpr int MsgInputNotPc = 22;
constexpr int MsgLcdMaxRange = 23;
constexpr int MsgProtocolSending = 25;
constexpr int MsgSlideShowLoadError = 26;
constexpr int MsgIpSerialSetError = 27;
constexpr int MsgSameTimeExists = 28;
constexpr int MsgTimerListFull = 29;
constexpr int MsgUpdateFileAlreadyOpen = 30;
constexpr int MsgUpdateFileOpenFailed = 31;
constexpr int LastCatalogIndex = 31;

// Bitmap resources painted behind the text.
constexpr int InformationBitmapId = 133;
constexpr int ErrorBitmapId = 134;

// The text of a message, or nothing for an index without text (0, 7..10, 24,
// and anything outside 1..31). Messages 11..14 carry the limits of s as they
// are now.
std::optional<std::string> CatalogText(int index, const SessionState& s);

// Index 11 and above.
bool IsErrorMessage(int index);
// "Message Dialog" or "Error Message Dialog".
std::string MessageTitle(int index);
// How long the dialog stays before it closes itself: 1500 or 2000 ms.
int MessageCloseMs(int index);
// 133 for the information group, 134 for the error group.
int MessageBitmapId(int index);

// What the dialog does to the state when it opens: MessageIndex takes index,
// and MessageText takes the catalog text when the index has one; otherwise it
// keeps the previous text, so the last message is shown again.
void ApplyMessage(SessionState& s, int index);

} // namespace novu
