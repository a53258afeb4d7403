/*
 * Reads service addresses and related settings from the environment, checks their scheme and falls
 * back to defaults or to an empty string for offline. endpoint builds on baseAddress, which maps
 * the service to its variable, trims and checks the value, and reports an unset one through
 * noticeUnset. The only state kept between calls is which notices were already logged, held in
 * atomics so that threads can ask at the same time.
 */
#include "kaframework/core/platform/net/ServiceSettings.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <atomic>
#include <cstdlib>

namespace KaNative {
namespace {

std::atomic<bool> offlineNoticeGiven{false};
// One bit per service whose own unset address was already reported.
std::atomic<unsigned> unsetNoticesGiven{0};

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool hasPrefix(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the very start, so the rest of the
    // text is not scanned.
    return text.rfind(prefix, 0) == 0;
}

const char* variable(ServiceSettings::Service service) {
    switch (service) {
    case ServiceSettings::Service::Configuration:
        return "BRIX_CONFIG_SERVICE";
    case ServiceSettings::Service::ConfigurationSecure:
        return "BRIX_CONFIG_SERVICE_HTTPS";
    case ServiceSettings::Service::Banner:
        return "BRIX_BANNER_SERVICE";
    case ServiceSettings::Service::LevelEditor:
        return "BRIX_LEVEL_EDITOR";
    case ServiceSettings::Service::VideoCatalogue:
        return "BRIX_VIDEO_SERVICE";
    }
    return "";
}

// The level editor is left out: an address set for it alone does not make the game count as
// online.
const ServiceSettings::Service kRemoteServices[] = {
    ServiceSettings::Service::Configuration, ServiceSettings::Service::ConfigurationSecure,
    ServiceSettings::Service::Banner, ServiceSettings::Service::VideoCatalogue};

// An unset address: the whole game is offline only when no remote service has one. With another one set, this
// service alone is offline, and its line says so rather than calling the game offline.
void noticeUnset(ServiceSettings::Service service, const char* name) {
    bool anySet = false;
    for (ServiceSettings::Service other : kRemoteServices) {
        anySet = anySet || !env(variable(other)).empty();
    }
    if (!anySet) {
        // exchange returns the earlier value, so of several threads arriving together only one
        // logs the line.
        if (!offlineNoticeGiven.exchange(true)) {
            KaLog::info("Offline: no address set for the remote services (%s and the other BRIX_*_SERVICE "
                        "settings); the game uses its cached and bundled data",
                        name);
        }
        return;
    }
    // Banner has the enum value 2, so its bit is 4. fetch_or returns the mask from before, and the
    // line is logged only if the bit was still clear in it.
    const unsigned bit = 1u << static_cast<unsigned>(service);
    if ((unsetNoticesGiven.fetch_or(bit) & bit) == 0) {
        KaLog::info("%s is not set: that service is not asked (the other services set are)", name);
    }
}

} // namespace

std::string ServiceSettings::baseAddress(Service service) {
    const char* name = variable(service);
    std::string base = env(name);
    // A value made only of slashes ends up empty and is handled as unset.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    if (base.empty()) {
        noticeUnset(service, name);
        return base;
    }
    bool secureOnly = service == Service::ConfigurationSecure || service == Service::LevelEditor;
    // The comparison is case-sensitive, so a scheme in capitals is refused. A bare scheme is
    // refused too: its slashes were trimmed above, which leaves "https:".
    if (!hasPrefix(base, "https://") && (secureOnly || !hasPrefix(base, "http://"))) {
        KaLog::error("%s must start with %s: the service stays offline", name,
                     secureOnly ? "https://" : "http:// or https://");
        return std::string();
    }
    return base;
}

std::string ServiceSettings::endpoint(Service service, const std::string& path) {
    std::string base = baseAddress(service);
    if (base.empty()) {
        return base;
    }
    // Leaves exactly one slash at the joint: "//a/b" and "a/b" both add "/a/b", and an empty path
    // adds "/".
    size_t start = 0;
    while (start < path.size() && path[start] == '/') {
        ++start;
    }
    return base + "/" + path.substr(start);
}

std::string ServiceSettings::configAppId() {
    std::string id = env("BRIX_CONFIG_APP_ID");
    // A variable that is set but empty counts as unset and gives the default.
    return id.empty() ? DEFAULT_CONFIG_APP_ID : id;
}

std::string ServiceSettings::configSalt() {
    std::string salt = env("BRIX_CONFIG_SALT");
    return salt.empty() ? DEFAULT_CONFIG_SALT : salt;
}

std::string ServiceSettings::levelEditorUser() {
    return env("BRIX_LEVEL_EDITOR_USER");
}

std::string ServiceSettings::levelEditorPassword() {
    return env("BRIX_LEVEL_EDITOR_PASSWORD");
}

// Unlike baseAddress this never returns an empty string: an unset address or one with a wrong
// scheme gives the default, so callers need no offline case.
std::string ServiceSettings::storeWebAddress() {
    std::string base = env("BRIX_STORE_WEB");
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    if (base.empty()) {
        return DEFAULT_STORE_WEB;
    }
    if (!hasPrefix(base, "https://") && !hasPrefix(base, "http://")) {
        KaLog::error("BRIX_STORE_WEB must start with http:// or https://: the default is used");
        return DEFAULT_STORE_WEB;
    }
    return base;
}

void ServiceSettings::resetOfflineNotice() {
    offlineNoticeGiven = false;
    unsetNoticesGiven = 0;
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::OfflineNotice, [] { KaNative::ServiceSettings::resetOfflineNotice(); })
