#pragma once
// KaNative::ApplicationFunctionality: the small native services the engine and the game call by name: opening a
// link (store links handled specially), the store page of an app, the version text, the internal path under
// which downloaded and cached files live, mail links and the carrier code. utility::openURL is the game's entry
// point for links: it tells the player when a link cannot be opened. DefaultInstalledAppsProvider says which of
// the maker's apps are installed.
// Links go to the desktop through xdg-open (http, https and mailto only); this platform has no in-app store
// view, no social apps to hand links to and no cellular carrier.

#include "kaframework/core/platform/net/LinkOpener.h"

#include <string>
#include <vector>

class KaString;
template <class T>
class KaArray;

namespace KaNative {

class ApplicationFunctionality {
public:
    // Texts of the strings resource for Game Center: the title of its screens and of its message, and the message
    // while nobody is signed in.
    static constexpr int GAME_CENTER_TITLE = 647;
    static constexpr int GAME_CENTER_SIGNED_OUT_TEXT = 648;

    // False for a null or empty text and for a link this platform cannot open. "lk:app:<id>" opens the store page
    // of app <id> and always answers true. "gamecenter:" shows the local Game Center's achievements while a player
    // is signed in, and is refused while nobody is.
    static bool openURL(const KaString* url);
    // openURL, telling why a link was not opened: REFUSED for an empty text or a link of another kind,
    // NO_OPENER when nothing on this computer opens links.
    static LinkOpener::Result openLink(const KaString* url);
    // Opens the store's web page of the app with that numeric store id.
    static void openStore(const KaString* appId);
    // Opens a mail to the address with the subject and body, as a "mailto:%1?subject=%2&body=%3" link with the
    // three values percent-encoded. False when no mail link could be opened.
    static bool composeMail(const std::string& to, const std::string& subject, const std::string& body);

    // Autoreleased: the short version ("0.1.0"); with withBuild and a build number, " (build)" follows.
    static KaString* getVersion(bool withBuild);
    // Autoreleased: the caches folder (the data folder's "Caches", made when missing) followed by "/".
    static KaString* _getInternalRoot();
    // Autoreleased: the internal root followed directly by name (which may name sub-folders; nothing is made).
    static KaString* getInternalPath(const KaString* name);
    // The same as UTF-8 text.
    static std::string internalPath(const std::string& name);
    // Autoreleased: the carrier's country and network codes; empty, there is no carrier here.
    static KaString* getCarrierId();

    // True for a file name that stays inside its folder: not empty, no "/" or "\", not "." or "..", no NUL.
    // Names that come from servers pass this before they become paths.
    static bool isPlainFileName(const std::string& name);

    // Which of the maker's apps are installed, for the banner requests.
    class InstalledAppsProvider {
    public:
        virtual ~InstalledAppsProvider() = default;
        // Autoreleased: the installed apps among keys, or among the provider's whole list when keys is null or
        // empty; "key:version" when the app published its version, else the plain key.
        virtual KaArray<KaString>* getInstalledApps(KaArray<KaString>* keys) = 0;
    };

    // Finds an app by the pasteboard it publishes its version in ("com.tavlolab." and its key) and, failing that,
    // by whether the desktop can open links of its scheme (the key without "_"). Main thread.
    class DefaultInstalledAppsProvider : public InstalledAppsProvider {
    public:
        // The maker's reverse-domain prefix of the pasteboard names.
        static constexpr const char* PASTEBOARD_PREFIX = "com.tavlolab.";

        // The built-in list of app keys, and the keys also published under the older, unprefixed name.
        DefaultInstalledAppsProvider();
        // Other lists (tests).
        DefaultInstalledAppsProvider(std::vector<std::string> appKeys, std::vector<std::string> olderNamedKeys);

        KaArray<KaString>* getInstalledApps(KaArray<KaString>* keys) override;

        // The built-in lists: made on first use, kept for the process.
        static const std::vector<std::string>& builtInAppKeys();
        static const std::vector<std::string>& builtInOlderNamedKeys();

    private:
        std::vector<std::string> appKeys_;
        std::vector<std::string> olderNamedKeys_;
    };
};

} // namespace KaNative

namespace utility {

// openURL, and when that fails a popup that says the link could not be opened and why (title 642 of the strings
// resource; text 643 for a link of a kind that is not opened here, 646 when no program to open links is installed;
// for a "gamecenter:" link, title 647 and text 648: Game Center is signed out).
void openURL(const KaString* url);

} // namespace utility
