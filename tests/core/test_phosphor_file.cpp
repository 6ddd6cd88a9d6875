// Phosphor .cfg files: which file is read, how the record of a list entry is
// found and decoded, and the ten register writes it turns into.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VirtualHost.h"
#include "engine/BicRegisters.h"
#include "formats/PhosphorFile.h"

namespace novu {
namespace {

namespace fs = std::filesystem;
using Group = std::array<uint8_t, 4>;

// Follows a phosphor record from folder search to register frames. The scan finds the marker of a
// list entry and gathers the digits of eleven groups, decoding turns the first ten into four bytes
// each, and each of those becomes one frame. Fixture files and texts built in code test the scan
// and its limits, a test bench runs the frames through the engine, and temporary folders test
// which file is chosen and how failures are reported. Scan and decode results have to be checked
// before their groups are used.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(NOVU_FIXTURES_DIR) + "/cfg/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A missing fixture also reads as empty text, so it is reported here by name and not later as
    // a puzzling scan result.
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

struct FixtureCase {
    const char* name;
    const char* file;
    // Counted from 0 and matched with the digit that ends the marker: entry 1 is found at "02-1".
    int entry;
    PhosphorScanStatus status;
    Group first; // group 1, when found
    Group last;  // group 10, when found
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs whole files through scan and decode; PhosphorTextTest below checks the scan status alone.
class PhosphorFixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(PhosphorFixtureTest, FindsTheEntrysRecord) {
    const FixtureCase& c = GetParam();
    const PhosphorScan scan = ScanPhosphor(ReadFixture(c.file), c.entry);
    ASSERT_EQ(scan.status, c.status);
    // Without a record there are no digits to decode, and such rows leave both groups empty.
    if (c.status != PhosphorScanStatus::Found) {
        return;
    }
    const auto groups = DecodePhosphorGroups(scan.chars);
    ASSERT_TRUE(groups.has_value());
    EXPECT_EQ(groups->front(), c.first);
    // The last decoded group is the tenth; the eleventh is scanned but not decoded.
    EXPECT_EQ(groups->back(), c.last);
}

INSTANTIATE_TEST_SUITE_P(
    PhosphorFile, PhosphorFixtureTest,
    testing::Values(
        FixtureCase{"SecondEntry", "example.cfg", 1, PhosphorScanStatus::Found,
                    Group{0x01, 0x02, 0x03, 0x0A}, Group{0x2B, 0x2C, 0x2D, 0x2E}},
        FixtureCase{"FirstEntry", "example.cfg", 0, PhosphorScanStatus::Found,
                    Group{0x11, 0x11, 0x11, 0x11}, Group{0xAA, 0xAA, 0xAA, 0xAA}},
        FixtureCase{"EntryNotInFile", "example.cfg", 3, PhosphorScanStatus::NoRecord, {}, {}},
        FixtureCase{"WithoutTheRecord", "no_record.cfg", 1, PhosphorScanStatus::NoRecord, {}, {}},
        FixtureCase{"OtherRecordOfThatFile", "no_record.cfg", 2, PhosphorScanStatus::Found,
                    Group{0x21, 0x21, 0x21, 0x21}, Group{0x2A, 0x2A, 0x2A, 0x2A}},
        FixtureCase{
            "MarkerPastTheSearchLimit", "past_limit.cfg", 1, PhosphorScanStatus::NoRecord, {}, {}},
        // Lowercase digits are the hexadecimal digits they look like.
        FixtureCase{"LowercaseHex", "lowercase.cfg", 1, PhosphorScanStatus::Found,
                    Group{0x01, 0x02, 0x03, 0x0A}, Group{0x2B, 0x2C, 0x2D, 0x2E}}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// Every group takes nine characters, a blank and eight digits, so the cases below can cut by
// arithmetic: 9 * 9 keeps nine whole groups, 10 * 9 - 1 loses the last digit of the tenth, and 10
// * 9 + 3 leaves two digits of the eleventh.
const std::string Groups = " 0102030A 0B0C0D0E 0F101112 13141516 1718191A 1B1C1D1E 1F202122 "
                           "23242526 2728292A 2B2C2D2E 00000000";

// The text is put together in code because these cases depend on exact character counts.
struct TextCase {
    const char* name;
    std::string text;
    int entry;
    PhosphorScanStatus status;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class PhosphorTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(PhosphorTextTest, Scans) {
    EXPECT_EQ(ScanPhosphor(GetParam().text, GetParam().entry).status, GetParam().status);
}

// The limit cases count like this: 797 fillers plus "2", "-" and "1" make 800, which is still
// found, and 798 fillers make 801, which is not. The "0" of the marker is not counted. A cut or
// odd eleventh group does no harm, while a missing or bad digit in the first ten fails.
INSTANTIATE_TEST_SUITE_P(
    PhosphorFile, PhosphorTextTest,
    testing::Values(
        // The marker's last character is the 800th other than "0": still found.
        TextCase{"MarkerEndsAtTheLimit", std::string(797, 'x') + "02-1" + Groups, 1,
                 PhosphorScanStatus::Found},
        TextCase{"MarkerEndsPastTheLimit", std::string(798, 'x') + "02-1" + Groups, 1,
                 PhosphorScanStatus::NoRecord},
        // Only characters other than "0" count against the limit.
        TextCase{"ZerosDoNotCount", std::string(797, 'x') + std::string(5000, '0') + "2-1" + Groups,
                 1, PhosphorScanStatus::Found},
        TextCase{"ZeroBeforeTheMarker", "002-1" + Groups, 1, PhosphorScanStatus::Found},
        TextCase{"MarkerOfAnotherEntryFirst", "02-02-1" + Groups, 1, PhosphorScanStatus::Found},
        TextCase{"AnySeparator",
                 "02-1,0102030A;0B0C0D0E\t0F101112x13141516-1718191A_1B1C1D1E"
                 ".1F202122/23242526|2728292A\n2B2C2D2E",
                 1, PhosphorScanStatus::Found},
        TextCase{"NineGroupsOnly", "02-1" + Groups.substr(0, 9 * 9), 1,
                 PhosphorScanStatus::Truncated},
        TextCase{"TenthGroupCut", "02-1" + Groups.substr(0, 10 * 9 - 1), 1,
                 PhosphorScanStatus::Truncated},
        TextCase{"EleventhGroupCut", "02-1" + Groups.substr(0, 10 * 9 + 3), 1,
                 PhosphorScanStatus::Found},
        TextCase{"NotADigitInAUsedGroup", "02-1 0102030G" + Groups.substr(9), 1,
                 PhosphorScanStatus::BadDigit},
        TextCase{"AnythingInTheEleventhGroup", "02-1" + Groups.substr(0, 90) + " ZZZZ\r\nZZ", 1,
                 PhosphorScanStatus::Found},
        TextCase{"EmptyFile", "", 0, PhosphorScanStatus::NoRecord},
        TextCase{"EntryOutOfRange", "02-4" + Groups, 4, PhosphorScanStatus::NoRecord}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(PhosphorFile, KeepsTheElevenGroupsWithoutSeparators) {
    const PhosphorScan scan = ScanPhosphor("02-1" + Groups, 1);
    ASSERT_EQ(scan.status, PhosphorScanStatus::Found);
    // Sixteen characters are the first two groups, joined without the blank between them.
    EXPECT_EQ(std::string(scan.chars.begin(), scan.chars.begin() + 16), "0102030A0B0C0D0E");
    // The eleventh group is kept at the end of the characters, although decoding leaves it out.
    EXPECT_EQ(std::string(scan.chars.end() - 8, scan.chars.end()), "00000000");
}

TEST(PhosphorFile, FramesWriteTheTenRegistersInOrder) {
    const auto groups = DecodePhosphorGroups(ScanPhosphor(ReadFixture("example.cfg"), 1).chars);
    ASSERT_TRUE(groups.has_value());
    const PhosphorFrameList frames = PhosphorFrames(4, *groups);
    EXPECT_EQ(test::Bytes(frames[0].begin(), frames[0].end()),
              (test::Bytes{0x02, 0x6A, 0x09, 0x04, 0x01, 0x04, 0x00, 0x50, 0x01, 0x02, 0x03, 0x0A,
                           0x03, 0, 0, 0}));
    // Each frame writes four bytes, so byte 7 rises by 4 from frame to frame: 0x50 in the first,
    // 0x50 + 4 * 9 = 0x74 in the tenth. Byte 12 closes the 13 bytes in use, and the rest of the 16
    // is zero filling.
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k][7], 0x50 + 4 * k) << "frame " << k;
        EXPECT_EQ(frames[k][12], 0x03) << "frame " << k;
    }
    // Frame 9 carries the tenth group, which starts with 0x2B.
    EXPECT_EQ(frames[9][8], 0x2B);
}

// The list runs through the engine's frame-list sequence: ten frames of 13
// bytes, in register order, nothing read past an entry.
TEST(PhosphorFile, FrameListSequenceSendsTheTenFrames) {
    test::Bench b;
    b.Answering();
    // The same unit number is given to PhosphorFrames below.
    b.s.CurrentPDPID = 2;
    const auto groups = DecodePhosphorGroups(ScanPhosphor("02-0" + Groups, 0).chars);
    ASSERT_TRUE(groups.has_value());
    const PhosphorFrameList frames = PhosphorFrames(2, *groups);
    // The list has to be in the session before the command starts, since the sequence takes its
    // frames from there.
    std::copy(frames.begin(), frames.end(), b.s.FrameList.begin());
    b.engine.ProtocolFunc(BicFrameListCommand);
    // Runs the timers until nothing is pending, so the whole sequence is over before the frames
    // are counted.
    b.timers.RunToIdle();
    // Has to stop the test on a wrong count, because the loop indexes the sent frames by the same
    // k.
    ASSERT_EQ(b.Frames().size(), 10u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(b.Frames()[k].bytes, test::Bytes(frames[k].begin(), frames[k].begin() + 13));
    }
}

// Gives each test an empty folder tree of its own and removes it afterwards.
class PhosphorFolders : public testing::Test {
  protected:
    void SetUp() override {
        // Process number and test name together keep tests that run at the same time out of each
        // other's folders.
        m_root = fs::temp_directory_path() /
                 ("novu-phosphor-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers are used again, so an earlier run that was cut short may have left this
        // folder behind.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override {
        std::error_code ignored;
        // Only one test creates locked.cfg. For the others this call fails, and the error code
        // form keeps that from throwing.
        fs::permissions(m_root / "user" / "locked.cfg", fs::perms::owner_all, ignored);
        fs::remove_all(m_root);
    }
    // Only builds the path and creates nothing, so a folder no test has put a file in stays
    // missing.
    std::string Folder(const std::string& name) const { return (m_root / name).string(); }
    // Creates the folder when needed. The text may be left out where only the file's name matters.
    void Put(const std::string& folder, const std::string& name, const std::string& text = "") {
        fs::create_directories(m_root / folder);
        std::ofstream(m_root / folder / name, std::ios::binary) << text;
    }
    fs::path m_root;
};

TEST_F(PhosphorFolders, FirstFolderWithAFileWinsAndTheLastNameInIt) {
    Put("user", "a.cfg");
    Put("user", "b.cfg");
    Put("program", "z.cfg");
    // z.cfg sorts after b.cfg but is not considered, because the earlier folder already has a
    // match.
    EXPECT_EQ(FindPhosphorFile({Folder("user"), Folder("program")}), Folder("user") + "/b.cfg");
}

TEST_F(PhosphorFolders, NamesSortByteByByte) {
    Put("user", "B.cfg");
    Put("user", "a.cfg");
    Put("user", "A.cfg");
    // In byte order "A" is 0x41, "B" 0x42 and "a" 0x61, so a.cfg is last; ignoring case would
    // choose B.cfg. The test needs a file system that keeps a.cfg and A.cfg apart.
    EXPECT_EQ(FindPhosphorFile({Folder("user")}), Folder("user") + "/a.cfg");
}

TEST_F(PhosphorFolders, SkipsMissingFoldersFoldersAndOtherFiles) {
    // A folder whose name ends like a phosphor file must not be taken for one.
    fs::create_directories(m_root / "user" / "sub.cfg");
    Put("user", "notes.txt");
    // A bare ".cfg" has no name before the ending and does not count either, which leaves "user"
    // without a candidate.
    Put("user", ".cfg");
    // The ending matches in capitals too.
    Put("program", "PHOSPHOR.CFG");
    EXPECT_EQ(FindPhosphorFile({Folder("missing"), Folder("user"), Folder("program")}),
              Folder("program") + "/PHOSPHOR.CFG");
    EXPECT_EQ(FindPhosphorFile({Folder("missing"), Folder("user")}), std::nullopt);
}

TEST_F(PhosphorFolders, LoadsTheRecordOfTheChosenFile) {
    Put("user", "phosphor.cfg", ReadFixture("example.cfg"));
    const PhosphorLoad load = LoadPhosphor({Folder("user")}, 1);
    ASSERT_EQ(load.status, PhosphorLoadStatus::Loaded);
    EXPECT_EQ(load.path, Folder("user") + "/phosphor.cfg");
    EXPECT_EQ(std::string(load.chars.begin(), load.chars.begin() + 8), "0102030A");
    EXPECT_TRUE(PhosphorLoadErrorText(load, {}).empty());

    // example.cfg has no entry 2: the load status says that the record is bad, and the scan status
    // kept beside it says why.
    const PhosphorLoad other = LoadPhosphor({Folder("user")}, 2);
    EXPECT_EQ(other.status, PhosphorLoadStatus::BadRecord);
    EXPECT_EQ(other.scan, PhosphorScanStatus::NoRecord);
}

TEST_F(PhosphorFolders, NoFileNamesTheFoldersSearched) {
    const std::vector<std::string> folders{Folder("user"), Folder("program")};
    // Neither folder has been created, so the search runs through the whole list without a match.
    const PhosphorLoad load = LoadPhosphor(folders, 0);
    EXPECT_EQ(load.status, PhosphorLoadStatus::NoFile);
    const std::string text = PhosphorLoadErrorText(load, folders);
    // Only the presence of each path is checked, which leaves the wording of the message free.
    EXPECT_NE(text.find(Folder("user")), std::string::npos) << text;
    EXPECT_NE(text.find(Folder("program")), std::string::npos) << text;
}

TEST_F(PhosphorFolders, UnreadableFileIsReportedNotSkipped) {
    Put("user", "locked.cfg", ReadFixture("example.cfg"));
    // A readable file with the same record waits in the next folder, so passing over the locked
    // one would show up as a successful load.
    Put("program", "other.cfg", ReadFixture("example.cfg"));
    const fs::path locked = m_root / "user" / "locked.cfg";
    fs::permissions(locked, fs::perms::none);
    // Some users, such as root, can open a file whatever its permissions say. Trying it first
    // skips the test there instead of failing it.
    if (std::FILE* probe = std::fopen(locked.c_str(), "rb")) {
        std::fclose(probe);
        GTEST_SKIP() << "this user reads files without read permission";
    }
    const PhosphorLoad load = LoadPhosphor({Folder("user"), Folder("program")}, 1);
    EXPECT_EQ(load.status, PhosphorLoadStatus::Unreadable);
    EXPECT_EQ(load.path, locked.string());
    // The path comes from the load result itself, since the folder list given here is empty.
    EXPECT_NE(PhosphorLoadErrorText(load, {}).find(locked.string()), std::string::npos);
}

} // namespace
} // namespace novu
