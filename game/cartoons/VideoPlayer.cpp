/*
 * Loads the video catalogue, keeps its playlists and bumpers, and decides when a pre-roll ad is
 * due. A request first finds the country, then downloads the playlists, has them read on a worker
 * queue and applies them on the main thread; if they name bumpers, a second download and read
 * follow before the listener gets the playlists. One flag or pointer per stage keeps a second load
 * from starting meanwhile. Callbacks that may arrive late test alive_ before touching the object.
 * While videos play, the view's reports update the watched marks and the counters that
 * shouldShowAd works from.
 */
#include "game/cartoons/VideoPlayer.h"

#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/PlayerUtils.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/cartoons/VideoPlayerImpl.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/TaskQueue.h"
#include "kaframework/net/GeoLocation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

// Returns a reference to the pointer itself, so instance and destroyInstance can both set it.
VideoPlayer*& current() {
    static VideoPlayer* player = nullptr;
    return player;
}

std::string catalogueBase() {
    return KaNative::ServiceSettings::baseAddress(KaNative::ServiceSettings::Service::VideoCatalogue);
}

// Copies the bytes out, so the worker queue gets a plain string and holds on to no engine object.
// Null or empty data gives "".
std::string bytesOf(KaData* data) {
    if (!data || !data->bytes || data->length <= 0) {
        return {};
    }
    return {reinterpret_cast<const char*>(data->bytes), static_cast<size_t>(data->length)};
}

// The answers are read here, one at a time: the reader touches no engine object.
task_queue& readerQueue() {
    static task_queue queue;
    return queue;
}

// The one place where a watched key is formed; the mark written in onVideoStarted is found again
// only because every reader builds its key here.
KaString* watchedKey(long long videoId) {
    return KaString::format("%1_%2", Pyx2Preferences::PREFS_PLAYER_WATCHED_, videoId);
}

} // namespace

// The fallback to "en" applies only when the language has no entry. An entry that is present but
// empty is returned as "".
std::string getTitle(const VideoTitle& title, const char* prefix, const std::string& language) {
    auto found = title.find(std::string(prefix) + language);
    if (found == title.end()) {
        found = title.find(std::string(prefix) + "en");
    }
    return found == title.end() ? std::string() : found->second;
}

std::string getTitle(const VideoTitle& title, const char* prefix) {
    std::string language;
    if (Preferences::instance) {
        if (KaString* locale = Preferences::instance->getStringForKey(Preferences::PREFS_LOCALE)) {
            language = locale->getUtf8();
        }
    }
    // Only the system language is lowered; a stored locale is looked up as written, and the lookup
    // is case-sensitive.
    if (language.empty()) {
        language = Device::getPreferredLanguage();
        std::transform(language.begin(), language.end(), language.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return getTitle(title, prefix, language);
}

// Appends to out, placing a sponsored video's bumper directly before it. For video A with key
// "acme_us", video B without one, and bumper X whose referenceId is "acme_us", out gains X, A, B.
// A video whose bumper was not loaded goes in alone. The input ranges must not lie in out, since
// push_back may move its elements.
void copyWithBumpers(std::vector<Video>::const_iterator first, std::vector<Video>::const_iterator last,
                     const std::vector<Video>& bumpers, std::vector<Video>& out) {
    for (auto it = first; it != last; ++it) {
        if (!it->sponsorKey.empty()) {
            auto bumper = std::find_if(bumpers.begin(), bumpers.end(),
                                       [&](const Video& b) { return b.referenceId == it->sponsorKey; });
            if (bumper != bumpers.end()) {
                out.push_back(*bumper);
            }
        }
        out.push_back(*it);
    }
}

VideoPlayer* VideoPlayer::instance() {
    if (!current()) {
        current() = new VideoPlayer();
    }
    return current();
}

// Pointers obtained from instance() are invalid afterwards; the next instance() call builds a new,
// empty catalogue.
void VideoPlayer::destroyInstance() {
    delete current();
    current() = nullptr;
}

VideoPlayer::VideoPlayer() : impl_(std::make_unique<VideoPlayerImpl>(this)) {}

// The order matters. The alive flag falls first, so late callbacks return without using members.
// The listener is cleared before impl_ goes, so nothing the view reports during its teardown
// reaches the owner. The pending request loses its delegate before it is released, because others
// may still hold the loader and it would then call a destroyed object.
VideoPlayer::~VideoPlayer() {
    *alive_ = false;
    listener = nullptr;
    impl_.reset();
    if (pendingRequest) {
        pendingRequest->delegate = nullptr;
        releaseAndNull(pendingRequest);
    }
}

// Only the exact value "1" of the variable forces offline; otherwise a non-empty base address
// decides.
bool VideoPlayer::isCatalogueReachable() {
    const char* offline = std::getenv("BRIX_OFFLINE");
    return !(offline && std::string(offline) == "1") && !catalogueBase().empty();
}

bool VideoPlayer::isWatched(long long videoId) {
    return Preferences::instance && Preferences::instance->getBooleanForKey(watchedKey(videoId));
}

void VideoPlayer::requestAllPlaylists() {
    if (geoInFlight) {
        return;
    }
    if (countryKnown) {
        requestAllPlaylists_();
        return;
    }
    // Set before the request is made, so a callback that ran at once would not have its reset
    // overwritten.
    geoInFlight = true;
    std::weak_ptr<bool> alive = alive_;
    GeoLocation::request([this, alive](const std::string& code) {
        // The weak pointer has expired once the object is gone; the flag covers the time while its
        // destructor runs.
        if (alive.expired() || !*alive.lock()) {
            return;
        }
        country = code;
        // An empty code leaves the country unknown: this load goes on without bumpers, and the
        // next request asks for the location again.
        countryKnown = !code.empty();
        geoInFlight = false;
        requestAllPlaylists_();
    });
}

void VideoPlayer::requestAllPlaylists_() {
    // Playlists already held are handed to the listener again in their stored order, with no new
    // download.
    if (!playlists.empty() && listener) {
        for (const Playlist& playlist : playlists) {
            listener->onPlaylistReceived(playlist);
        }
        return;
    }
    // These three cover one load from end to end: the download, the reading of its answer, and the
    // bumper search with its own reading. A second load in between would append the same playlists
    // again.
    if (pendingRequest || answerInFlight || bumperSearchInFlight) {
        return;
    }
    const std::string url = VideoCatalogueReader::playlistsQuery(catalogueBase());
    if (url.empty()) {
        return;
    }
    pendingRequest = Loader::newLoader();
    pendingRequest->async = true;
    pendingRequest->timeout = 60.0f;
    // The same limit the reader applies, set on the loader as well so that it is known before the
    // download begins.
    pendingRequest->maxAnswerSize = VideoCatalogueReader::MAX_ANSWER_SIZE;
    pendingRequest->delegate = this;
    pendingRequest->loadUrl(KaString::fromNSString(url));
}

void VideoPlayer::loaderFinished(KaData* data, KaString* /*url*/, bool ok) {
    if (pendingRequest) {
        pendingRequest->delegate = nullptr;
        // The loader is the caller here, so it is handed to the autorelease pool and not freed
        // while its own code is still running.
        autorelease(pendingRequest);
        pendingRequest = nullptr;
    }
    if (!ok) {
        KaLog::info("Cartoon catalogue: the playlists could not be loaded");
        return;
    }
    takePlaylistsAnswer(bytesOf(data));
}

void VideoPlayer::takePlaylistsAnswer(std::string body) {
    // Read here on the main thread because the worker must not touch Preferences.
    const bool oldUser =
        Preferences::instance && Preferences::instance->getBooleanForKey(Pyx2Preferences::PREFS_PLAYER_OLD_USER);
    answerInFlight = true;
    std::weak_ptr<bool> alive = alive_;
    // The worker gets its own copies of the body and the country. It only carries the this pointer
    // along; the pointer is first used on the main thread, after the alive test.
    readerQueue()([this, alive, body = std::move(body), country = country, oldUser] {
        auto answer = std::make_shared<VideoCatalogueReader::PlaylistAnswer>(
            VideoCatalogueReader::readPlaylists(body, country, oldUser));
        // Only the main thread looks at this catalogue, once it knows it is still there.
        KaNative::MainThreadQueue::post([this, alive, answer] {
            if (alive.expired() || !*alive.lock()) {
                return;
            }
            applyPlaylistsAnswer(std::move(*answer));
        });
    });
}

void VideoPlayer::applyPlaylistsAnswer(VideoCatalogueReader::PlaylistAnswer&& answer) {
    // Cleared before the result is looked at, so a failed read does not block a later request.
    answerInFlight = false;
    if (!answer.ok) {
        KaLog::warning("Cartoon catalogue: the playlists answer is %s; nothing kept", answer.problem.c_str());
        return;
    }
    if (answer.refusedAddresses > 0 || answer.droppedVideos > 0) {
        KaLog::warning("Cartoon catalogue: %zu clip addresses that are not http(s) and %zu videos over the %zu kept "
                       "were left out",
                       answer.refusedAddresses, answer.droppedVideos, VideoCatalogueReader::MAX_VIDEOS_PER_ANSWER);
    }
    // If the answer has no entry for the player's group, the rules in force stay as they are.
    if (answer.preroll) {
        prerollEnabled = answer.preroll->prerollEnabled;
        adsServingLimit = answer.preroll->adsServingLimit;
        adsFirstVideo = answer.preroll->adsFirstVideo;
        adsFrequency = answer.preroll->adsFrequency;
        adClip = answer.preroll->adClip;
    }
    // With no bumpers to fetch the playlists go out at once; otherwise searchBumpers holds them
    // back until its answer or failure is in.
    if (answer.bumperReferences.empty()) {
        for (Playlist& playlist : answer.playlists) {
            addPlaylist(std::move(playlist));
        }
    } else {
        searchBumpers(std::move(answer.playlists), answer.bumperReferences);
    }
    rebuildWatchedList();
}

void VideoPlayer::searchBumpers(std::vector<Playlist> parsed, const std::set<std::string>& references) {
    const std::string url = VideoCatalogueReader::bumpersQuery(catalogueBase(), references);
    if (url.empty()) {
        for (Playlist& playlist : parsed) {
            addPlaylist(std::move(playlist));
        }
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Shared because the playlists pass through the download callback, the worker and the
    // main-thread step. The worker only carries them; their contents are used on the main thread.
    auto held = std::make_shared<std::vector<Playlist>>(std::move(parsed));
    bumperSearchInFlight = true;
    // This loader is not kept in a member, so the destructor does not detach it; the alive test is
    // what makes a late completion harmless.
    LoaderEx* loader = LoaderEx::newWithCompletion([this, alive, held](KaData* data, KaString*, bool ok) {
        if (alive.expired() || !*alive.lock()) {
            return;
        }
        if (!ok) {
            // A failed search: the playlists come without bumpers.
            applyBumperAnswer({}, *held);
            return;
        }
        readerQueue()([this, alive, held, body = bytesOf(data), country = country] {
            auto answer =
                std::make_shared<VideoCatalogueReader::BumperAnswer>(VideoCatalogueReader::readBumpers(body, country));
            KaNative::MainThreadQueue::post([this, alive, held, answer] {
                if (alive.expired() || !*alive.lock()) {
                    return;
                }
                applyBumperAnswer(std::move(*answer), *held);
            });
        });
    });
    loader->maxAnswerSize = VideoCatalogueReader::MAX_ANSWER_SIZE;
    loader->loadUrl(KaString::fromNSString(url));
}

void VideoPlayer::applyBumperAnswer(VideoCatalogueReader::BumperAnswer&& answer, std::vector<Playlist>& held) {
    bumperSearchInFlight = false;
    // A failed download arrives as a default answer, not ok and with no problem text, so it adds
    // no warning here. In every case the held playlists are published below.
    if (answer.ok) {
        if (answer.refusedAddresses > 0) {
            KaLog::warning("Cartoon catalogue: %zu bumper addresses that are not http(s) were left out",
                           answer.refusedAddresses);
        }
        // Bumpers are stored before the playlists go out, so a listener that builds its play list
        // inside onPlaylistReceived can already match them.
        bumpers.insert(bumpers.end(), answer.bumpers.begin(), answer.bumpers.end());
    } else if (!answer.problem.empty()) {
        KaLog::warning("Cartoon catalogue: the bumper answer is %s; no bumpers", answer.problem.c_str());
    }
    for (Playlist& playlist : held) {
        addPlaylist(std::move(playlist));
    }
    held.clear();
}

void VideoPlayer::addPlaylist(Playlist&& playlist) {
    // Stored first, then reported: the listener gets a reference to the kept copy, not to the
    // moved-from argument.
    playlists.push_back(std::move(playlist));
    if (listener) {
        listener->onPlaylistReceived(playlists.back());
    }
}

// Replaces the stored list with the ids of the watched videos in the held playlists, separated by
// commas: 7 and 9 give "7,9". Without Preferences nothing is written.
void VideoPlayer::rebuildWatchedList() {
    Preferences* prefs = Preferences::instance;
    if (!prefs) {
        return;
    }
    std::string list;
    for (const Playlist& playlist : playlists) {
        for (const Video& video : playlist.videos) {
            if (prefs->getBooleanForKey(watchedKey(video.id))) {
                if (!list.empty()) {
                    list += ',';
                }
                list += std::to_string(video.id);
            }
        }
    }
    prefs->setStringForKey(KaString::fromNSString(list), Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD, false);
}

// Searches the playlists in order and returns the first match, or null. Bumpers are kept apart and
// are not searched. The result points into playlists and is not the caller's to free.
const Video* VideoPlayer::findVideo(long long videoId) const {
    for (const Playlist& playlist : playlists) {
        for (const Video& video : playlist.videos) {
            if (video.id == videoId) {
                return &video;
            }
        }
    }
    return nullptr;
}

const Playlist* VideoPlayer::findPlaylist(long long playlistId) const {
    for (const Playlist& playlist : playlists) {
        if (playlist.id == playlistId) {
            return &playlist;
        }
    }
    return nullptr;
}

void VideoPlayer::onViewOpened() {
    if (listener) {
        listener->onViewOpened();
    } else {
        // With no listener there is nobody to run the view, so it is closed again at once.
        impl_->close();
    }
}

void VideoPlayer::onViewClosed() {
    if (listener) {
        listener->onViewClosed();
    }
}

void VideoPlayer::onVideoStarted(long long videoId) {
    if (Preferences* prefs = Preferences::instance) {
        // From the first started video on, the player counts as an old user. That affects the
        // choice of pre-roll rules the next time a playlists answer is taken, not the rules
        // already loaded.
        if (!prefs->getBooleanForKey(Pyx2Preferences::PREFS_PLAYER_OLD_USER)) {
            prefs->setBooleanForKey(true, Pyx2Preferences::PREFS_PLAYER_OLD_USER, true);
        }
        prefs->setBooleanForKey(true, watchedKey(videoId), false);
        KaString* list = prefs->getStringForKey(Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD);
        std::string merged =
            player_utils::mergeWatchedVideos(list ? list->getUtf8() : std::string(), std::to_string(videoId));
        prefs->setStringForKey(KaString::fromNSString(merged), Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD, false);
    }
    if (const Video* video = findVideo(videoId)) {
        bool sponsored = std::any_of(bumpers.begin(), bumpers.end(),
                                     [&](const Video& b) { return b.referenceId == video->sponsorKey; });
        // The question is put before videosStarted goes up, so it is judged at the count this
        // video started with. A yes is kept in adDue and carried over to the next question.
        if (sponsored && shouldShowAd()) {
            adDue = true;
        }
    }
    ++videosStarted;
    if (listener) {
        listener->onVideoStarted(videoId);
    }
    // Comes last, when the watched mark and the merged list are already stored.
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        cloud->syncProgressWithCloud();
    }
}

void VideoPlayer::onVideoEnded(long long videoId, float progress) {
    if (listener) {
        listener->onVideoEnded(videoId, progress);
    }
}

void VideoPlayer::onAdShown() {
    // Counted when an ad is really shown and not when shouldShowAd says yes, so a yes that leads
    // to no ad uses up none of adsServingLimit.
    ++adsShown;
    if (listener) {
        listener->onAdShown();
    }
}

void VideoPlayer::onCloseButtonClicked() {
    if (listener) {
        listener->onCloseButtonClicked();
    }
}

// Not a plain query: a yes that comes from adDue uses it up and moves adsFirstVideo, so an extra
// call can change later answers.
bool VideoPlayer::shouldShowAd() {
    if (adsDisabled || !prerollEnabled) {
        return false;
    }
    // The number of videos started since the schedule began. With adsFirstVideo 2 the first two
    // questions give -2 and -1, so no ad; the third gives 0 and may have one. A serving limit of 0
    // allows none at all.
    const int d = videosStarted - adsFirstVideo;
    if (d < 0 || adsShown >= adsServingLimit) {
        return false;
    }
    // A carried-over ad ignores the frequency and restarts the schedule. With frequency 3 from 0,
    // ads fall at counts 0, 3 and 6; one carried over to count 4 moves the next to 7.
    if (adDue) {
        adDue = false;
        adsFirstVideo = videosStarted;
        return true;
    }
    // Zero means a single point in the schedule, its start, and must be handled before the
    // remainders below, which would divide by zero.
    if (adsFrequency == 0) {
        return d == 0;
    }
    // A negative frequency works by its size: -1 allows an ad at every count, -3 at d = 0, 3, 6.
    // The reader's clamp keeps the negation from overflowing.
    if (adsFrequency < 0) {
        return adsFrequency == -1 || d % -adsFrequency == 0;
    }
    return d % adsFrequency == 0;
}

KaString* VideoPlayer::adVastLink() {
    return adClip.empty() ? nullptr : KaString::fromNSString(adClip);
}

// Compares catalogue ids, whereas pairing a bumper with its video goes by referenceId.
bool VideoPlayer::isBumper(long long videoId) {
    return std::any_of(bumpers.begin(), bumpers.end(), [&](const Video& b) { return b.id == videoId; });
}

// Registers the teardown for a reset, after which playlists, counters and ad rules start afresh
// with the next instance().
PROCESS_HOOK_RESET(ProcessHook::VideoCatalogue, [] { VideoPlayer::destroyInstance(); })
