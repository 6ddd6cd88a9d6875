// The configuration store read straight from an INI file: what the file holds
// is what the store answers, and every value set is kept for the writer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "formats/IniFileStore.h"

namespace novu {
namespace {

// The writer's view of the store: the values set, in order.
class OpenStore : public IniFileStore {
  public:
    using IniFileStore::IniFileStore;
    // Flattens each entry to "section/key=value" in stored order, so one comparison checks names,
    // values and order.
    std::vector<std::string> SetLines() const {
        std::vector<std::string> lines;
        for (const IniEntry& e : Entries()) {
            lines.push_back(e.section + "/" + e.key + "=" + e.value);
        }
        return lines;
    }
};

std::string WriteFile(const char* name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // store opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(IniFileStore, AnswersWithWhatTheFileHolds) {
    const std::string path =
        WriteFile("novu_ini_store_read.ini", "[Config]\nXnum=4\nIPaddress=\"127.0.0.1\"\n");
    IniFileStore store(path);
    EXPECT_TRUE(store.ReadError().empty());
    EXPECT_EQ(store.GetInt("Config", "Xnum"), 4);
    // The quotes around the value in the file are not part of the answer.
    EXPECT_EQ(store.GetText("Config", "IPaddress"), "127.0.0.1");
    EXPECT_EQ(store.GetText("Config", "Ynum"), std::nullopt);
    // An absent section answers like an absent key: with no value, not with 0.
    EXPECT_EQ(store.GetInt("Other", "Xnum"), std::nullopt);
}

TEST(IniFileStore, AMissingFileIsAnEmptyStore) {
    // Even the folder does not exist here, and that still counts as no read error.
    IniFileStore store(::testing::TempDir() + "novu_ini_store_none/NOVU.ini");
    EXPECT_TRUE(store.ReadError().empty());
    EXPECT_EQ(store.GetInt("Config", "Xnum"), std::nullopt);
}

TEST(IniFileStore, KeepsEverySetKeyOnceWithItsLatestValue) {
    OpenStore store(WriteFile("novu_ini_store_set.ini", "[Config]\nXnum=4\n"));
    store.SetInt("Config", "Xnum", 6);
    store.SetText("Config", "IPaddress", "::1");
    ASSERT_EQ(store.SetLines(),
              (std::vector<std::string>{"Config/Xnum=6", "Config/IPaddress=::1"}));
    // Setting a key again replaces its value in place: Xnum goes from 6 to 7 and stays ahead of
    // IPaddress.
    store.SetInt("Config", "Xnum", 7);
    EXPECT_EQ(store.SetLines(),
              (std::vector<std::string>{"Config/Xnum=7", "Config/IPaddress=::1"}));
    // The value set wins over the 4 that the file holds.
    EXPECT_EQ(store.GetInt("Config", "Xnum"), 7);
    EXPECT_EQ(store.GetText("Config", "IPaddress"), "::1");
    EXPECT_FALSE(store.Commit().ok) << "this store never writes the file";
}

} // namespace
} // namespace novu
