#pragma once
// PlaylistView: the screen a collection tile opens, the playlist's title over one list of its episodes and a
// back button whose press the cartoon screen sets. A child view of the cartoon screen.

#include "common/classes/Local/General/Pyx2View.h"
#include "game/cartoons/Playlist.h"

class AnimatedButtonEx;
class EpisodeContainer;
class EpisodeContainerDelegate;

class PlaylistView : public Pyx2View {
public:
    static PlaylistView* allocAndAutorelease();
    const char* className() const override { return "PlaylistView"; }
    virtual PlaylistView* init(EpisodeContainerDelegate* delegate, const Playlist& playlist);
    using Pyx2View::init;

    Playlist playlist;
    EpisodeContainer* episodes = nullptr;   // a child
    AnimatedButtonEx* backButton = nullptr; // a child
};
