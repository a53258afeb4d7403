#pragma once
// Where the program keeps the player's data and where it finds its bundle.
// Data: $BRIX_HOME, else $XDG_DATA_HOME/brix, else ~/.local/share/brix, created on first use.
// Bundle: $BRIX_BUNDLE (the command line's --bundle sets it), else bundle/ beside the executable.

#include <string>

namespace KaNative::Paths {

// The data folder, made (mode 0700) when missing; empty, with a log line (once per folder), when it cannot be
// made or written in.
// Read on every call: tests switch BRIX_HOME between cases.
std::string dataFolder();
// A path inside the data folder (the folder is made first); empty when there is no data folder.
std::string dataPath(const std::string& name);
// Like dataPath for a sub-folder, which is made too.
std::string dataSubfolder(const std::string& name);

std::string bundleFolder();
std::string bundlePath(const std::string& name);

// The folder of the running executable, without a trailing slash.
std::string executableFolder();

// Makes path and its missing parents; true when it is a folder afterwards, else false with errno saying why
// (ENOTDIR when a file stands in the way).
bool makeFolders(const std::string& path, unsigned mode = 0700);
// Makes the folder when missing and checks that files can be made in it: empty when it can be used, else the
// system's reason ("Not a directory", "Permission denied").
std::string prepareFolder(const std::string& path);

// Relative paths are taken from the current folder; "" stays "".
std::string absolute(const std::string& path);

} // namespace KaNative::Paths
