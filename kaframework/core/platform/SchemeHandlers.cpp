/*
 * The set is built in two steps: registered() lists candidate files from the environment, then
 * readList() parses each and adds the schemes it finds. The result is a union, so the order of the
 * files has no effect and one file cannot cancel what another registers. Schemes are stored in
 * lower case, and canOpen() lowers its argument to match.
 */
#include "kaframework/core/platform/SchemeHandlers.h"

#include "kaframework/ios/FileManager.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace KaNative::SchemeHandlers {

namespace {

constexpr const char* SCHEME_TYPE = "x-scheme-handler/";
// The association lists are small; a huge file is no list of ours to read.
constexpr size_t kMaxListSize = 4 * 1024 * 1024;

// ASCII only: a scheme never holds more, and the game's locale must not change what counts as a letter.
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string trim(const std::string& text) {
    // The carriage return is in the set so that lines ending in CR LF still match; getline has
    // already removed the line feed.
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A colon-separated list of folders; relative entries are ignored, as the XDG rules say.
std::vector<std::string> folders(const std::string& list, const char* fallback) {
    std::vector<std::string> out;
    // The fallback replaces only an empty list: a list holding nothing but relative entries yields
    // no folders.
    std::stringstream in(list.empty() ? std::string(fallback) : list);
    std::string folder;
    while (std::getline(in, folder, ':')) {
        if (!folder.empty() && folder[0] == '/') {
            out.push_back(folder);
        }
    }
    return out;
}

std::string homeFolder(const char* variable, const char* underHome) {
    std::string folder = env(variable);
    // A relative value counts as unset and falls through to the folder under HOME.
    if (!folder.empty() && folder[0] == '/') {
        return folder;
    }
    std::string home = env("HOME");
    return home.empty() ? std::string() : home + underHome;
}

// The scheme handlers of one list: the entries of the sections that register applications, with a value that
// names at least one application.
void readList(const std::string& path, std::set<std::string>& schemes) {
    std::string text;
    // A list that cannot be read adds nothing, and the remaining lists are still read.
    if (!FileManager::readFile(path, text, kMaxListSize)) {
        return;
    }
    std::stringstream in(text);
    std::string line;
    // Entries before the first section header are skipped.
    bool registering = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // Each header sets the state anew, so a section with another name, such as "[Removed
            // Associations]", switches reading off until the next header that matches.
            registering = line == "[Default Applications]" || line == "[Added Associations]" || line == "[MIME Cache]";
            continue;
        }
        size_t equals = line.find('=');
        if (!registering || equals == std::string::npos) {
            continue;
        }
        // Lowering the whole type lets the prefix test ignore case and gives the set its
        // lower-case schemes.
        std::string type = lower(trim(line.substr(0, equals)));
        std::string apps = trim(line.substr(equals + 1));
        // "x-scheme-handler/https=browser.desktop;" adds "https"; a value that is empty or holds
        // only semicolons names no application and adds nothing.
        if (type.rfind(SCHEME_TYPE, 0) == 0 && apps.find_first_not_of(';') != std::string::npos) {
            std::string scheme = type.substr(std::char_traits<char>::length(SCHEME_TYPE));
            if (isValidScheme(scheme)) {
                schemes.insert(scheme);
            }
        }
    }
}

} // namespace

std::set<std::string> registered() {
    std::vector<std::string> lists;
    std::string configHome = homeFolder("XDG_CONFIG_HOME", "/.config");
    // With neither the variable nor HOME known, the user's own list is left out instead of being
    // looked for at the root.
    if (!configHome.empty()) {
        lists.push_back(configHome + "/mimeapps.list");
    }
    for (const std::string& folder : folders(env("XDG_CONFIG_DIRS"), "/etc/xdg")) {
        lists.push_back(folder + "/mimeapps.list");
    }
    std::string dataHome = homeFolder("XDG_DATA_HOME", "/.local/share");
    std::vector<std::string> dataFolders = folders(env("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
    if (!dataHome.empty()) {
        dataFolders.insert(dataFolders.begin(), dataHome);
    }
    for (const std::string& folder : dataFolders) {
        // With the default data folders and a known home this makes nine paths, three for each
        // folder.
        for (const char* name : {"mimeapps.list", "defaults.list", "mimeinfo.cache"}) {
            lists.push_back(folder + "/applications/" + name);
        }
    }
    std::set<std::string> schemes;
    for (const std::string& path : lists) {
        readList(path, schemes);
    }
    return schemes;
}

bool isValidScheme(const std::string& scheme) {
    // The first character has a stricter rule than the rest: "x-app.2" passes, "2app" does not.
    if (scheme.empty() || !isLetter(scheme[0])) {
        return false;
    }
    for (char c : scheme) {
        if (!isLetter(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

bool canOpen(const std::string& scheme, const std::set<std::string>& schemes) {
    // Checking before the lookup refuses malformed text whatever the caller's set holds; "HTTPS"
    // is then looked up as "https".
    return isValidScheme(scheme) && schemes.count(lower(scheme)) != 0;
}

} // namespace KaNative::SchemeHandlers
