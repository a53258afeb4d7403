#pragma once
// The addresses of the remote services and the configuration's integrity salt, read from the environment on every
// call (tests switch them between cases). An address that is not set means that service is offline: a normal
// state, never an error per request. With no service set the game is offline, said by one line for the process; with
// some set, each unset one is named once by a line of its own.
//
//   BRIX_CONFIG_SERVICE        base address of the configuration service's plain endpoints (http:// or https://)
//   BRIX_CONFIG_SERVICE_HTTPS  base address of the same service over HTTPS (its time endpoint; https:// only)
//   BRIX_BANNER_SERVICE        base address of the banner server (the country lookup; http:// or https://)
//   BRIX_VIDEO_SERVICE         base address of the video catalogue service (http:// or https://)
//   BRIX_CONFIG_APP_ID         the application's id at the configuration service (default "105")
//   BRIX_CONFIG_SALT           the salt of the configuration's integrity check (default DEFAULT_CONFIG_SALT)
//   BRIX_LEVEL_EDITOR          base address of the level-editor server (https:// only: it is sent credentials)
//   BRIX_LEVEL_EDITOR_USER, BRIX_LEVEL_EDITOR_PASSWORD   the level-editor server's user name and password (empty)

#include <string>

namespace KaNative {

class ServiceSettings {
public:
    enum class Service { Configuration, ConfigurationSecure, Banner, LevelEditor, VideoCatalogue };

    static constexpr const char* DEFAULT_CONFIG_APP_ID = "105";
    static constexpr const char* DEFAULT_CONFIG_SALT = "brix-salt";
    static constexpr const char* DEFAULT_STORE_WEB = "https://store.brixgame.org";

    // The service's base address without a trailing "/"; "" when offline. An address of the wrong scheme is
    // refused with a log line and counts as offline.
    static std::string baseAddress(Service service);
    // The base address followed by "/" and path (path without a leading "/"); "" when the service is offline.
    static std::string endpoint(Service service, const std::string& path);

    static std::string configAppId();
    static std::string configSalt();
    static std::string levelEditorUser();
    static std::string levelEditorPassword();
    // The web store's base address for store and review pages (BRIX_STORE_WEB, default DEFAULT_STORE_WEB).
    static std::string storeWebAddress();

    // The next offline service logs its line again (tests).
    static void resetOfflineNotice();
};

} // namespace KaNative
