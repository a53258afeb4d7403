/*
 * Ties the remote configuration and the server time to two application notifications. The
 * constructor body only registers callbacks, so the object must exist before launching finishes
 * for the first one to run.
 */
#include "app/RemoteServices.h"

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "kaframework/core/platform/NotificationCenter.h"

RemoteServices::RemoteServices() {
    auto& center = KaNative::NotificationCenter::defaultCenter();
    center.addObserver(this, KaNative::AppNotification::DidFinishLaunching, [this] {
        Configuration* configuration = Configuration::instance();
        configuration->update();
        // The sections are read before any answer can arrive: parse the cached or bundled copy meanwhile.
        if (!configuration->loaded) {
            configuration->handleResponse(nullptr, false);
        }
        refresher_.requestServerTime();
    });
    center.addObserver(this, KaNative::AppNotification::WillEnterForeground,
                       [this] { refresher_.requestServerTime(); });
}

// The callbacks hold this, so they must be taken out before refresher_ is destroyed.
RemoteServices::~RemoteServices() {
    KaNative::NotificationCenter::defaultCenter().removeObserver(this);
}
