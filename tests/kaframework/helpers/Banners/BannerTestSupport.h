#pragma once
// What the banner tests share: a preferences store, configuration documents written inline, and banner pictures
// (a checked-in PNG) put where the manager keeps downloaded ones.

#include "kaframework/core/Preferences.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/kaframework/net/NetTestSupport.h"
#include "tests/support/TempHome.h"

#include <string>
#include <vector>

namespace brixtest {

class BannerTest : public NetTest {
public:
    // A configuration that announces a change, with body inside its root.
    static std::string changed(const std::string& body) {
        return "<config><response>change</response>" + body + "</config>";
    }

protected:
    void SetUp() override { prefs = kaAlloc<Preferences>()->init(); }
    void TearDown() override {
        NetTest::TearDown();
        for (XMLDocument* d : documents) {
            release(d);
        }
        release(prefs);
    }

    // The root of an XML text (kept until the test ends); null when it does not parse.
    XMLNode* parse(const std::string& xml) {
        XMLDocument* document = kaAlloc<XMLDocument>();
        document->init();
        documents.push_back(document);
        KaData* data = KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size()));
        return document->parseData(data) ? document->root : nullptr;
    }

    static std::string picturePath(int imageId) { return BaseBanner::getImagePath(imageId)->getUtf8(); }

    static std::string pictureBytes() {
        std::string bytes;
        KaNative::FileManager::readFile(fixturePath("images/rgb8.png"), bytes);
        return bytes;
    }

    // The bytes as the image id's picture, checked as the manager has a downloaded one checked.
    static void putPictureBytes(int imageId, const void* bytes, size_t length) {
        KaNative::FileManager::writeBytes(bytes, length, picturePath(imageId));
        BaseBanner::requestPictureCheck(imageId);
        BaseBanner::waitForPictureChecks();
    }

    // A decodable picture for the image id.
    static void putPicture(int imageId) {
        std::string bytes = pictureBytes();
        putPictureBytes(imageId, bytes.data(), bytes.size());
    }

    // The pictures asked for so far decoded on the picture worker, and their landings run, as the next frame does.
    static void landPictures() {
        OutsidePicture::waitForWorker();
        KaNative::MainThreadQueue::deliver(0);
    }

    static bool hasPicture(int imageId) { return KaNative::FileManager::fileExists(picturePath(imageId)); }

    static std::vector<int> ids(BaseBannerSystem* system) {
        std::vector<int> out;
        for (BaseBanner* b : *system->banners) {
            out.push_back(b->id);
        }
        return out;
    }

    Preferences* prefs = nullptr;
    std::vector<XMLDocument*> documents;
};

} // namespace brixtest
