#pragma once
// Fonts for the text tests, read from the installed Debian font packages (never copied into the repository).

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/FontTexture.h"
#include "kaframework/visual/text/TrueTypeFont.h"

#include <memory>

namespace brixtest {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

inline KaData* fontBytes(const char* path) {
    return KaData::dataWithContentsOfFile(KaString::createWithUtf8(path));
}

inline std::shared_ptr<KaF::FontTextureManager> textureManager(size_t side = 512) {
    return std::make_shared<KaF::FontTextureManager>(KaF::SkylineAtlasPackerFactory::shared(), side);
}

// An autoreleased TrueType font of the file.
inline KaF::TrueTypeFont* trueTypeFont(float size, std::shared_ptr<KaF::FontTextureManager> manager = nullptr,
                                       const char* path = kDejaVuSans, const char* excluded = nullptr,
                                       const KaF::TrueTypeFont::Ranges& ranges = {}) {
    auto* font = autorelease(kaAlloc<KaF::TrueTypeFont>());
    font->init(std::move(manager), KaString::createWithUtf8(path), fontBytes(path), size,
               excluded ? KaString::createWithUtf8(excluded) : nullptr, ranges, 0);
    return font;
}

// Screen metrics for a test; the previous ones come back at the end of the scope.
class ScreenMetrics {
public:
    ScreenMetrics(Vector physical, Vector fullscreen)
        : physical_(ScreenSizeMgr::PHYSICAL_SCREEN), fullscreen_(FULLSCREEN) {
        ScreenSizeMgr::PHYSICAL_SCREEN = physical;
        FULLSCREEN = fullscreen;
    }
    ~ScreenMetrics() {
        ScreenSizeMgr::PHYSICAL_SCREEN = physical_;
        FULLSCREEN = fullscreen_;
    }
    ScreenMetrics(const ScreenMetrics&) = delete;
    ScreenMetrics& operator=(const ScreenMetrics&) = delete;

private:
    Vector physical_;
    Vector fullscreen_;
};

} // namespace brixtest
