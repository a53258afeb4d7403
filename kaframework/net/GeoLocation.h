#pragma once
// GeoLocation: asks the banner server for the country of the device's network address ("feeder/geo") and hands
// the caller a two-letter upper-case code, or "" when there is none (offline, a failure, a malformed answer).
// One object per lookup; it frees itself after the callback, which runs on the main thread.

#include "kaframework/ios/KaObject.h"

#include <cstddef>
#include <functional>
#include <string>

class KaData;

class GeoLocation : public KaObject {
public:
    using Callback = std::function<void(const std::string& country)>;

    const char* className() const override { return "GeoLocation"; }

    // The longest answer taken: a code and some room. A longer one is a failed lookup, read no further.
    static constexpr size_t MAX_ANSWER_SIZE = 16;

    // Starts one lookup. With the banner server offline the callback still runs, with "", at the next delivery.
    template <class F>
    static void request(F callback) {
        start(Callback(std::move(callback)));
    }

    // The code of an answer: two ASCII letters and nothing else, upper-cased, with ok true; "" otherwise.
    static std::string countryFromAnswer(const unsigned char* bytes, size_t length, bool ok);

private:
    static void start(Callback callback);
    void finished(KaData* data, bool ok, const Callback& callback);
};
