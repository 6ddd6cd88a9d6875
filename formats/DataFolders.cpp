/*
 * Builds the ordered, duplicate-free list of absolute folders to search for data files.
 * CurrentDataFolderPlaces gathers what the process knows about itself into a DataFolderPlaces, and
 * the rest is path arithmetic on that struct alone, so a given struct gives the same list.
 * Candidates go through AddFolder, which drops unusable ones, so the order of those calls is the
 * search order. No step checks that a folder exists.
 */
#include "formats/DataFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "NovuBuildInfo.h"

namespace novu {

namespace {

namespace fs = std::filesystem;

constexpr const char* FolderName = "novu";
// The XDG defaults for unset variables.
constexpr const char* DefaultDataHome = ".local/share";
constexpr const char* DefaultDataDirs = "/usr/local/share:/usr/share";

// Works on the text alone and follows no links: "/opt/bin/../share/novu/" becomes
// "/opt/share/novu". The trailing slash must go because AddFolder compares strings; the size test
// keeps the root "/" from becoming empty.
std::string Normalised(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// A folder named twice keeps its earliest, most preferred place. The empty result of
// UserDataFolder is dropped here too.
void AddFolder(std::vector<std::string>& folders, const fs::path& path) {
    if (path.empty() || !path.is_absolute()) {
        return;
    }
    const std::string folder = Normalised(path);
    for (const std::string& known : folders) {
        if (known == folder) {
            return;
        }
    }
    folders.push_back(folder);
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

std::string UserDataFolder(const DataFolderPlaces& places) {
    fs::path base;
    if (fs::path(places.DataHome).is_absolute()) {
        base = places.DataHome;
    } else if (fs::path(places.Home).is_absolute()) {
        base = fs::path(places.Home) / DefaultDataHome;
    } else {
        return std::string();
    }
    return Normalised(base / FolderName);
}

std::vector<std::string> DataFolders(const DataFolderPlaces& places) {
    std::vector<std::string> folders;
    AddFolder(folders, UserDataFolder(places));
    if (fs::path(places.ProgramFolder).is_absolute()) {
        AddFolder(folders, places.ProgramFolder);
        if (!places.FromProgram.empty()) {
            AddFolder(folders, fs::path(places.ProgramFolder) / places.FromProgram);
        }
    }
    // An empty $XDG_DATA_DIRS counts as unset.
    const std::string dirs = places.DataDirs.empty() ? DefaultDataDirs : places.DataDirs;
    std::size_t start = 0;
    // With "/a::/b" the empty middle item is skipped, leaving /a/novu and /b/novu. After a
    // trailing colon start equals the size, which find and substr both accept, and the loop ends
    // on an empty item.
    while (start <= dirs.size()) {
        const std::size_t colon = dirs.find(':', start);
        const std::string item =
            dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!item.empty()) {
            AddFolder(folders, fs::path(item) / FolderName);
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    AddFolder(folders, places.InstalledFolder);
    return folders;
}

DataFolderPlaces CurrentDataFolderPlaces() {
    DataFolderPlaces places;
    places.DataHome = Env("XDG_DATA_HOME");
    places.Home = Env("HOME");
    places.DataDirs = Env("XDG_DATA_DIRS");
    std::error_code error;
    // The error_code overload does not throw. On failure ProgramFolder stays empty and DataFolders
    // leaves out both entries built from it.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        places.ProgramFolder = exe.parent_path().string();
    }
    places.FromProgram = DataFolderFromProgram;
    places.InstalledFolder = InstalledDataFolder;
    return places;
}

std::vector<std::string> DataFolders() {
    return DataFolders(CurrentDataFolderPlaces());
}

} // namespace novu
