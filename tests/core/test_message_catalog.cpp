// The message catalog: exact texts, the numbered messages, and
// what the dialog does with an index that has no text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/MessageCatalog.h"
#include "engine/SessionState.h"

namespace novu {
namespace {

// The whole fixed catalog, written out by hand: a lost or added blank is the
// fault that really happens here, and each text is its own behaviour.
TEST(MessageCatalog, FixedTextsExactly) {
    // A default session is enough here, since these texts contain no limits from it.
    const SessionState s;
    struct Case {
        int index;
        const char* text;
    };
    // The numbers 7 to 14 and 24 are left out on purpose: 11 to 14 are built from the session's
    // limits, and 7 to 10 and 24 have no text. Both kinds have tests below.
    const Case cases[] = {
        {1, "         Serial Connected!"},
        {2, "         Serial Disconnected!"},
        {3, "         Slide Show End"},
        {4, "         Slide Show Stop"},
        {5, "           LAN Connected!"},
        {6, "           LAN Disconnected!"},
        {15, "            No Slide Input"},
        {16, "      Warning :  Out Of Range! "},
        {17, "        Serial Connect Error!"},
        {18, "       Receive Data Error!   "},
        {19, "    Receive Data Error : Buff Full! "},
        {20, "\t\t        phosphor.cfg File Error!"},
        {21, "  LCD State Receive Data Error!"},
        {22, "  Warning : Input Source is not PC"},
        {23, "       LCD Max Range is 100."},
        {25, "   Warning : Protocol Sending!"},
        {26, "     SlideShow Data Load Error!"},
        {27, "     IP Serial Number Set Error!"},
        {28, "    Already Exist Same Time!"},
        {29, "  Number Of Timer Set Max 10 !"},
        {30, " Already Open Update File!"},
        {31, " Fail To Open Update File!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Wrapping the expected text in an optional compares by content, and an index without text
        // fails as a mismatch instead of being dereferenced.
        EXPECT_EQ(CatalogText(c.index, s), std::optional<std::string>(c.text));
    }
}

TEST(MessageCatalog, BlanksThatAreEasyToLose) {
    const SessionState s;
    // Two blanks between ":" and "Out", one at the end.
    EXPECT_EQ(CatalogText(16, s)->size(), 31u);
    EXPECT_EQ(CatalogText(16, s)->back(), ' ');
    // Seven leading blanks and the 19 characters of "Receive Data Error!" make 26, so what is left
    // is exactly the three closing blanks.
    EXPECT_EQ(CatalogText(18, s)->substr(26), "   ");
    // Message 20 starts with two TABs, then eight blanks.
    const std::string m20 = *CatalogText(20, s);
    EXPECT_EQ(m20.substr(0, 2), "\t\t");
    // Nine characters from position 2 are the eight blanks and the "p" of "phosphor"; one blank
    // more or less moves the "p" and fails.
    EXPECT_EQ(m20.substr(2, 9), "        p");
}

TEST(MessageCatalog, IndicesWithoutText) {
    const SessionState s;
    // Covers the gaps inside the numbering (7 to 10, 24) and values outside it on both sides (0
    // and -1, 32 and 255).
    for (int index : {0, 7, 8, 9, 10, 24, 32, 255, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(CatalogText(index, s), std::nullopt);
    }
}

TEST(MessageCatalog, NumberedMessagesWithTheDefaultLimits) {
    const SessionState s;
    // Numbers 11 and 12 share one limit, MaxGridSize, which starts at 15.
    EXPECT_EQ(CatalogText(11, s), "       X Configuration is 1 ~ 15");
    EXPECT_EQ(CatalogText(12, s), "       Y Configuration is 1 ~ 15");
    EXPECT_EQ(CatalogText(13, s), "   Slide Show Delay is 10 ~ 3600");
    EXPECT_EQ(CatalogText(14, s), "        Number Of Slide 1 ~ 10");
}

TEST(MessageCatalog, NumberedMessagesFollowTheCurrentLimits) {
    SessionState s;
    s.MaxGridSize = 9;
    s.MinSlideDelay = 5;
    s.MaxSlides = 100;
    EXPECT_EQ(CatalogText(11, s), "       X Configuration is 1 ~ 9");
    EXPECT_EQ(CatalogText(12, s), "       Y Configuration is 1 ~ 9");
    // Only the lower end follows MinSlideDelay; the upper end still reads 3600.
    EXPECT_EQ(CatalogText(13, s), "   Slide Show Delay is 5 ~ 3600");
    EXPECT_EQ(CatalogText(14, s), "        Number Of Slide 1 ~ 100");
    // The limits are 8-bit and 16-bit fields: printed as numbers, never as characters.
    s.MaxGridSize = 255;
    // 3600 does not fit in 8 bits, so this also shows that the whole 16-bit field is printed.
    s.MinSlideDelay = 3600;
    EXPECT_EQ(CatalogText(11, s), "       X Configuration is 1 ~ 255");
    EXPECT_EQ(CatalogText(13, s), "   Slide Show Delay is 3600 ~ 3600");
}

TEST(MessageCatalog, TitleCloseTimeAndBitmapByGroup) {
    struct Case {
        int index;
        bool error;
        const char* title;
        int closeMs;
        int bitmap;
    };
    // The rows sit on both sides of the boundary: 10 is the last ordinary message and 11 the first
    // error. Numbers 10 and 24 have no text but still belong to a group.
    const Case cases[] = {
        {1, false, "Message Dialog", 1500, 133},
        {5, false, "Message Dialog", 1500, 133},
        {10, false, "Message Dialog", 1500, 133},
        {11, true, "Error Message Dialog", 2000, 134},
        {16, true, "Error Message Dialog", 2000, 134},
        {24, true, "Error Message Dialog", 2000, 134},
        {31, true, "Error Message Dialog", 2000, 134},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // The flag and the other three values have to agree: 1500 ms with bitmap 133, or 2000 ms
        // with bitmap 134 for errors.
        EXPECT_EQ(IsErrorMessage(c.index), c.error);
        EXPECT_EQ(MessageTitle(c.index), c.title);
        EXPECT_EQ(MessageCloseMs(c.index), c.closeMs);
        EXPECT_EQ(MessageBitmapId(c.index), c.bitmap);
    }
}

TEST(MessageCatalogApply, IndexWithoutTextShowsThePreviousMessageAgain) {
    SessionState s;
    ApplyMessage(s, 17);
    EXPECT_EQ(s.MessageIndex, 17);
    EXPECT_EQ(s.MessageText, "        Serial Connect Error!");
    // The index moves on to 24 while the text of 17 stays, so index and text need not belong
    // together after this call.
    ApplyMessage(s, 24);
    EXPECT_EQ(s.MessageIndex, 24);
    EXPECT_EQ(s.MessageText, "        Serial Connect Error!");
    ApplyMessage(s, 7);
    EXPECT_EQ(s.MessageIndex, 7);
    EXPECT_EQ(s.MessageText, "        Serial Connect Error!");
}

TEST(MessageCatalogApply, IndexWithoutTextAtStartLeavesTheTextEmpty) {
    SessionState s;
    // There is no earlier message to keep, so the text stays as a new session has it.
    ApplyMessage(s, 9);
    EXPECT_EQ(s.MessageIndex, 9);
    EXPECT_EQ(s.MessageText, "");
}

TEST(MessageCatalogApply, NumberIsTakenWhenTheMessageIsBuilt) {
    SessionState s;
    ApplyMessage(s, 11);
    EXPECT_EQ(s.MessageText, "       X Configuration is 1 ~ 15");
    // A later change of the limit does not rewrite a text already built...
    s.MaxGridSize = 12;
    EXPECT_EQ(s.MessageText, "       X Configuration is 1 ~ 15");
    // ...but the next message carries it.
    ApplyMessage(s, 11);
    EXPECT_EQ(s.MessageText, "       X Configuration is 1 ~ 12");
    // A message with a fixed text replaces the built one completely.
    ApplyMessage(s, 16);
    EXPECT_EQ(s.MessageIndex, 16);
    EXPECT_EQ(s.MessageText, "      Warning :  Out Of Range! ");
}

} // namespace
} // namespace novu
