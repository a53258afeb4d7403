#pragma once
// KaKeepAlive: keeps a counted object alive across calls that may release its last owner (handlers, delegates,
// timelines): a retain now, a release when the scope ends.

#include "kaframework/ios/KaObject.h"

class KaKeepAlive {
public:
    // An object already being deallocated (count 0) is left alone: a retain and release would free it twice.
    explicit KaKeepAlive(KaObject* object) : object_(object && object->retainCount > 0 ? object : nullptr) {
        if (object_) {
            retain(object_);
        }
    }
    ~KaKeepAlive() {
        if (object_) {
            release(object_);
        }
    }
    KaKeepAlive(const KaKeepAlive&) = delete;
    KaKeepAlive& operator=(const KaKeepAlive&) = delete;

private:
    KaObject* object_;
};
