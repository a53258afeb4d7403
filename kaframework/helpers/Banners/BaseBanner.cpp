/*
 * Builds banners from configuration records, groups them by type and location, and tells whether a
 * picture file is usable without reading it on the caller's thread. pictureIsValid compares the
 * file's size and time with the last check; if they differ, requestPictureCheck has a worker read
 * the header and store the verdict for a later call. A usable picture can therefore be reported
 * false at first and true when asked again. The checks share one state behind a mutex, and its
 * generation number discards results begun before forgetCheckedPictures.
 */
#include "kaframework/helpers/Banners/BaseBanner.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/TaskQueue.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/ImageChecker.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

// Copies the record's fields, so the banner does not depend on the configuration staying alive.
// The result is autoreleased: a caller that keeps it has to retain it.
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
    // Picture 12 is stored as "bannerimage_12". BannerSystemManager's cleanup of old files relies
    // on this prefix.
    return KaNative::ApplicationFunctionality::getInternalPath(KaString::format("bannerimage_%1", imageId));
}

bool BaseBanner::checkValid() {
    valid = pictureIsValid(imageId);
    return valid;
}

namespace {

// A picture's check, kept while its file keeps its size and time: the systems ask for every banner again and again.
struct CheckedPicture {
    // Size and time as they were when the check began; sameFile compares them with the file's
    // present ones.
    off_t size = 0;
    struct timespec modified {};
    bool valid = false;
};

// The mutex guards every other field here. idle is signalled when waiting becomes empty.
struct PictureChecks {
    std::mutex mutex;
    std::condition_variable idle;
    std::map<int, CheckedPicture> checked;
    // Ids handed to the worker and not yet answered.
    std::set<int> waiting;
    // Raised by forgetting: a check started before keeps nothing.
    uint64_t generation = 0;
};

PictureChecks& checks() {
    static PictureChecks state;
    return state;
}

// Made after the state, so it is stopped (and its last checks run) before the state goes.
task_queue& checkingWorker() {
    checks();
    static task_queue worker;
    return worker;
}

bool sameFile(const CheckedPicture& c, const struct stat& st) {
    // Nanoseconds are compared too, so a rewrite of equal size within the same second can still be
    // noticed.
    return c.size == st.st_size && c.modified.tv_sec == st.st_mtim.tv_sec && c.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// On the worker: only the header tells, a whole decode of every banner's picture stalled the frame.
std::optional<CheckedPicture> readCheck(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    CheckedPicture checked;
    // Taken before the file is read. If the file is replaced in between, the stored size and time
    // no longer match it, and the next pictureIsValid asks for a new check.
    checked.size = st.st_size;
    checked.modified = st.st_mtim;
    std::string bytes;
    int width = 0;
    int height = 0;
    // The size tests come first, so an empty or oversized file is rejected without being read.
    checked.valid = st.st_size > 0 && static_cast<size_t>(st.st_size) <= BannerConfiguration::MAX_IMAGE_SIZE &&
                    KaNative::FileManager::readFile(path, bytes, BannerConfiguration::MAX_IMAGE_SIZE) &&
                    KaNative::ImageChecker::readSize(bytes.data(), bytes.size(), width, height);
    return checked;
}

} // namespace

// Costs the caller one stat and a lookup. A missing file also drops its old verdict. The block
// ends before requestPictureCheck is called because that locks the same mutex, which cannot be
// locked twice by one thread.
bool BaseBanner::pictureIsValid(int imageId) {
    struct stat st {};
    const bool present = ::stat(getImagePath(imageId)->getUtf8().c_str(), &st) == 0 && S_ISREG(st.st_mode);
    {
        PictureChecks& state = checks();
        std::lock_guard<std::mutex> lock(state.mutex);
        auto found = state.checked.find(imageId);
        if (!present) {
            if (found != state.checked.end()) {
                state.checked.erase(found);
            }
            return false;
        }
        if (found != state.checked.end() && sameFile(found->second, st)) {
            return found->second.valid;
        }
    }
    // Not checked, or another file now: false until the worker has read its header.
    requestPictureCheck(imageId);
    return false;
}

void BaseBanner::requestPictureCheck(int imageId) {
    PictureChecks& state = checks();
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // A check for this id is already queued or running, so one is enough however often the
        // systems ask.
        if (!state.waiting.insert(imageId).second) {
            return;
        }
        generation = state.generation;
    }
    std::string path = getImagePath(imageId)->getUtf8();
    checkingWorker()([imageId, path, generation] {
        std::optional<CheckedPicture> checked = readCheck(path);
        PictureChecks& state = checks();
        std::lock_guard<std::mutex> lock(state.mutex);
        // After a forget, an older check must not touch waiting either, since the same id may have
        // been requested again. If picture 5 is checked at generation 0, forgotten and requested
        // at generation 1, the first result leaves the second request's entry in place.
        if (generation == state.generation) {
            state.waiting.erase(imageId);
            if (checked) {
                state.checked[imageId] = *checked;
            } else {
                state.checked.erase(imageId);
            }
        }
        if (state.waiting.empty()) {
            state.idle.notify_all();
        }
    });
}

void BaseBanner::waitForPictureChecks() {
    if (!KaNative::MainThread::requireMayWait("Waiting for the banner picture checks")) {
        return;
    }
    PictureChecks& state = checks();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.idle.wait(lock, [&state] { return state.waiting.empty(); });
}

void BaseBanner::forgetCheckedPictures() {
    PictureChecks& state = checks();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.checked.clear();
    // Emptied along with the verdicts, so threads in waitForPictureChecks wake up although older
    // checks may still be running.
    state.waiting.clear();
    ++state.generation;
    state.idle.notify_all();
}

// Carries the same file size limit as the check, so a picture too large to be valid is not loaded
// either.
OutsidePicture::Request BaseBanner::pictureRequest(int imageId, bool rgb565, Vector drawnAtMost) {
    OutsidePicture::Request request;
    request.path = getImagePath(imageId)->getUtf8();
    request.maxFileBytes = BannerConfiguration::MAX_IMAGE_SIZE;
    request.format = rgb565 ? kTexture2DPixelFormat_RGB565 : kTexture2DPixelFormat_RGBA8888;
    request.maxWidth = OutsidePicture::pixelsOf(drawnAtMost.x);
    request.maxHeight = OutsidePicture::pixelsOf(drawnAtMost.y);
    return request;
}

OutsidePicture::Ticket BaseBanner::getImage(bool rgb565, Vector drawnAtMost, std::function<void(Image*)> landed) const {
    return OutsidePicture::load(pictureRequest(imageId, rgb565, drawnAtMost),
                                [landed = std::move(landed)](Texture2D* texture) {
                                    if (landed) {
                                        // landed is called on failure as well, with null, so the
                                        // caller has to handle a missing image.
                                        landed(texture ? Image::create(texture) : nullptr);
                                    }
                                });
}

KaString* BaseBanner::getString() const {
    std::string language;
    if (Preferences::instance) {
        if (KaString* locale = Preferences::instance->getStringForKey(Preferences::PREFS_LOCALE)) {
            language = locale->getUtf8();
        }
    }
    // Falls back to "en" when the current locale has no text, and returns null when that is
    // missing too. With texts for "en" and "fr", the locale "de" gets the English one.
    auto found = texts.find(language);
    if (found == texts.end()) {
        found = texts.find("en");
    }
    return found == texts.end() ? nullptr : KaString::createWithUtf8(found->second.c_str());
}

BaseBannerSystem* BaseBannerSystem::initWithTypeLocation(int systemType, int systemLocation) {
    KaObject::init();
    // type and location have to be set before cacheWithConfiguration, which selects records by
    // them.
    type = systemType;
    location = systemLocation;
    banners = kaAlloc<KaArray<BaseBanner>>()->init();
    return this;
}

void BaseBannerSystem::dealloc() {
    releaseAndNull(banners);
    KaObject::dealloc();
}

// Replaces the whole list instead of merging. Banners from the old one may be freed here unless
// someone else retained them.
void BaseBannerSystem::cacheWithConfiguration(const BannerConfiguration::Document& config) {
    releaseAndNull(banners);
    banners = kaAlloc<KaArray<BaseBanner>>()->init();
    for (const BannerConfiguration::Banner& record : config.bannersOf(type, location)) {
        banners->addObject(BaseBanner::createWithRecord(record));
    }
}

bool BaseBannerSystem::hasBannersToShow() const {
    // Counts banners only; whether their pictures are usable is a question for checkValid.
    return banners && banners->count() > 0;
}
