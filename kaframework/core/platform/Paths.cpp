/*
 * Data paths are worked out from the environment on each call: a folder is chosen, stripped of
 * trailing slashes, made and tested for writing, and only then is a name joined to it. A data
 * folder that cannot be used travels upwards as an empty string, which callers must test before
 * opening anything. Bundle paths take a separate route that neither makes nor checks a folder.
 */
#include "kaframework/core/platform/Paths.h"

#include "kaframework/ios/KaLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KaNative::Paths {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = env("HOME");
    if (!home.empty()) {
        return home;
    }
    // The user database is asked only when HOME is unset or empty.
    struct passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? std::string(pw->pw_dir) : std::string();
}

std::string chosenDataFolder() {
    std::string home = env("BRIX_HOME");
    if (!home.empty()) {
        return absolute(home);
    }
    std::string xdg = env("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (!xdg.empty() && xdg[0] == '/') {
        return xdg + "/brix";
    }
    std::string user = homeFolder();
    // Without this test an unknown home would give "/.local/share/brix", a folder at the root.
    if (user.empty()) {
        return std::string();
    }
    return user + "/.local/share/brix";
}

} // namespace

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    // When the current folder cannot be read, the path goes back still relative.
    if (!::getcwd(cwd, sizeof cwd)) {
        return path;
    }
    return std::string(cwd) + "/" + path;
}

bool makeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // Something else stands where the folder should be.
        errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    size_t slash = path.find_last_of('/');
    // Parents come first: "/a/b/c" recurses to "/a/b" and then "/a", whose only slash is at 0,
    // which ends the recursion. A parent that already exists ends it sooner.
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), mode)) {
        return false;
    }
    // Another thread or process may make the folder after the first stat, so EEXIST is no failure
    // yet; the second stat decides whether a folder stands there.
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST) {
        if (::stat(path.c_str(), &st) != 0) {
            return false;
        }
        errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    return false;
}

std::string prepareFolder(const std::string& path) {
    if (!makeFolders(path)) {
        return std::strerror(errno ? errno : ENOENT);
    }
    // A folder that already existed may still refuse new files: adding an entry needs both write
    // and search permission.
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    return std::string();
}

std::string dataFolder() {
    std::string folder = chosenDataFolder();
    if (folder.empty()) {
        KaLog::error("No data folder: neither BRIX_HOME, XDG_DATA_HOME nor a home folder is known");
        return folder;
    }
    // "/data//" becomes "/data", while the size test keeps "/" itself from becoming empty.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const std::string problem = prepareFolder(folder);
    if (!problem.empty()) {
        // Asked for on every save: said once per folder, not once per file.
        static std::mutex mutex;
        static std::string told;
        std::lock_guard<std::mutex> lock(mutex);
        if (told != folder) {
            told = folder;
            KaLog::warning("Could not make the data folder %s (%s): preferences, saves and logs are not kept",
                           folder.c_str(), problem.c_str());
        }
        return std::string();
    }
    return folder;
}

std::string dataPath(const std::string& name) {
    std::string folder = dataFolder();
    // Joining a name to an empty folder would point at the root of the file system.
    return folder.empty() ? folder : folder + "/" + name;
}

std::string dataSubfolder(const std::string& name) {
    std::string path = dataPath(name);
    if (path.empty() || !makeFolders(path)) {
        // An empty path was already reported by dataFolder(), so only a failure to make the
        // sub-folder is logged here.
        if (!path.empty()) {
            KaLog::error("Could not make the folder %s: %s", path.c_str(), std::strerror(errno));
        }
        return std::string();
    }
    return path;
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return absolute(".");
    }
    // readlink writes no terminating zero, so the length comes from its result.
    std::string exe(buffer, static_cast<size_t>(n));
    size_t slash = exe.find_last_of('/');
    // "/opt/game/brix" gives "/opt/game"; "/brix" gives "/" rather than an empty string.
    return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string bundleFolder() {
    std::string bundle = env("BRIX_BUNDLE");
    if (!bundle.empty()) {
        return absolute(bundle);
    }
    return executableFolder() + "/bundle";
}

std::string bundlePath(const std::string& name) {
    return bundleFolder() + "/" + name;
}

} // namespace KaNative::Paths
