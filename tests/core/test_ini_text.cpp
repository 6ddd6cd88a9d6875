// The console's own INI text code: what a file reads as, and that an edit of
// a file with a line the reader does not expect neither hides our keys nor
// lands inside someone else's value.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "formats/IniText.h"

namespace novu {
namespace {

struct ReadCase {
    const char* name;
    std::string text;
    IniValues expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsTheValuesTheFileHolds) {
    EXPECT_EQ(ParseIni(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"StrayQuoteEndsWithItsLine",
                 "[Other]\nScreen=55\" panel\n[Config]\nComPort=0\nIPaddress=127.0.0.1\n",
                 {{{"Other", "Screen"}, "55 panel"},
                  {{"Config", "ComPort"}, "0"},
                  {{"Config", "IPaddress"}, "127.0.0.1"}}},
        ReadCase{"BackslashAtTheEndDoesNotCarryOn",
                 "[A]\nx=abc\\\ny=1\n",
                 {{{"A", "x"}, "abc"}, {{"A", "y"}, "1"}}},
        ReadCase{"QuotedEscapesAndBlanks",
                 "[A]\nq=\"  a\\tb\\\"c\\\\\"\nh=\"\\x41\\x0042\"\no=\\101\\0\nt=  plain  \n",
                 {{{"A", "q"}, "  a\tb\"c\\"},
                  {{"A", "h"}, "AB"},
                  {{"A", "o"}, std::string("A\0", 2)},
                  {{"A", "t"}, "plain"}}},
        ReadCase{"CommentsAndSemicolonsInQuotes",
                 "; top\n[A]\n;x=9\nx=1 ; by hand\nn=\"a; b=c\"\n",
                 {{{"A", "x"}, "1"}, {{"A", "n"}, "a; b=c"}}},
        ReadCase{"EncodedNamesAndGeneral",
                 "top=1\n[General]\ng=2\n[%General]\nh=3\n[My%20Wall]\nCOM%31=a\nsub\\key=b\n",
                 {{{"", "top"}, "1"},
                  {{"", "g"}, "2"},
                  {{"General", "h"}, "3"},
                  {{"My Wall", "COM1"}, "a"},
                  {{"My Wall", "sub/key"}, "b"}}},
        ReadCase{
            "TypedTextsAndDoubledAt",
            "[A]\na=@@home\nb=@ByteArray(raw)\nc=@Invalid()\nd=@other\n",
            {{{"A", "a"}, "@home"}, {{"A", "b"}, "raw"}, {{"A", "c"}, ""}, {{"A", "d"}, "@other"}}},
        ReadCase{"LaterCopyWinsAndRepeatedSectionsMerge",
                 "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[A]\r\nx=3\r\n",
                 {{{"A", "x"}, "3"}, {{"B", "y"}, "2"}}},
        ReadCase{"HashStartsACommentLineOnly",
                 "# walls of the site\n[A]\n  # x=1\nx=#2\n",
                 {{{"A", "x"}, "#2"}}},
        ReadCase{"LinesWithoutEqualsOrKeyIgnored",
                 "[A]\njunk line\n=nokey\n\"k=v\"\nx=1\n",
                 {{{"A", "x"}, "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The strict readers' view: each header and entry with its line, and the
// lines that are neither, so that they can be named.
TEST(IniItems, EachWithItsLine) {
    using K = IniItem::Kind;
    const std::vector<IniItem> items = ReadIniItems("; head\r\n"
                                                    "\r\n"
                                                    "[mqtt]  ; the broker\r\n"
                                                    "host=127.0.0.1   ; ours\r\n"
                                                    "\r\n"
                                                    "\r\n"
                                                    "just words\n"
                                                    "name = \"a ; b\"\n"
                                                    "[open\n"
                                                    "=x\n");
    struct Expected {
        K kind;
        int line;
        const char* section;
        const char* key;
        const char* value;
        const char* text;
    } expected[] = {
        {K::Section, 3, "mqtt", "", "", "[mqtt]"},
        {K::Entry, 4, "mqtt", "host", "127.0.0.1", "host=127.0.0.1"},
        {K::Malformed, 7, "mqtt", "", "", "just words"},
        {K::Entry, 8, "mqtt", "name", "a ; b", "name = \"a ; b\""},
        {K::Malformed, 9, "", "", "", "[open"},
        {K::Malformed, 10, "mqtt", "", "", "=x"},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, expected[i].kind) << i;
        EXPECT_EQ(items[i].line, expected[i].line) << i;
        EXPECT_EQ(items[i].key, expected[i].key) << i;
        EXPECT_EQ(items[i].value, expected[i].value) << i;
        EXPECT_EQ(items[i].text, expected[i].text) << i;
        if (items[i].kind != K::Malformed || i != 4) {
            EXPECT_EQ(items[i].section, expected[i].section) << i;
        }
    }
}

// What an edit of the stray-quote file gives: our keys in our section, the
// foreign line as it was, and no second [Config] however often it is done.
TEST(IniEdit, StrayQuoteNeitherHidesNorSwallowsOurSection) {
    const std::string original =
        "[Other]\nScreen=55\" panel\n[Config]\nRegLoadExist=1\nComPort=0\nIPaddress=127.0.0.1\n";
    const std::vector<IniEntry> entries{{"Config", "ComPort", "0"},
                                        {"Config", "IPaddress", "127.0.0.1"},
                                        {"Config", "Xnum", "4"},
                                        {"SELO", "ES", "221"}};
    std::string text = original;
    for (int round = 0; round < 3; ++round) {
        text = IniWithEntries(text, entries);
    }
    EXPECT_EQ(text, "[Other]\nScreen=55\" panel\n[Config]\nRegLoadExist=1\nComPort=0\n"
                    "IPaddress=127.0.0.1\nXnum=4\n\n[SELO]\nES=221\n");
}

TEST(IniEdit, NewKeysGoOnLinesOfTheirOwnAfterTheSectionsLastEntry) {
    // Below the comment of the last entry, not inside it.
    EXPECT_EQ(IniWithEntries("[A]\nx=1 ; by hand\n[B]\n", {{"A", "y", "2"}}),
              "[A]\nx=1 ; by hand\ny=2\n[B]\n");
    // The last entry is a second copy that goes: the new key still ends
    // its line, so the next line keeps its own.
    EXPECT_EQ(IniWithEntries("[A]\nx=1\nx=2\nnote\n", {{"A", "x", "3"}, {"A", "y", "4"}}),
              "[A]\nx=3\ny=4\nnote\n");
}

// Every name and text comes back as itself, including those that need
// encoding and the section names the reader treats specially.
TEST(IniEdit, WrittenNamesAndTextsReadBackAsThemselves) {
    const std::vector<IniEntry> entries{
        {"", "top", "1"},
        {"General", "g", "@ByteArray(x)"},
        {"a b]c", "k=;\"[",
         "  \"quoted\"; \\ \n\r\t\x01"
         "1"},
        {"Ports", "COM1", "/dev/ttyUSB0"},
        {"x/y", "@", "@"},
        {"x/y", "ends in/", "a"},
        {"Grüße", "한국", "Grüße 한국"},
    };
    IniValues expected;
    for (const IniEntry& e : entries) {
        expected[{e.section, e.key}] = e.value;
    }
    for (const std::string original : {"", "; only a comment", "[x/y]\n@=old\n"}) {
        EXPECT_EQ(ParseIni(IniWithEntries(original, entries)), expected) << original;
    }
}

TEST(IniInt, WholeNumbersInTheIntRangeOnly) {
    EXPECT_EQ(IniInt(" 42 "), 42);
    EXPECT_EQ(IniInt("+7"), 7);
    EXPECT_EQ(IniInt("-2147483648"), -2147483648LL);
    for (const char* no : {"", "2147483648", "4x", "0x10", "+-1", "1.0"}) {
        EXPECT_EQ(IniInt(no), std::nullopt) << no;
    }
}

} // namespace
} // namespace novu
