/*
 * Gives text code under test fixed fonts and strings in place of the real catalogue. The
 * constructor builds both fonts on the object's own texture manager and installs the object last,
 * and the destructor uninstalls it before releasing them. A test fills the string map itself.
 */
#pragma once
// Text services for tests: two catalogue fonts (83 highlight, 85 normal) and a few strings, installed while alive.

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextServices.h"
#include "tests/kaframework/visual/text/FakeFont.h"

#include <map>
#include <string>

namespace brixtest {

class TestServices : public KaF::TextServices {
public:
    TestServices() {
        normal = kaAlloc<FakeFont>();
        normal->init(fontTextureManager());
        highlight = kaAlloc<FakeFont>();
        highlight->init(fontTextureManager());
        // Set apart from the normal font's advance, so that widths also tell which font was used.
        highlight->advance = 7;
        KaF::TextServices::install(this);
    }
    ~TestServices() override {
        KaF::TextServices::install(nullptr);
        release(normal);
        release(highlight);
    }
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    KaF::Font* getFont(int id) override {
        if (id == 85) {
            return normal;
        }
        if (id == 83) {
            return highlight;
        }
        return KaF::TextServices::getFont(id);
    }
    // An id absent from the map gives null; unlike getFont, this does not fall back to the base
    // class.
    KaString* getString(int id) override {
        auto found = strings.find(id);
        return found == strings.end() ? nullptr : KaString::createWithUtf8(found->second.c_str());
    }

    FakeFont* normal = nullptr;
    FakeFont* highlight = nullptr;
    std::map<int, std::string> strings;
};

} // namespace brixtest
