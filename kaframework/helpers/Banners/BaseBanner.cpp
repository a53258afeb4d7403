#include "kaframework/helpers/Banners/BaseBanner.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/FileTexture2D.h"
#include "kaframework/visual/render/ImageChecker.h"

#include <sys/stat.h>

#include <mutex>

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
    valid = pictureIsValid(imageId);
    return valid;
}

namespace {

// A picture's check, kept while its file keeps its size and time: the systems ask for every banner again and again.
struct CheckedPicture {
    off_t size = 0;
    struct timespec modified {};
    bool valid = false;
};

std::mutex checkedMutex;

std::map<int, CheckedPicture>& checkedPictures() {
    static std::map<int, CheckedPicture> checked;
    return checked;
}

bool sameFile(const CheckedPicture& c, const struct stat& st) {
    return c.size == st.st_size && c.modified.tv_sec == st.st_mtim.tv_sec && c.modified.tv_nsec == st.st_mtim.tv_nsec;
}

} // namespace

bool BaseBanner::pictureIsValid(int imageId) {
    const std::string path = getImagePath(imageId)->getUtf8();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::lock_guard<std::mutex> lock(checkedMutex);
        checkedPictures().erase(imageId);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(checkedMutex);
        auto found = checkedPictures().find(imageId);
        if (found != checkedPictures().end() && sameFile(found->second, st)) {
            return found->second.valid;
        }
    }
    // Only the header: a whole decode of every banner's picture on every question stalled the frame.
    CheckedPicture checked;
    checked.size = st.st_size;
    checked.modified = st.st_mtim;
    std::string bytes;
    int width = 0;
    int height = 0;
    checked.valid = st.st_size > 0 && static_cast<size_t>(st.st_size) <= BannerConfiguration::MAX_IMAGE_SIZE &&
                    KaNative::FileManager::readFile(path, bytes, BannerConfiguration::MAX_IMAGE_SIZE) &&
                    KaNative::ImageChecker::readSize(bytes.data(), bytes.size(), width, height);
    std::lock_guard<std::mutex> lock(checkedMutex);
    checkedPictures()[imageId] = checked;
    return checked.valid;
}

void BaseBanner::forgetCheckedPictures() {
    std::lock_guard<std::mutex> lock(checkedMutex);
    checkedPictures().clear();
}

Image* BaseBanner::getImage(bool rgb565, bool upload) {
    return pictureImage(imageId, rgb565, upload);
}

Image* BaseBanner::pictureImage(int imageId, bool rgb565, bool upload) {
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
