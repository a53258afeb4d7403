/*
 * Turns the attribution client's answer dictionary into one stored media source. The stored value
 * is itself the latch: answers are examined only while it is empty. It is written before the event
 * is posted, so a subscriber can already read it.
 */
#include "game/analytics/AttributionConsumer.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <cstring>
#include <string>

namespace {

// The entry's text; false when it is missing or not a text.
bool textEntry(KaDictionary* data, const char* key, std::string& out) {
    KaObject* value = data ? data->stringForKey(KaString::createWithAscii(key)) : nullptr;
    // The class name is compared first because the static_cast below is valid only for a KaString;
    // an entry of another class counts as missing.
    if (!value || std::strcmp(value->className(), "KaString") != 0) {
        return false;
    }
    out = static_cast<KaString*>(value)->getUtf8();
    return true;
}

} // namespace

void AttributionConsumer::onConversionDataReceived(KaDictionary* data) {
    if (!CommonProps::COMMON_MEDIA_SOURCE.get().empty()) {
        return;
    }
    std::string status;
    if (!textEntry(data, InstallAttributionImpl::INSTALL_STATUS, status)) {
        KaLog::warning("Install attribution: the answer has no install status; the source stays unknown for now");
        return;
    }
    std::string source = InstallAttributionImpl::ORGANIC;
    // An organic status skips the lookup and keeps the preset source. With any other status, a
    // missing or empty media source stores nothing, which leaves the latch open.
    if (status != InstallAttributionImpl::ORGANIC &&
        (!textEntry(data, InstallAttributionImpl::MEDIA_SOURCE, source) || source.empty())) {
        KaLog::warning("Install attribution: a %s install without a media source; the source stays unknown for now",
                       status.c_str());
        return;
    }
    CommonProps::COMMON_MEDIA_SOURCE.set(source);
    sharedEventBus().post(Events::SourceTracked{});
}
