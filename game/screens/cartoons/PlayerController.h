#pragma once
// PlayerController: the cartoon screen (VIEW_CARTOONS). The featured playlist's episodes and one tile per other
// playlist in two lists under a switch; an episode plays with the rest of its playlist in the full-screen video
// view, a collection opens its own screen. It listens to the catalogue while it is active and reports what the
// player does on the event bus. Made by the root controller when the map's cartoons stand opens it.

#include "common/classes/Local/General/Pyx2View.h"
#include "game/cartoons/VideoPlayer.h"
#include "game/screens/cartoons/EpisodeContainer.h"

#include <set>

class AnimatedButtonEx;
class SwitchButton;

class PlayerController : public Pyx2View, public EpisodeContainerDelegate, public VideoPlayerDelegate {
public:
    static PlayerController* allocAndAutorelease();
    // The screen made and initialised, for the root controller's factory.
    static Pyx2View* create();

    const char* className() const override { return "PlayerController"; }
    virtual PlayerController* initWithParent(View* parent) override;
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;
    void onActivated() override;
    void onDeactivated() override;
    void onChildDeactivated(int id) override;
    ResourceBundle requiredResources() override;
    int id() override;

    void onBackPressed();
    // The switch: 0 the featured list, 1 the collections.
    void onSwitchMoved(int state);

    void onEpisodeSelected(EpisodeContainer* container, long long videoId) override;
    void onCollectionSelected(EpisodeContainer* container, long long playlistId) override;

    void onViewOpened() override;
    void onViewClosed() override;
    void onPlaylistReceived(Playlist const& playlist) override;
    void onVideoStarted(long long videoId) override;
    void onVideoEnded(long long videoId, float progress) override;
    void onAdShown() override;
    void onCloseButtonClicked() override;

    // The size of the video view's close button.
    static Vector closeButtonSize();

    long long lastStartedVideoId = 0;
    bool playerOpen = false;
    int startsWhileOpen = 0;
    bool videoWatched = false;
    bool leaving = false;
    EpisodeContainer* featured = nullptr;    // a child
    EpisodeContainer* collections = nullptr; // a child
    AnimatedButtonEx* backButton = nullptr;  // a child
    SwitchButton* listSwitch = nullptr;      // a child
    // The playlists whose tiles the lists hold.
    std::set<long long> shownPlaylists;

    // The view id of the collection screen among this screen's children.
    static constexpr int PLAYLIST_VIEW = 0;

private:
    void postShown();
    void playAlone(long long videoId);
};
