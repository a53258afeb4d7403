/*
 * Joins the cartoon lists, the shared video catalogue and the full-screen player. Activation
 * registers the screen as the catalogue's listener and asks for the playlists; those that arrive
 * become tiles in one of two lists, and a pressed tile either starts the player with a queue of
 * videos or opens a PlaylistView as a child. The player's callbacks arrive at the same object,
 * which keeps the counts and flags that later events and the exit parameters are built from.
 * Leaving raises a flag, closes the player and asks the root controller for the next view.
 */
#include "game/screens/cartoons/PlayerController.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/ViewIds.h"
#include "game/cartoons/VideoPlayerImpl.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/cartoons/CartoonQuads.h"
#include "game/screens/cartoons/PlaylistView.h"
#include "game/screens/root/BrixRootController.h" // Required for: leaving for the map, the count of open players
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/InputManager.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/ViewTransitions.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "kaframework/widgets/ToggleButton.h"

#include <algorithm>

namespace {

constexpr int kCartoonBackFace = quadId(142, 10);
constexpr int kMenuBackFace = quadId(142, 7);
constexpr int kFeaturedCaption = 23;
constexpr int kCollectionsCaption = 24;
constexpr int kAdTypeCartoons = 4;
// The packs freed on deactivation. requiredResources also names PACK_COMMON and PACK_STRINGS,
// which this screen does not free.
const int* kFreedPacks[] = {PACK_VIDEO_PLAYER, PACK_MENU_COMMON};

KaString* key(const char* text) {
    return KaString::createWithAscii(text);
}

// Null parameters give null, so callers need no check of their own. The value found may be of a
// class other than a string, which is why numberOf tests the class before casting.
KaObject* param(KaDictionary* params, const char* name) {
    return params ? params->stringForKey(key(name)) : nullptr;
}

// Writes to out only for a KaNumber; for null or another class it returns false and leaves out
// untouched, so the caller's initial value serves as the default. The number passes through a
// double and loses its fraction: 7.9 gives 7, and whole numbers are exact up to 2^53.
bool numberOf(KaObject* value, long long* out) {
    if (!value || std::string(value->className()) != "KaNumber") {
        return false;
    }
    *out = static_cast<long long>(static_cast<KaNumber*>(value)->doubleValue());
    return true;
}

void countUp(const KaString* preference) {
    if (Preferences* p = Preferences::instance) {
        p->setIntForKey(p->getIntForKey(preference) + 1, preference, false);
    }
}

// Runs before both calls of play in this file, so a preference changed while the screen is open
// takes effect with the next play. Without preferences the flag becomes false.
void refreshAdsDisabled() {
    VideoPlayer::instance()->adsDisabled =
        Preferences::instance && Preferences::instance->getBooleanForKey(Pyx2Preferences::PREFS_AD_DISABLED);
}

} // namespace

PlayerController* PlayerController::allocAndAutorelease() {
    return autorelease(kaAlloc<PlayerController>());
}

Pyx2View* PlayerController::create() {
    return allocAndAutorelease()->initWithParent(nullptr);
}

int PlayerController::id() {
    return VIEW_CARTOONS;
}

ResourceBundle PlayerController::requiredResources() {
    ResourceBundle bundle;
    for (const int* pack : {PACK_VIDEO_PLAYER, PACK_MENU_COMMON, PACK_COMMON, PACK_STRINGS}) {
        bundle.addResources(pack);
    }
    return bundle;
}

// Builds the child tree but asks for no playlists: the lists are filled by onPlaylistReceived
// after activation. A widget that could not be made is skipped, so the member pointers can stay
// null and later code has to test them.
PlayerController* PlayerController::initWithParent(View* parent) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    parentView = parent;
    if (BaseElement* background = Factory::createMenuBackground(false)) {
        addChild(background);
    }
    // The handlers are stored in child widgets. A weak reference avoids an ownership cycle with
    // the screen and turns a call after its end into nothing.
    utility::weak<PlayerController> self(this);
    backButton = Factory::backButtonForBidDelegate(-1, nullptr, kCartoonBackFace);
    if (backButton) {
        backButton->addPressHandler([self](Button*) {
            if (PlayerController* s = self.get()) {
                s->onBackPressed();
            }
        });
        addChild(backButton);
    }
    const float h = EpisodeContainer::calcHeight();
    // The distance from the top of the pivot quad to the top of the list quad, less the screen
    // offset. Both lists use it, so moving the switch does not shift the content.
    const float y0 =
        getRelativeQuadOffsetEx(CartoonQuads::SCREEN_PIVOT, TOP | HCENTER, CartoonQuads::LIST_TOP, TOP | HCENTER).y -
        SCREEN_OFFSET.y;
    featured = EpisodeContainer::allocAndAutorelease()->init(Vector(EpisodeContainer::kListWidth, h), this);
    collections = EpisodeContainer::allocAndAutorelease()->init(Vector(EpisodeContainer::kListWidth, h), this);
    for (EpisodeContainer* list : {featured, collections}) {
        if (list) {
            list->y = y0;
            addChild(list);
        }
    }
    if (collections) {
        // Starts the screen in the arrangement that state 0 gives in onSwitchMoved.
        collections->setEnabled(false);
    }
    KaF::TextServices& texts = KaF::TextServices::current();
    listSwitch = SwitchButton::allocAndAutorelease()->init(texts.getString(stringIdOf(kFeaturedCaption)),
                                                           texts.getString(stringIdOf(kCollectionsCaption)));
    if (listSwitch) {
        listSwitch->setAnchors(HCENTER | VCENTER, TOP | HCENTER);
        listSwitch->y = getRelativeQuadOffsetEx(CartoonQuads::SCREEN_PIVOT, TOP | HCENTER, CartoonQuads::SWITCH_CENTRE,
                                                HCENTER | VCENTER)
                            .y;
        listSwitch->stateHandler = [self](SwitchButtonState state) {
            if (PlayerController* s = self.get()) {
                s->onSwitchMoved(state);
            }
        };
        addChild(listSwitch);
        ScreenSizeMgr::attach(listSwitch, ScreenSizeMgr::TOP);
    }
    setTransition(AppertureTransition::create(this));
    return this;
}

// Returns true for every button, also for those it does nothing with.
bool PlayerController::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    if (event == KA_BUTTON_BACK) {
        playClickSound();
        // An open collection closes first, as its own back button closes it; the screen is left from itself.
        if (View* collection = getActiveView()) {
            collection->deactivate();
        } else {
            onBackPressed();
        }
    }
    return true;
}

// The featured list counts as shown only when it is both visible and updating; otherwise the event
// names the collections and carries -1 in place of a playlist id. onSwitchMoved therefore calls
// this after setEnabled, not before.
void PlayerController::postShown() {
    const bool onFeatured = featured && featured->visible && featured->updateable;
    sharedEventBus().post(
        Events::CartoonScreenShown{utility::shared<KaString>(key(onFeatured ? "featured" : "collections")),
                                   onFeatured ? featured->playlistId : -1});
}

void PlayerController::onActivated() {
    Pyx2View::onActivated();
    VideoPlayer* catalogue = VideoPlayer::instance();
    // Registered before the request, so that even an answer given at once reaches
    // onPlaylistReceived.
    catalogue->listener = this;
    catalogue->requestAllPlaylists();
    if (loadingParams) {
        if (param(loadingParams, "backToMenu") && backButton) {
            // The button is replaced, not given a new face: the old one is marked for removal and
            // the new one needs its own press handler, because handlers are attached to the
            // button.
            backButton->markedForRemoval = true;
            utility::weak<PlayerController> self(this);
            backButton = Factory::backButtonForBidDelegate(-1, nullptr, kMenuBackFace);
            if (backButton) {
                backButton->addPressHandler([self](Button*) {
                    if (PlayerController* s = self.get()) {
                        s->onBackPressed();
                    }
                });
                addChild(backButton);
            }
        }
        long long videoId = 0;
        // Without a numeric videoId the screen simply stays on its lists.
        if (numberOf(param(loadingParams, "videoId"), &videoId)) {
            playAlone(videoId);
        }
    }
    countUp(Pyx2Preferences::CARTOON_SCREEN_SHOWN);
    postShown();
}

// Queues a single video and leaves out copyWithBumpers, unlike onEpisodeSelected. The catalogue
// must already hold the id; an unknown one starts nothing.
void PlayerController::playAlone(long long videoId) {
    refreshAdsDisabled();
    VideoPlayer* catalogue = VideoPlayer::instance();
    if (const Video* video = catalogue->findVideo(videoId)) {
        catalogue->impl()->play(closeButtonSize(), {*video});
    }
}

void PlayerController::onDeactivated() {
    VideoPlayer* catalogue = VideoPlayer::instance();
    // Another listener may have registered in the meantime, and clearing the pointer without this
    // test would cut it off.
    if (catalogue->listener == this) {
        catalogue->listener = nullptr;
    }
    if (KaF::Application* app = KaF::Application::existingInstance(); app && app->resourceManager) {
        for (const int* pack : kFreedPacks) {
            app->resourceManager->freePack(pack);
        }
    }
}

// Removes the closed collection, since onCollectionSelected makes a new view under the same
// PLAYLIST_VIEW id each time.
void PlayerController::onChildDeactivated(int childId) {
    deleteView(childId);
}

void PlayerController::onBackPressed() {
    // Loading another view may drop the last reference to this screen while the method is still
    // running.
    KaKeepAlive alive(this);
    // From here on onEpisodeSelected ignores presses, so a late one cannot start the player again.
    // It is set before close() so that it already holds during whatever that call triggers.
    leaving = true;
    VideoPlayer::instance()->impl()->close();
    KaDictionary* params = KaDictionary::create();
    params->setObjectforKey(KaNumber::createWithInt64(videoWatched ? 1 : 0), key("isVideoWatched"));
    // The map is the default target; numberOf replaces it only when prevView is present and a
    // number.
    long long target = VIEW_MAP;
    if (loadingParams) {
        for (const char* name : {"pendingRewardCartoonNodeId", "pendingRewardEnergyCartoon", "prevSubView"}) {
            if (KaObject* value = param(loadingParams, name)) {
                params->setObjectforKey(value, key(name));
            }
        }
        numberOf(param(loadingParams, "prevView"), &target);
    }
    sharedEventBus().post(Events::CartoonScreenExit{});
    BrixRootController* root = BrixRootController::shared();
    if (!root) {
        return;
    }
    // The map is handed over as a finished view without parameters. Other targets go by id and
    // receive params, with isVideoWatched as 1 or 0 and the keys carried over from loadingParams.
    if (target == VIEW_MAP) {
        root->loadView(-1, nullptr, ViewFactory::createMapView());
    } else {
        root->loadView(static_cast<int>(target), params, nullptr);
    }
}

// Each list is compared with its own state, so a value other than 0 or 1 disables both.
void PlayerController::onSwitchMoved(int state) {
    if (featured) {
        featured->setEnabled(state == 0);
    }
    if (collections) {
        collections->setEnabled(state == 1);
    }
    postShown();
}

// The container's playlistId decides which playlist is queued, so the featured list and the list
// inside a PlaylistView share this path.
void PlayerController::onEpisodeSelected(EpisodeContainer* container, long long videoId) {
    if (leaving || !container) {
        return;
    }
    sharedEventBus().post(Events::CartoonPressed{videoId});
    refreshAdsDisabled();
    VideoPlayer* catalogue = VideoPlayer::instance();
    const Playlist* playlist = catalogue->findPlaylist(container->playlistId);
    if (!playlist) {
        return;
    }
    const std::vector<Video>& videos = playlist->videos;
    auto selected = std::find_if(videos.begin(), videos.end(), [&](const Video& v) { return v.id == videoId; });
    // The queue is the playlist rotated to begin with the pressed video: for A, B, C, D with C
    // pressed it is C, D and then A, B. If the id is not in the playlist, selected is end(), so
    // the first copy adds nothing and the second adds the whole playlist in its own order.
    std::vector<Video> list;
    copyWithBumpers(selected, videos.end(), catalogue->bumpers, list);
    copyWithBumpers(videos.begin(), selected, catalogue->bumpers, list);
    catalogue->impl()->play(closeButtonSize(), list);
}

void PlayerController::onCollectionSelected(EpisodeContainer*, long long playlistId) {
    VideoPlayer* catalogue = VideoPlayer::instance();
    const Playlist* playlist = catalogue->findPlaylist(playlistId);
    // An unknown id falls back on the first playlist; with an empty catalogue nothing opens.
    if (!playlist && !catalogue->playlists.empty()) {
        playlist = &catalogue->playlists.front();
    }
    if (!playlist) {
        return;
    }
    // Passing this as the delegate brings the presses in the new view's list back to
    // onEpisodeSelected.
    PlaylistView* view = PlaylistView::allocAndAutorelease()->init(this, *playlist);
    if (!view) {
        return;
    }
    view->parentView = this;
    addViewWithID(view, PLAYLIST_VIEW);
    // PlaylistView gives its back button no action, so it is attached here, with a weak reference
    // because the button belongs to the view it closes.
    if (view->backButton) {
        utility::weak<PlaylistView> weakView(view);
        view->backButton->addPressHandler([weakView](Button*) {
            if (PlaylistView* v = weakView.get()) {
                v->deactivate();
            }
        });
    }
    showView(PLAYLIST_VIEW);
}

void PlayerController::onPlaylistReceived(Playlist const& playlist) {
    // The catalogue may hold a playlist twice (an answer taken while nobody listened): its tiles show once.
    if (!shownPlaylists.insert(playlist.id).second) {
        return;
    }
    // The featured playlist is handed whole to its list, while another playlist becomes a single
    // tile that has the collections list as its delegate.
    if (playlist.featured) {
        if (featured) {
            featured->addEpisodes(playlist);
        }
    } else if (collections) {
        if (VideoCollectionElement* tile = VideoCollectionElement::allocAndAutorelease()->init(playlist, collections)) {
            collections->addElement(tile);
        }
    }
}

void PlayerController::onViewOpened() {
    if (BrixRootController* root = BrixRootController::shared()) {
        // Goes up here and down in onCloseButtonClicked; onViewClosed leaves it alone.
        ++root->openPlayerViews;
    }
    playerOpen = true;
}

void PlayerController::onViewClosed() {
    playerOpen = false;
    // Posted before the reset, so the event holds the starts of this opening only: three starts
    // while the view is open report 3, and the next opening counts from 0.
    sharedEventBus().post(Events::CartoonHide{lastStartedVideoId, startsWhileOpen});
    startsWhileOpen = 0;
}

// Records what later steps read: videoWatched goes into the parameters built by onBackPressed,
// lastStartedVideoId and startsWhileOpen into the event of onViewClosed. A start while playerOpen
// is false changes all but the last of these.
void PlayerController::onVideoStarted(long long videoId) {
    countUp(Pyx2Preferences::PREFS_PLAYER_VIDEOS_WATCHED);
    videoWatched = true;
    if (playerOpen) {
        ++startsWhileOpen;
    }
    lastStartedVideoId = videoId;
    if (featured) {
        featured->updateBadges();
    }
    sharedEventBus().post(Events::CartoonStarted{videoId});
}

void PlayerController::onVideoEnded(long long, float) {
    // Touches that began during the video end here instead of carrying on into the screen below.
    if (KaF::InputManager* input = KaF::InputManager::instance()) {
        input->platformCancelAllTouches();
    }
}

void PlayerController::onAdShown() {
    sharedEventBus().post(Events::VideoAdWatched{kAdTypeCartoons});
}

void PlayerController::onCloseButtonClicked() {
    // The test for a positive count keeps it from dropping below zero.
    if (BrixRootController* root = BrixRootController::shared(); root && root->openPlayerViews > 0) {
        --root->openPlayerViews;
    }
    // No status bar to turn back upright on this platform.
    playClickSound();
}

Vector PlayerController::closeButtonSize() {
    return getQuadSize(CartoonQuads::CLOSE_BUTTON);
}
