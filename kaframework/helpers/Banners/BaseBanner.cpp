#include "kaframework/helpers/Banners/BaseBanner.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/FileTexture2D.h"
#include "kaframework/visual/render/ImageChecker.h"

BaseBanner* BaseBanner::createWithRecord(const BannerConfiguration::Banner& record) {
    BaseBanner* banner = kaAlloc<BaseBanner>();
    banner->init();
    banner->id = record.id;
    banner->imageId = record.imageId;
    banner->packId = record.packId;
    banner->weight = record.weight;
    banner->url = record.url;
    banner->texts = record.texts;
    return autorelease(banner);
}

KaString* BaseBanner::getImagePath(int imageId) {
    return KaNative::ApplicationFunctionality::getInternalPath(KaString::format("bannerimage_%1", imageId));
}

bool BaseBanner::checkValid() {
    KaString* path = getImagePath(imageId);
    valid = KaNative::FileManager::fileExists(path->getUtf8()) && KaNative::ImageChecker::isImage(path);
    return valid;
}

Image* BaseBanner::getImage(bool rgb565, bool upload) {
    std::string bytes;
    if (!KaNative::FileManager::readFile(getImagePath(imageId)->getUtf8(), bytes,
                                         BannerConfiguration::MAX_IMAGE_SIZE) ||
        bytes.empty()) {
        return nullptr;
    }
    if (KaNative::ImageChecker::getImageFormat(bytes.data(), bytes.size()) ==
        KaNative::ImageChecker::IMAGE_FORMAT_UNKNOWN) {
        return nullptr;
    }
    // A file texture reads the picture again when the GL context is rebuilt.
    Texture2D* texture = FileTexture2D::allocAndAutorelease()->initWithPath(
        getImagePath(imageId), upload, rgb565 ? kTexture2DPixelFormat_RGB565 : kTexture2DPixelFormat_RGBA8888);
    return texture ? Image::create(texture) : nullptr;
}

KaString* BaseBanner::getString() const {
    std::string language;
    if (Preferences::instance) {
        if (KaString* locale = Preferences::instance->getStringForKey(Preferences::PREFS_LOCALE)) {
            language = locale->getUtf8();
        }
    }
    auto found = texts.find(language);
    if (found == texts.end()) {
        found = texts.find("en");
    }
    return found == texts.end() ? nullptr : KaString::createWithUtf8(found->second.c_str());
}

BaseBannerSystem* BaseBannerSystem::initWithTypeLocation(int systemType, int systemLocation) {
    KaObject::init();
    type = systemType;
    location = systemLocation;
    banners = kaAlloc<KaArray<BaseBanner>>()->init();
    return this;
}

void BaseBannerSystem::dealloc() {
    releaseAndNull(banners);
    KaObject::dealloc();
}

void BaseBannerSystem::cacheWithXMLNode(XMLNode* root) {
    releaseAndNull(banners);
    banners = kaAlloc<KaArray<BaseBanner>>()->init();
    for (const BannerConfiguration::Banner& record : BannerConfiguration::readBanners(root, type, location)) {
        banners->addObject(BaseBanner::createWithRecord(record));
    }
}

bool BaseBannerSystem::hasBannersToShow() const {
    return banners && banners->count() > 0;
}
