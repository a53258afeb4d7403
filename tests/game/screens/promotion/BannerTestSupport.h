#pragma once
// Banners as the banner server would have left them in the cache: pictures painted at the sizes the game asks for
// and a configuration handed straight to a banner system.

#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/XMLDocument.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace bannertest {

// A banner's picture as the banner server sends one: a landscape under the sky with a sun.
inline bool writeBannerPicture(const std::string& path, int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int dx = x - w * 3 / 4;
            const int dy = y - h / 4;
            const bool sun = dx * dx + dy * dy < h * h / 50;
            const bool ground = y > h * 2 / 3 + (x % 140 < 70 ? x % 70 : 70 - x % 70) / 3;
            const uint8_t colour[4] = {static_cast<uint8_t>(sun      ? 255
                                                            : ground ? 85
                                                                     : 125),
                                       static_cast<uint8_t>(sun      ? 211
                                                            : ground ? 184
                                                                     : 207),
                                       static_cast<uint8_t>(sun      ? 63
                                                            : ground ? 90
                                                                     : 245),
                                       255};
            std::copy(colour, colour + 4, rgba.begin() + (static_cast<size_t>(y) * w + x) * 4);
        }
    }
    return brixtest::writeRgbaPng(path, rgba, w, h);
}

// Banners with pictures for the system at (type, location): (id, picture id, text) each.
inline void configureWithPictures(int type, const char* typeName, int location, const char* locationName, Vector size,
                                  const std::vector<std::tuple<int, int, const char*>>& banners) {
    BaseBannerSystem* system = BannerSystemManager::sharedInstance()->getBannerSystemWithTypeLocation(type, location);
    ASSERT_TRUE(system);
    std::string xml = "<config><response>change</response>";
    for (const auto& [id, picture, text] : banners) {
        ASSERT_TRUE(writeBannerPicture(BaseBanner::getImagePath(picture)->getUtf8(), static_cast<int>(size.x),
                                       static_cast<int>(size.y)));
        BaseBanner::requestPictureCheck(picture);
        xml += "<banner id=\"" + std::to_string(id) + "\" type=\"" + typeName + "\" location=\"" + locationName +
               "\" image_id=\"" + std::to_string(picture) + "\" weight=\"" + std::to_string(id) +
               "\"><url>https://b.example/" + std::to_string(id) + "</url><text><en>" + text + "</en></text></banner>";
    }
    xml += "</config>";
    BaseBanner::waitForPictureChecks();
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    KaData* data = KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size()));
    system->cacheWithConfiguration(
        BannerConfiguration::readDocument(document->parseData(data) ? document->root : nullptr));
    release(document);
}

} // namespace bannertest
