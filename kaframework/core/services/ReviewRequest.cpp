/*
 * Builds the store link for rating the app and carries out the player's answer to the rating
 * question. The link's form depends on the system version, split into numbers at its dots and
 * compared with 7.0. The delegate holds a reference to itself from init until the answer arrives;
 * the answer updates the preferences first, then opens the link, then runs the handler, and
 * releases that reference last.
 */
#include "kaframework/core/services/ReviewRequest.h"

#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaString.h"

#include <vector>

namespace {

const KaString* makeKey(const char* text) {
    return kaAlloc<KaString>()->initWithAscii(text, -1);
}

// The leading number of each "."-separated part; "6.1.0-18-amd64" reads 6, 1, 0.
std::vector<long> versionParts(const std::string& version) {
    std::vector<long> parts;
    size_t i = 0;
    // The "<=" gives an empty text, or the end after a last dot, a part of its own: "" reads 0 and
    // "7." reads 7, 0.
    while (i <= version.size()) {
        long value = 0;
        while (i < version.size() && version[i] >= '0' && version[i] <= '9') {
            value = value * 10 + (version[i] - '0');
            // The cap keeps a long run of digits from overflowing the number.
            if (value > 1000000) {
                value = 1000000;
            }
            ++i;
        }
        parts.push_back(value);
        size_t dot = version.find('.', i);
        if (dot == std::string::npos) {
            break;
        }
        i = dot + 1;
    }
    return parts;
}

bool versionBelow(const std::string& version, const std::string& other) {
    std::vector<long> a = versionParts(version);
    std::vector<long> b = versionParts(other);
    size_t n = std::max(a.size(), b.size());
    // Without the padding, "7" would count as below "7.0", since a shorter vector that matches the
    // start of a longer one compares as less.
    a.resize(n, 0);
    b.resize(n, 0);
    return a < b;
}

} // namespace

const KaString* const ReviewRequestDelegate::KEY_DONT_ASK = makeKey("KEY_DONT_ASK");
const KaString* const ReviewRequestDelegate::KEY_SHOW_COUNTUP = makeKey("KEY_SHOW_COUNTUP");

KaString* makeReviewUrl(const KaString* appId) {
    KaString* version = Device::getSystemVersion();
    return makeReviewUrl(appId, version ? version->getUtf8() : std::string());
}

KaString* makeReviewUrl(const KaString* appId, const std::string& systemVersion) {
    std::string store = KaNative::ServiceSettings::storeWebAddress();
    std::string pattern = versionBelow(systemVersion, "7.0")
                              ? store + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=%1"
                              : store + "/app/id%1";
    return KaString::format(pattern, appId ? appId->getUtf8() : std::string());
}

ReviewRequestDelegate* ReviewRequestDelegate::init() {
    KaObject::init();
    // Paired with the release at the end of the answer, so one init expects one answer.
    retain(this);
    dismissHandler_ = nullptr;
    return this;
}

void ReviewRequestDelegate::dealloc() {
    delete dismissHandler_;
    dismissHandler_ = nullptr;
    KaObject::dealloc();
}

void ReviewRequestDelegate::alertViewDidDismissWithButtonIndex(int index) {
    Preferences* prefs = Preferences::instance;
    if (prefs && (index == 1 || index == 2)) {
        prefs->setBooleanForKey(true, KEY_DONT_ASK, false);
    }
    if (index == 1) {
        KaNative::ApplicationFunctionality::openURL(
            makeReviewUrl(KaString::format("%1", static_cast<int>(KaBuildConfig::SELF_APP))));
    }
    if (prefs && index == 0) {
        prefs->setIntForKey(0, KEY_SHOW_COUNTUP, false);
    }
    // The second test is for an empty function, which would throw when called.
    if (dismissHandler_ && *dismissHandler_) {
        (*dismissHandler_)(index);
    }
    // This may free the delegate and its handler, so no member may be used after it.
    release(this);
}
