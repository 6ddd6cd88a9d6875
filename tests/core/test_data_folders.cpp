// Where data files are looked for: the user's folder, the program's folder,
// the installed data folder wherever the tree was installed, then the system's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "NovuBuildInfo.h"
#include "formats/DataFolders.h"

namespace novu {
namespace {

struct FolderCase {
    const char* name;
    DataFolderPlaces places;
    std::vector<std::string> folders;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class DataFoldersTest : public testing::TestWithParam<FolderCase> {};

TEST_P(DataFoldersTest, ListsTheFoldersInOrder) {
    EXPECT_EQ(DataFolders(GetParam().places), GetParam().folders);
}

INSTANTIATE_TEST_SUITE_P(
    DataFolders, DataFoldersTest,
    testing::Values(FolderCase{"InstalledUnderUsr",
                               {"", "/home/op", "/usr/bin", "../share/novu", "", "/usr/share/novu"},
                               {"/home/op/.local/share/novu", "/usr/bin", "/usr/share/novu",
                                "/usr/local/share/novu"}},
                    FolderCase{"InstalledUnderAnotherPrefix",
                               {"/x/data", "/home/op", "/tmp/p/bin", "../share/novu", "/usr/share",
                                "/usr/local/share/novu"},
                               {"/x/data/novu", "/tmp/p/bin", "/tmp/p/share/novu",
                                "/usr/share/novu", "/usr/local/share/novu"}},
                    FolderCase{"RunFromTheBuildTree",
                               {"", "/home/op", "/src/build/app", "../share/novu",
                                "/opt/share:/usr/share", "/usr/local/share/novu"},
                               {"/home/op/.local/share/novu", "/src/build/app",
                                "/src/build/share/novu", "/opt/share/novu", "/usr/share/novu",
                                "/usr/local/share/novu"}},
                    // Relative values are no base folders; empty items and trailing
                    // slashes do not make a second copy of a folder.
                    FolderCase{"RelativeAndUntidyValues",
                               {"data", "home", "bin", "../share/novu",
                                "relative::/usr/share/:/usr/share", "/usr/share/novu/"},
                               {"/usr/share/novu"}},
                    FolderCase{"NothingKnown",
                               {"", "", "", "", "", ""},
                               {"/usr/local/share/novu", "/usr/share/novu"}}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(DataFolders, UserFolderFollowsXdgDataHome) {
    EXPECT_EQ(UserDataFolder({"/x/data/", "/home/op", "", "", "", ""}), "/x/data/novu");
    EXPECT_EQ(UserDataFolder({"", "/home/op", "", "", "", ""}), "/home/op/.local/share/novu");
    EXPECT_EQ(UserDataFolder({"rel", "", "", "", "", ""}), "");
}

// This process's own places: the test executable's folder comes right after
// the user's folder, and the configured installed folder is in the list.
TEST(DataFolders, CurrentPlacesStartWithTheUserAndTheProgram) {
    const DataFolderPlaces places = CurrentDataFolderPlaces();
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(places.ProgramFolder, exe);
    const std::vector<std::string> folders = DataFolders();
    ASSERT_GE(folders.size(), 2u);
    const std::string user = UserDataFolder(places);
    if (!user.empty()) {
        EXPECT_EQ(folders[0], user);
        EXPECT_EQ(folders[1], exe);
    }
    EXPECT_NE(std::find(folders.begin(), folders.end(), std::string(InstalledDataFolder)),
              folders.end());
}

} // namespace
} // namespace novu
