/*
 * Loads the install's attribution record on a reader queue and reports the outcome on the main
 * thread. trackAppLaunch queues the load, the reader posts its result to the main-thread queue,
 * and answer turns that result into one call on the proxy, which passes it to the delegate. The
 * reader touches neither reading_ nor proxy_, so they need no lock. The task holds the client only
 * weakly, so a read under way does not keep it alive.
 */
#include "kaframework/helpers/Analytics/InstallAttribution.h"

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/OutsideFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/TaskQueue.h"

#include <memory>

namespace {

std::unique_ptr<InstallAttribution>& holder() {
    static std::unique_ptr<InstallAttribution> shared;
    return shared;
}

} // namespace

void AttributionDelegateProxy::conversionDataReceived(const Json::Value& data) {
    if (!delegate_) {
        return;
    }
    delegate_->onConversionDataReceived(KaDictionary::create()->initWithNSDictionary(data));
}

void AttributionDelegateProxy::conversionDataRequestFailed() {
    if (delegate_) {
        delegate_->onConversionDataFailure();
    }
}

namespace {

task_queue& reader() {
    static task_queue queue;
    return queue;
}

} // namespace

void InstallAttributionImpl::trackAppLaunch() {
    if (!proxy_) {
        return;
    }
    const std::string folder = KaNative::Paths::dataFolder();
    // Without a folder the failure is answered inside this call, not later through the queue, so
    // the delegate must be ready before a launch is told.
    if (folder.empty()) {
        proxy_->conversionDataRequestFailed();
        return;
    }
    if (reading_) {
        return;
    }
    reading_ = true;
    // Another program writes the file: read on the reader, never on the frame, and the frame never waits for it.
    reader()([self = weak_from_this(), path = folder + "/" + FILE_NAME] {
        KaNative::JsonFile::LoadOptions options;
        options.what = "Attribution file";
        options.fallback = "the install source stays unknown for now";
        options.unreadableIsDamaged = true;
        // The install's own record: a damaged one is reported, never moved away or replaced by an organic answer.
        options.keepInPlace = true;
        options.maxBytes = MAX_FILE_SIZE;
        // Shared by the reader's task and the posted one: the value outlives the first, which ends
        // before the answer is delivered.
        auto data = std::make_shared<Json::Value>();
        const KaNative::OutsideFile::Load load = KaNative::OutsideFile::loadJson(path, *data, options).load;
        KaNative::MainThreadQueue::post([self, data, load] {
            if (std::shared_ptr<InstallAttributionImpl> client = self.lock()) {
                client->answer(load, *data);
            }
        });
    });
}

void InstallAttributionImpl::waitForReader() {
    reader().waitUntilIdle();
}

void InstallAttributionImpl::answer(KaNative::OutsideFile::Load load, const Json::Value& data) {
    // Cleared before the proxy is checked or called: a launch told from inside the delegate's
    // callback starts a new read, and a missing proxy does not block later ones.
    reading_ = false;
    if (!proxy_) {
        return;
    }
    switch (load) {
    case KaNative::OutsideFile::Load::Ok:
        proxy_->conversionDataReceived(data);
        break;
    case KaNative::OutsideFile::Load::Missing: {
        Json::Value organic(Json::objectValue);
        organic[INSTALL_STATUS] = ORGANIC;
        proxy_->conversionDataReceived(organic);
        break;
    }
    case KaNative::OutsideFile::Load::Unchanged:
    case KaNative::OutsideFile::Load::Refused:
    case KaNative::OutsideFile::Load::MovedAside:
    case KaNative::OutsideFile::Load::Failed:
        proxy_->conversionDataRequestFailed();
        break;
    }
}

InstallAttribution* InstallAttribution::sharedInstance() {
    if (!holder()) {
        holder().reset(new InstallAttribution());
    }
    return holder().get();
}

// After the reset the next sharedInstance makes a client without a proxy, and a read still under
// way finds its weak pointer expired.
PROCESS_HOOK_RESET(ProcessHook::InstallAttribution, [] { holder().reset(); })
