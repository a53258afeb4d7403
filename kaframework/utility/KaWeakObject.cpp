#include "kaframework/utility/KaWeakObject.h"

#include <algorithm>

namespace utility {

KaWeakObject::~KaWeakObject() {
    // A delegate told here does not unsubscribe (its target is gone), so the list stays put during the walk.
    for (details::KaWeakObjectDelegate* delegate : delegates_) {
        delegate->onDestroy(this);
    }
}

void KaWeakObject::subscribe(details::KaWeakObjectDelegate* delegate) {
    delegates_.push_back(delegate);
}

void KaWeakObject::unsubscribe(details::KaWeakObjectDelegate* delegate) {
    delegates_.erase(std::remove(delegates_.begin(), delegates_.end(), delegate), delegates_.end());
}

void KaWeakObject::unsubscribeOnce(details::KaWeakObjectDelegate* delegate) {
    const auto found = std::find(delegates_.begin(), delegates_.end(), delegate);
    if (found != delegates_.end()) {
        delegates_.erase(found);
    }
}

} // namespace utility
