#include "common/classes/Local/General/Pyx2View.h"

#include "common/classes/Local/General/ScreenFlow.h"
#include "kaframework/ios/KaDictionary.h"

Pyx2View* Pyx2View::create() {
    return autorelease(kaAlloc<Pyx2View>()->init());
}

Pyx2View* Pyx2View::init() {
    if (!View::init()) {
        return nullptr;
    }
    popups.clear();
    ScreenFlow* flow = ScreenFlow::installed();
    retainInto(loadingParams, flow ? flow->getLoadingParams() : nullptr);
    return this;
}

void Pyx2View::dealloc() {
    popups.clear();
    releaseAndNull(loadingParams);
    View::dealloc();
}
