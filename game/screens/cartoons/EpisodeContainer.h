#pragma once
// EpisodeContainer: one scrolling list of cartoon tiles (episodes or collections) over a vertical box, with its
// edge shading, the offline picture when the catalogue cannot be reached, tiles popping in one after another, and
// pictures fetched only for tiles near the visible area (and dropped again far from it).

#include "game/screens/cartoons/VideoElement.h"

class EpisodeContainer;
class ScrollableContainer;
class VBox;

// The cartoon screen's side of its lists.
class EpisodeContainerDelegate {
public:
    virtual void onEpisodeSelected(EpisodeContainer* container, long long videoId) = 0;
    virtual void onCollectionSelected(EpisodeContainer* container, long long playlistId) = 0;

protected:
    ~EpisodeContainerDelegate() = default;
};

class EpisodeContainer : public BaseElement, public VideoEpisodeElementDelegate, public VideoCollectionElementDelegate {
public:
    // The list waits this long before its tiles pop in, then 0.1 s more per tile.
    static constexpr float kFirstAppearance = 0.5f;
    static constexpr float kAppearanceStep = 0.1f;
    // A near tile without a stored picture asks for it after this long near the view.
    static constexpr float kPictureDelay = 0.6f;
    static constexpr float kListWidth = 600;
    // The most tiles one list builds: a catalogue naming more shows these (its own order) and logs the rest once.
    static constexpr int kMaxTiles = 200;

    static EpisodeContainer* allocAndAutorelease();
    // The lists' height: the full-screen height less the places of the top and bottom edges.
    static float calcHeight();

    const char* className() const override { return "EpisodeContainer"; }
    virtual EpisodeContainer* init(Vector size, EpisodeContainerDelegate* delegate);
    using BaseElement::init;
    void dealloc() override;
    void update(float dt) override;
    void setEnabled(bool on) override;

    // Nothing while offline or full; otherwise the tile waits invisible for the list's pop-in, or pops in by itself
    // when the list has popped in already and shows.
    void addElement(VideoElement* tile);
    // Whether another tile is taken (logs once when the list is full).
    bool hasRoom();
    // The playlist's id is noted and one episode tile per video added.
    void addEpisodes(const Playlist& playlist);
    void onEpisodePressed(VideoEpisodeElement* tile) override;
    void onCollectionPressed(VideoCollectionElement* tile) override;
    // Every tile shown and popping in.
    void animate();
    // Every episode tile's "new" badge brought up to date.
    void updateBadges();

    long long playlistId = -1;
    VBox* box = nullptr;
    ScrollableContainer* scroll = nullptr;
    EpisodeContainerDelegate* delegate = nullptr; // not owned
    bool offline = false;
    // Tiles refused over kMaxTiles.
    int refusedTiles = 0;
    float pendingAppearance = kFirstAppearance;
    // Tiles that came after the pop-in since the last update: their own pop-ins follow one another.
    int lateTiles = 0;
    // The scroll window's height less the full-screen height at creation.
    float heightMargin = 0;
};
