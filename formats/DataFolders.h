// The folders in which the console looks for the data files an operator or a
// package puts beside it (phosphor .cfg files and the like). Run from the build
// tree they are found beside the program; installed, in <prefix>/share/novu;
// per user, in $XDG_DATA_HOME/novu.
#pragma once

#include <string>
#include <vector>

namespace novu {

// What the list is made from; every field may be empty (unknown, unset).
struct DataFolderPlaces {
    std::string DataHome;        // $XDG_DATA_HOME
    std::string Home;            // $HOME
    std::string ProgramFolder;   // folder of the running executable
    std::string FromProgram;     // the data folder relative to ProgramFolder ("../share/novu")
    std::string DataDirs;        // $XDG_DATA_DIRS, colon-separated
    std::string InstalledFolder; // the configured <prefix>/share/novu
};

// The folders to search, the one to prefer first: the user's data folder,
// the program's folder, the installed data folder next to the program, the
// system data folders, then the configured installed folder. Paths are
// absolute and normalised, without duplicates; relative environment values
// are ignored, as the XDG base directory rules ask. A folder in the list need
// not exist.
std::vector<std::string> DataFolders(const DataFolderPlaces& places);

// The user's own data folder for NOVU ($XDG_DATA_HOME/novu, by default
// ~/.local/share/novu); empty when neither variable gives an absolute path.
std::string UserDataFolder(const DataFolderPlaces& places);

// The places of this process: its environment, /proc/self/exe and the
// configured install folders.
DataFolderPlaces CurrentDataFolderPlaces();

// DataFolders(CurrentDataFolderPlaces()).
std::vector<std::string> DataFolders();

} // namespace novu
