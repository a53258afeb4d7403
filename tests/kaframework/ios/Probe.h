#pragma once
// A KaObject that records its dealloc, for ownership tests.

#include "kaframework/ios/KaObject.h"

struct Probe : KaObject {
    int* deallocs = nullptr;
    static Probe* make(int* counter) {
        Probe* p = kaAlloc<Probe>();
        p->deallocs = counter;
        return p;
    }
    void dealloc() override {
        ++*deallocs;
        KaObject::dealloc();
    }
};
