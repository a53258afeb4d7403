#include "common/classes/Local/General/Pyx2View.h"

Pyx2View* Pyx2View::create() {
    return autorelease(kaAlloc<Pyx2View>()->init());
}

Pyx2View* Pyx2View::init() {
    if (!View::init()) {
        return nullptr;
    }
    popups.clear();
    return this;
}

void Pyx2View::dealloc() {
    popups.clear();
    View::dealloc();
}
