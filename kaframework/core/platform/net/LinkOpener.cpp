/*
 * Checks a link or a local page and hands it to xdg-open as a child process. openLink and
 * openLocalPage apply their own tests and then meet in spawnOpener, which starts the child and
 * records its process id. Ended children are collected at the next spawn or in waitForOpeners; the
 * list of ids is shared under one mutex.
 */
#include "kaframework/core/platform/net/LinkOpener.h"

#include "kaframework/core/platform/net/Http.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/ProcessHooks.h"

#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace KaNative {
namespace {

std::mutex openersMutex;
// Children started and not yet collected. An id leaves the list once waited for, since the system
// may then give it to another process.
std::vector<pid_t> openers;

// What a log line may say about a link: never a mail address or a query.
std::string loggable(const std::string& link) {
    if (Http::startsWithNoCase(link, "mailto:")) {
        return "a mailto link";
    }
    return Http::isWebUrl(link) ? Http::describe(link) : "a link that is not http, https or mailto";
}

// Collects the openers that have ended; the caller holds the mutex.
void reapFinished() {
    for (size_t i = 0; i < openers.size();) {
        int status = 0;
        // Zero means still running. An ended child and a failed wait both drop the entry, and i
        // stays put because the next entry moves into its place.
        if (::waitpid(openers[i], &status, WNOHANG) != 0) {
            openers.erase(openers.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

} // namespace

bool LinkOpener::canOpen(const std::string& link) {
    // Unsigned, so UTF-8 bytes above 0x7F pass.
    for (unsigned char c : link) {
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    if (Http::startsWithNoCase(link, "mailto:")) {
        return link.size() > 7;
    }
    return Http::isWebUrl(link);
}

LinkOpener::Result LinkOpener::openLink(const std::string& link) {
    if (!canOpen(link)) {
        KaLog::warning("Not opened: %s", loggable(link).c_str());
        return Result::REFUSED;
    }
    return spawnOpener(link, loggable(link));
}

bool LinkOpener::openLocalPage(const std::string& path) {
    struct stat info {};
    // The tests run left to right: path[0] is read only when the path is not empty.
    bool plain = !path.empty() && path[0] == '/' && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    for (unsigned char c : path) {
        plain = plain && c >= 0x20 && c != 0x7f;
    }
    if (!plain) {
        KaLog::warning("Not opened: a local page that is not a plain file");
        return false;
    }
    return spawnOpener("file://" + path, "a local page") == Result::OPENED;
}

LinkOpener::Result LinkOpener::spawnOpener(const std::string& link, const std::string& described) {
    std::lock_guard<std::mutex> lock(openersMutex);
    reapFinished();
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), const_cast<char*>(link.c_str()), nullptr};
    pid_t pid = 0;
    // Returns the error number itself instead of setting errno. Success means only that the
    // program started, not that it could open the link.
    int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        KaLog::warning("Could not start xdg-open (%s) for %s", std::strerror(error), described.c_str());
        return Result::NO_OPENER;
    }
    openers.push_back(pid);
    return Result::OPENED;
}

void LinkOpener::waitForOpeners() {
    // When waiting is not allowed here, the openers stay listed for a later collection.
    if (!MainThread::requireMayWait("Waiting for the link openers")) {
        return;
    }
    std::lock_guard<std::mutex> lock(openersMutex);
    for (pid_t pid : openers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    openers.clear();
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::LinkOpeners, [] { KaNative::LinkOpener::waitForOpeners(); })
