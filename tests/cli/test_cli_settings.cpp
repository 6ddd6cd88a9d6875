// Where novu-cli takes the wall from when no option names it: the console's
// stored configuration, used as stored or refused, never shrunk to a default.
#include <gtest/gtest.h>

#include "CliBench.h"
#include "formats/MemoryStore.h"
#include "tools/cli/CliPlan.h"

using namespace novu;
using namespace novu::cli;
using novu::cli::test::Words;

namespace {

// Checks how the stored configuration and the command's options become the settings of a run, or
// an error that says what to give. Each test fills a MemoryStore, parses a command line and hands
// both to ResolveSettings; the result holds either settings or an error text. RegLoadExist must be
// 1 before stored values count, and an option replaces the stored value it names. A StoredCase
// with an empty says expects the given columns and rows; otherwise says is a piece of the expected
// error.
struct StoredCase {
    const char* name;
    int x, y, retries, delay;
    const char* args;
    const char* says; // empty: accepted
    int columns, rows;
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredWall : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredWall, IsDrivenAsStoredOrRefusedSayingWhatToGive) {
    const StoredCase& c = GetParam();
    MemoryStore store;
    // Marks the configuration as saved. Without it the store is refused as if it were empty, as
    // the last test shows, and no case would reach its own check.
    store.SetInt("Config", "RegLoadExist", 1);
    // ComPort 0 together with an address is accepted as a link, so the cases differ only in size,
    // retries, delay and options.
    store.SetInt("Config", "ComPort", 0);
    store.SetText("Config", "IPaddress", "127.0.0.1");
    store.SetInt("Config", "Xnum", c.x);
    store.SetInt("Config", "Ynum", c.y);
    store.SetInt("Config", "RtyNum", c.retries);
    store.SetInt("Config", "DelayTime", c.delay);
    const Parsed p = ParseArguments(Words(c.args));
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text;
    const Resolved r = ResolveSettings(p.request, &store);
    if (std::string(c.says).empty()) {
        // Must be an ASSERT: the lines below dereference settings, which is empty after a refusal.
        ASSERT_TRUE(r.settings) << r.error;
        EXPECT_EQ(r.settings->columns, c.columns);
        EXPECT_EQ(r.settings->rows, c.rows);
        return;
    }
    EXPECT_FALSE(r.settings);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
}

// The limits are checked separately. 15x15 is within 1..15 each way but makes 225 units, over 100;
// 11x10 makes 110, and 10x10 is exactly 100 and passes. 16x1 is only 16 units but has too many
// columns. A stored value out of range does no harm once an option replaces it, as with --retries
// 3 over a stored 0.
INSTANTIATE_TEST_SUITE_P(
    Cli, StoredWall,
    ::testing::Values(
        StoredCase{"FifteenByFifteen", 15, 15, 20, 50, "--all --quiet power on",
                   "stored wall of 15x15 has 225 units; novu-cli drives at most 100", 0, 0},
        StoredCase{"ElevenByTen", 11, 10, 20, 50, "--all power on", "give --size CxR", 0, 0},
        StoredCase{"TenByTen", 10, 10, 20, 50, "--all power on", "", 10, 10},
        StoredCase{"SizeOptionWins", 15, 15, 20, 50, "--size 2x2 --all power on", "", 2, 2},
        StoredCase{"ColumnsOutside", 16, 1, 20, 50, "status", "stored Xnum 16 is outside 1..15", 0,
                   0},
        StoredCase{"RetriesOutside", 2, 2, 0, 50, "status", "stored RtyNum 0 is outside 1..100", 0,
                   0},
        StoredCase{"RetriesOptionWins", 2, 2, 0, 50, "--retries 3 status", "", 2, 2},
        StoredCase{"DelayOutside", 2, 2, 20, 2000, "status", "give --delay MS", 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(StoredLink, AComPortOutsideTheConsolesListIsRefused) {
    MemoryStore store;
    store.SetInt("Config", "RegLoadExist", 1);
    // 31 lies just past the end of the list and -1 below it; 30, the last valid port, is accepted
    // further down and becomes COM30.
    for (const int port : {31, -1}) {
        store.SetInt("Config", "ComPort", port);
        const Resolved r = ResolveSettings(ParseArguments(Words("status")).request, &store);
        EXPECT_FALSE(r.settings) << port;
        EXPECT_NE(r.error.find("is outside 1..30: give --serial DEVICE"), std::string::npos)
            << r.error;
    }
    store.SetInt("Config", "ComPort", 30);
    const Resolved ok = ResolveSettings(ParseArguments(Words("status")).request, &store);
    ASSERT_TRUE(ok.settings) << ok.error;
    EXPECT_EQ(ok.settings->portName, "COM30");
}

// Without a link option the console's saved configuration is the only source:
// none saved (no store, or a store the console never saved) is refused.
TEST(StoredLink, NoLinkAndNothingSavedIsRefusedNamingTheOptions) {
    MemoryStore unsaved;
    // Port 3 would be valid by itself, so the refusal can come only from the missing RegLoadExist.
    unsaved.SetInt("Config", "ComPort", 3);
    for (IKeyValueStore* store :
         {static_cast<IKeyValueStore*>(nullptr), static_cast<IKeyValueStore*>(&unsaved)}) {
        const Resolved r = ResolveSettings(ParseArguments(Words("status")).request, store);
        EXPECT_FALSE(r.settings);
        // The whole text is compared, so a null store and an unsaved one must give the same
        // message.
        EXPECT_EQ(r.error, "no link given and the console has saved no configuration: give --lan "
                           "HOST[:PORT] or --serial DEVICE");
    }
}

} // namespace
