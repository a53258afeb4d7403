#include "kaframework/helpers/Analytics/InstallAttribution.h"

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/OutsideFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <thread>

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

void InstallAttributionImpl::trackAppLaunch() {
    if (!proxy_) {
        return;
    }
    const std::string folder = KaNative::Paths::dataFolder();
    if (folder.empty()) {
        proxy_->conversionDataRequestFailed();
        return;
    }
    Json::Value data;
    KaNative::JsonFile::LoadOptions options;
    options.what = "Attribution file";
    options.fallback = "the install source stays unknown for now";
    options.unreadableIsDamaged = true;
    // The install's own record: a damaged one is reported, never moved away or replaced by an organic answer.
    options.keepInPlace = true;
    options.maxBytes = MAX_FILE_SIZE;
    // Another program writes the file: it is read on a thread of its own, never the main one. Bounded this small,
    // the wait for it is short.
    KaNative::OutsideFile::Result read;
    std::thread reader([&] { read = KaNative::OutsideFile::loadJson(folder + "/" + FILE_NAME, data, options); });
    reader.join();
    switch (read.load) {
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

PROCESS_HOOK_RESET(ProcessHook::InstallAttribution, [] { holder().reset(); })
