/*
 * Builds the view of one playlist in a single init call: background, title, episode list and back
 * button. It handles no presses itself: the list reports to the delegate passed in, and the back
 * button gets its action from whoever creates the view.
 */
#include "game/screens/cartoons/PlaylistView.h"

#include "game/screens/cartoons/CartoonQuads.h"
#include "game/screens/cartoons/EpisodeContainer.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"

namespace {

constexpr int kPlaylistBackFace = quadId(91, 16);
const RGBAColor kPlaylistTitleColour(254 / 255.0f, 218 / 255.0f, 148 / 255.0f, 1);

} // namespace

PlaylistView* PlaylistView::allocAndAutorelease() {
    return autorelease(kaAlloc<PlaylistView>());
}

PlaylistView* PlaylistView::init(EpisodeContainerDelegate* delegate, const Playlist& list) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    // A copy, because the caller's reference points into the catalogue; the title and the list
    // below are built from it.
    playlist = list;
    if (BaseElement* background = Factory::createMenuBackground(true)) {
        addChild(background);
    }
    setPivotQuadId(CartoonQuads::SCREEN_PIVOT);
    const std::string title = getTitle(playlist.title, "title_");
    TextBuilder builder(KaString::createWithUtf8(title.c_str(), static_cast<int>(title.size())));
    builder.fitQuad = CartoonQuads::PLAYLIST_TITLE;
    builder.colour = kPlaylistTitleColour;
    if (KaF::TextElement* text = builder.build()) {
        addPivotChild(text);
        ScreenSizeMgr::attach(text, ScreenSizeMgr::TOP);
    }
    episodes = EpisodeContainer::allocAndAutorelease()->init(
        Vector(EpisodeContainer::kListWidth, EpisodeContainer::calcHeight()), delegate);
    if (episodes) {
        // The same formula as for the lists of PlayerController, so the episodes start at the same
        // height on both screens.
        episodes->y =
            getRelativeQuadOffsetEx(CartoonQuads::SCREEN_PIVOT, TOP | HCENTER, CartoonQuads::LIST_TOP, TOP | HCENTER)
                .y -
            SCREEN_OFFSET.y;
        episodes->addEpisodes(playlist);
        addChild(episodes);
    }
    // Stays null if the factory makes none, so the creator tests it before adding a handler.
    backButton = Factory::backButtonForBidDelegate(-1, nullptr, kPlaylistBackFace);
    if (backButton) {
        addChild(backButton);
    }
    return this;
}
