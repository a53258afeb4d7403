/*
 * Runs one country lookup on an object made for it and freed after the answer. start makes the
 * object and sends the request, or posts an empty result when there is no address. Either way
 * finished checks the answer, calls back and gives the object up, so it must run once per lookup.
 */
#include "kaframework/net/GeoLocation.h"

#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/net/Loader.h"

namespace {

bool asciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

// The length is tested before the letters are read, so a shorter answer is never overrun: "de"
// gives "DE", while "de" with a newline is three bytes and gives "".
std::string GeoLocation::countryFromAnswer(const unsigned char* bytes, size_t length, bool ok) {
    if (!ok || !bytes || length != 2 || !asciiLetter(bytes[0]) || !asciiLetter(bytes[1])) {
        return std::string();
    }
    std::string code(reinterpret_cast<const char*>(bytes), 2);
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return code;
}

void GeoLocation::start(Callback callback) {
    GeoLocation* lookup = kaAlloc<GeoLocation>();
    lookup->init();
    std::string address = KaNative::ServiceSettings::endpoint(KaNative::ServiceSettings::Service::Banner, "feeder/geo");
    if (address.empty()) {
        // Offline: the caller still hears back, as after a failed request.
        KaNative::MainThreadQueue::post([lookup, callback] { lookup->finished(nullptr, false, callback); });
        return;
    }
    LoaderEx* loader = LoaderEx::newWithCompletion(
        [lookup, callback](KaData* data, KaString*, bool ok) { lookup->finished(data, ok, callback); });
    loader->maxAnswerSize = MAX_ANSWER_SIZE;
    loader->loadUrl(KaString::fromNSString(address));
}

void GeoLocation::finished(KaData* data, bool ok, const Callback& callback) {
    std::string code = data ? countryFromAnswer(data->bytes, static_cast<size_t>(data->length), ok) : std::string();
    if (callback) {
        callback(code);
    }
    // Balances kaAlloc in start, and comes last because the callback runs first.
    autorelease(this);
}
