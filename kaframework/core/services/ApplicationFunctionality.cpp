#include "kaframework/core/services/ApplicationFunctionality.h"

#include "BrixVersion.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/platform/Pasteboard.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/platform/SchemeHandlers.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/platform/net/LinkOpener.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/core/services/PopupPresenter.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <optional>
#include <set>
#include <utility>

namespace {

constexpr const char* STORE_LINK_PREFIX = "lk:app:";
// The platform's Game Center: here the local one, which shows its achievements while a player is signed in.
constexpr const char* GAME_CENTER_SCHEME = "gamecenter:";
// The texts of the "cannot open this link" popup: its title, and its text for a link of a kind that is not opened
// here and for a computer without a program that opens links.
constexpr int CANNOT_OPEN_TITLE = 642;
constexpr int CANNOT_OPEN_TEXT = 643;
constexpr int NO_OPENER_TEXT = 646;
// The achievements page of the Game Center screen.
constexpr int GAME_CENTER_ACHIEVEMENTS = 1;

bool isGameCenterLink(const std::string& link) {
    return link.rfind(GAME_CENTER_SCHEME, 0) == 0;
}

} // namespace

namespace KaNative {
namespace {

KaString* fromUtf8(const std::string& text) {
    return KaString::createWithUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

bool ApplicationFunctionality::openURL(const KaString* url) {
    return openLink(url) == LinkOpener::Result::OPENED;
}

LinkOpener::Result ApplicationFunctionality::openLink(const KaString* url) {
    if (!url || url->length() == 0) {
        return LinkOpener::Result::REFUSED;
    }
    std::string link = url->getUtf8();
    if (link.rfind(STORE_LINK_PREFIX, 0) == 0) {
        openStore(fromUtf8(link.substr(std::char_traits<char>::length(STORE_LINK_PREFIX))));
        return LinkOpener::Result::OPENED;
    }
    if (isGameCenterLink(link)) {
        GameKit::Service& gameCenter = GameKit::Service::shared();
        if (!gameCenter.isAuthenticated()) {
            return LinkOpener::Result::REFUSED;
        }
        GameKit::ViewController screen;
        screen.kind = GameKit::ScreenKind::GameCenter;
        screen.viewState = GAME_CENTER_ACHIEVEMENTS;
        screen.didFinish = [] { GameKit::Service::shared().dismissPresented(); };
        gameCenter.present(screen);
        return LinkOpener::Result::OPENED;
    }
    // The social apps' own link schemes cannot be opened here, so their links go to the browser unchanged.
    return LinkOpener::openLink(link);
}

void ApplicationFunctionality::openStore(const KaString* appId) {
    // No in-app store view here: the store's web page.
    std::string link = ServiceSettings::storeWebAddress() + "/WebObjects/MZStore.woa/wa/viewSoftware?id=" +
                       Http::encodeQueryValue(appId ? appId->getUtf8() : std::string());
    LinkOpener::open(link);
}

bool ApplicationFunctionality::composeMail(const std::string& to, const std::string& subject, const std::string& body) {
    std::string link = "mailto:" + Http::encodeQueryValue(to) + "?subject=" + Http::encodeQueryValue(subject) +
                       "&body=" + Http::encodeQueryValue(body);
    return LinkOpener::open(link);
}

KaString* ApplicationFunctionality::getVersion(bool withBuild) {
    std::string version = BRIX_VERSION;
#ifdef BRIX_BUILD_NUMBER
    std::string build = BRIX_BUILD_NUMBER;
    if (withBuild && !build.empty() && build != "Unversioned directory") {
        version += " (" + build + ")";
    }
#endif
    return fromUtf8(version);
}

KaString* ApplicationFunctionality::_getInternalRoot() {
    return fromUtf8(internalPath(""));
}

KaString* ApplicationFunctionality::getInternalPath(const KaString* name) {
    return fromUtf8(internalPath(name ? name->getUtf8() : std::string()));
}

std::string ApplicationFunctionality::internalPath(const std::string& name) {
    // Read each time: the data folder is a setting that tests change between cases.
    std::string caches = Paths::dataSubfolder("Caches");
    if (caches.empty()) {
        return caches;
    }
    return caches + "/" + name;
}

KaString* ApplicationFunctionality::getCarrierId() {
    return KaString::createWithAscii("");
}

bool ApplicationFunctionality::isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

ApplicationFunctionality::DefaultInstalledAppsProvider::DefaultInstalledAppsProvider()
    : appKeys_(builtInAppKeys()), olderNamedKeys_(builtInOlderNamedKeys()) {}

ApplicationFunctionality::DefaultInstalledAppsProvider::DefaultInstalledAppsProvider(
    std::vector<std::string> appKeys, std::vector<std::string> olderNamedKeys)
    : appKeys_(std::move(appKeys)), olderNamedKeys_(std::move(olderNamedKeys)) {}

const std::vector<std::string>& ApplicationFunctionality::DefaultInstalledAppsProvider::builtInAppKeys() {
    // The editions of this game, phone and tablet; the maker's other apps join them here.
    static const std::vector<std::string> keys{"pyx_m", "pyx_m_hd"};
    return keys;
}

const std::vector<std::string>& ApplicationFunctionality::DefaultInstalledAppsProvider::builtInOlderNamedKeys() {
    // No app of the list publishes under the older name yet.
    static const std::vector<std::string> keys;
    return keys;
}

KaArray<KaString>* ApplicationFunctionality::DefaultInstalledAppsProvider::getInstalledApps(KaArray<KaString>* keys) {
    KaArray<KaString>* installed = KaArray<KaString>::create();
    std::vector<std::string> candidates;
    if (keys && keys->count() > 0) {
        for (KaString* key : *keys) {
            if (key) {
                candidates.push_back(key->getUtf8());
            }
        }
    } else {
        candidates = appKeys_;
    }
    // The desktop's handlers are read once for the whole list, and only when a pasteboard is missing.
    std::optional<std::set<std::string>> schemes;
    for (const std::string& key : candidates) {
        std::string version;
        if (Pasteboard::find(PASTEBOARD_PREFIX + key, version)) {
            installed->addObject(fromUtf8(version.empty() ? key : key + ":" + version));
            continue;
        }
        std::string scheme = key;
        std::erase(scheme, '_');
        if (!SchemeHandlers::isValidScheme(scheme)) {
            continue;
        }
        if (!schemes) {
            schemes = SchemeHandlers::registered();
        }
        if (SchemeHandlers::canOpen(scheme, *schemes)) {
            installed->addObject(fromUtf8(key));
        }
    }
    for (const std::string& key : olderNamedKeys_) {
        std::string version;
        if (Pasteboard::find(key, version)) {
            installed->addObject(fromUtf8(key));
        }
    }
    return installed;
}

} // namespace KaNative

namespace utility {

void openURL(const KaString* url) {
    const KaNative::LinkOpener::Result result = KaNative::ApplicationFunctionality::openLink(url);
    if (result == KaNative::LinkOpener::Result::OPENED) {
        return;
    }
    int title = stringIdOf(CANNOT_OPEN_TITLE);
    int text = stringIdOf(result == KaNative::LinkOpener::Result::NO_OPENER ? NO_OPENER_TEXT : CANNOT_OPEN_TEXT);
    if (url && isGameCenterLink(url->getUtf8())) {
        title = stringIdOf(KaNative::ApplicationFunctionality::GAME_CENTER_TITLE);
        text = stringIdOf(KaNative::ApplicationFunctionality::GAME_CENTER_SIGNED_OUT_TEXT);
    }
    if (KaF::PopupPresenter* presenter = KaF::popupPresenter()) {
        presenter->showMessagePopup(title, text);
    } else {
        KaLog::info("A link could not be opened (no popup presenter to say so)");
    }
}

} // namespace utility
