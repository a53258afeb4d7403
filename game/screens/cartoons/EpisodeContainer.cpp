/*
 * Builds a scrolling column of tiles and decides when each tile appears and when its picture is
 * held. Tiles enter through addElement, directly or from addEpisodes, and stay invisible until
 * animate shows them, started by the countdown in update or by setEnabled when the list comes back
 * from hidden. The same update loads and drops pictures by each tile's distance from the scroll
 * window. A press on a tile comes back here and goes on to the delegate with the tile's id. The
 * offline flag set in init turns new tiles away.
 */
#include "game/screens/cartoons/EpisodeContainer.h"

#include "game/cartoons/VideoPlayer.h"
#include "game/screens/cartoons/CartoonQuads.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/Image.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/ScrollableContainer.h"

namespace {

// The box leaves this much room above the first tile and grows by it per tile.
constexpr float kTileRoom = 40;

// The cast relies on the box holding nothing but VideoElement tiles, which is what addElement puts
// there; any other child would be misread. A null box or an empty slot is skipped.
template <class F>
void forEachTile(VBox* box, F visit) {
    for (int i = 0; box && i <= box->children->lastIndex; ++i) {
        if (BaseElement* child = box->children->items[i]) {
            visit(static_cast<VideoElement*>(child));
        }
    }
}

} // namespace

EpisodeContainer* EpisodeContainer::allocAndAutorelease() {
    return autorelease(kaAlloc<EpisodeContainer>());
}

float EpisodeContainer::calcHeight() {
    using namespace CartoonQuads;
    const float top = getRelativeQuadOffsetEx(SCREEN_PIVOT, TOP | HCENTER, LIST_TOP, TOP | HCENTER).y;
    const float bottom = getRelativeQuadOffsetEx(EDGE, BOTTOM | HCENTER, SCREEN_PIVOT, BOTTOM | HCENTER).y;
    return FULLSCREEN.y - top - bottom;
}

EpisodeContainer* EpisodeContainer::init(Vector size, EpisodeContainerDelegate* d) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setSize(size);
    if (Image* shadeBottom = Image::createWithQuad(CartoonQuads::SHADING)) {
        shadeBottom->setAnchors(BOTTOM | HCENTER, BOTTOM | HCENTER);
        shadeBottom->y = -SCREEN_OFFSET.y;
        addChild(shadeBottom);
        ScreenSizeMgr::attach(shadeBottom, ScreenSizeMgr::BOTTOM);
    }
    if (Image* shadeTop = Image::createWithQuad(CartoonQuads::SHADING)) {
        // The same picture serves both ends; a vertical scale of -1 mirrors it for the top.
        shadeTop->setScale(Vector(1, -1));
        shadeTop->setAnchors(TOP | HCENTER, TOP | HCENTER);
        shadeTop->y = SCREEN_OFFSET.y;
        addChild(shadeTop);
        ScreenSizeMgr::attach(shadeTop, ScreenSizeMgr::TOP);
    }
    box = VBox::allocAndAutorelease()->initWithOffsetAlignWidth(-5, HCENTER, size.x);
    box->nextPosition = kTileRoom;
    scroll = autorelease(kaAlloc<ScrollableContainer>()->initWithWidthHeightContainer(size.x, size.y, box));
    scroll->setAnchors(CartoonQuads::CENTRE, CartoonQuads::CENTRE);
    scroll->bounceVertically = true;
    scroll->edgeResistance = 3.2f;
    scroll->dragStartThresholdX = 0.07f * Device::getDensity();
    scroll->dragStartThresholdY = 0;
    scroll->touchDelay = 0.075f;
    scroll->resetOnShow = false;
    addChild(scroll);
    // Keeps the difference rather than the height, so the window can follow later size changes: a
    // list 700 high on a 800 high screen gives -100, and when the screen becomes 900 high the
    // scroll window becomes 800.
    heightMargin = size.y - FULLSCREEN.y;
    // The scroll window keeps its margin to the window's height.
    ScreenSizeMgr::follow(this, [this] { scroll->setSize(Vector(scroll->width, FULLSCREEN.y + heightMargin)); });
    if (Image* edgeTop = Image::createWithQuad(CartoonQuads::EDGE)) {
        edgeTop->setScale(Vector(1, -1));
        edgeTop->setAnchors(TOP | HCENTER, TOP | HCENTER);
        edgeTop->y = SCREEN_OFFSET.y - 2;
        addChild(edgeTop);
        ScreenSizeMgr::attach(edgeTop, ScreenSizeMgr::TOP);
    }
    if (Image* edgeBottom = Image::createWithQuad(CartoonQuads::EDGE)) {
        edgeBottom->setAnchors(BOTTOM | HCENTER, BOTTOM | HCENTER);
        edgeBottom->y = 2 - SCREEN_OFFSET.y;
        addChild(edgeBottom);
        ScreenSizeMgr::attach(edgeBottom, ScreenSizeMgr::BOTTOM);
    }
    delegate = d;
    playlistId = -1;
    setAnchors(TOP | HCENTER, TOP | HCENTER);
    // Reachability is checked only here, at creation. The box and scroll exist even when offline,
    // so the other methods need no special case for a missing list.
    if (!VideoPlayer::isCatalogueReachable()) {
        if (Image* picture = Image::createWithQuad(CartoonQuads::OFFLINE)) {
            picture->setAnchors(CartoonQuads::CENTRE, CartoonQuads::CENTRE);
            addChild(picture);
        }
        offline = true;
    }
    return this;
}

void EpisodeContainer::dealloc() {
    // The follow callback set in init captures this object by raw pointer, so it has to be
    // detached before the object goes away.
    ScreenSizeMgr::detach(this);
    BaseElement::dealloc();
}

// The count is lastIndex + 1, so with 200 tiles the next one is refused. refusedTiles counts
// refused requests, and only the first of them logs. A missing box answers true here; addElement
// checks for it separately.
bool EpisodeContainer::hasRoom() {
    if (!box || box->children->lastIndex + 1 < kMaxTiles) {
        return true;
    }
    if (refusedTiles++ == 0) {
        KaLog::warning("Cartoon list: more than %d tiles; the rest are left out", kMaxTiles);
    }
    return false;
}

void EpisodeContainer::addElement(VideoElement* tile) {
    if (offline || !tile || !box || !hasRoom()) {
        return;
    }
    // A tile that comes after the list's pop-in, while the list shows, pops in by itself (a step after the others
    // of its frame); any other waits invisible for the list's pop-in.
    const bool late = pendingAppearance == 0 && visible && updateable;
    // Taken before the tile is added, so lastIndex + 1 is the tile's own index: the first waits 0
    // s, the third 0.2 s. Late tiles count from 0 again in each frame, otherwise the 50th tile of
    // a list already showing would wait about 5 s.
    const int step = late ? lateTiles++ : box->children->lastIndex + 1;
    tile->addAppearanceTimeline(kAppearanceStep * static_cast<float>(step));
    tile->visible = late;
    tile->setAnchors(CartoonQuads::CENTRE);
    box->addChild(tile);
    calculateTopLeft(tile, true);
    box->setSize(Vector(box->width, box->height + kTileRoom));
    if (late) {
        tile->playTimeline(tile->appearanceTimeline);
    }
}

// The id is noted even if no tile can be added. Room is checked before each tile is built, so a
// full list stops the loop without creating tiles that would be thrown away.
void EpisodeContainer::addEpisodes(const Playlist& playlist) {
    playlistId = playlist.id;
    for (const Video& video : playlist.videos) {
        if (offline || !hasRoom()) {
            return;
        }
        if (VideoEpisodeElement* tile = VideoEpisodeElement::allocAndAutorelease()->init(video, this)) {
            addElement(tile);
        }
    }
}

void EpisodeContainer::setEnabled(bool on) {
    // Read before the base call, which may change these flags. Only the change from hidden to
    // shown replays the pop-in and scrolls to the top; enabling a list that already shows leaves
    // the player's place alone.
    const bool wasShown = visible && updateable;
    BaseElement::setEnabled(on);
    if (on && !wasShown) {
        animate();
        if (scroll) {
            scroll->setScroll(Vector(0, 0));
        }
    }
}

void EpisodeContainer::animate() {
    forEachTile(box, [](VideoElement* tile) {
        tile->visible = true;
        if (tile->appearanceTimeline >= 0) {
            tile->playTimeline(tile->appearanceTimeline);
        }
    });
    // Zero marks the pop-in as done: addElement then treats new tiles as late, and update stops
    // counting down.
    pendingAppearance = 0;
}

void EpisodeContainer::updateBadges() {
    forEachTile(box, [](VideoElement* tile) { tile->updateBadge(); });
}

void EpisodeContainer::update(float dt) {
    // The base update runs the children, whose callbacks could release this list while the code
    // below still reads its members.
    KaKeepAlive alive(this);
    // Reset before the base update, so tiles added during it and those added afterwards, up to the
    // next update, share one sequence of delays.
    lateTiles = 0;
    BaseElement::update(dt);
    if (scroll && box) {
        const float top = scroll->drawY;
        const float left = scroll->drawX;
        const float right = left + scroll->width;
        const float h = scroll->height;
        forEachTile(box, [&](VideoElement* tile) {
            const float y = tile->drawY;
            const float x = tile->drawX;
            const float th = tile->height;
            const bool outside = x > right || x + tile->width < left;
            // Near reaches one tile height beyond the window and far begins after two. With a
            // window from 0 to 600 and tiles 100 high, a tile loads for y from -200 to 700 and
            // drops above 800 or below -300. In the band between, it keeps whatever it has, so
            // small scrolls do not load and drop it repeatedly. Sideways there is no such margin.
            const bool near = !outside && y <= top + h + th && y + th >= top - th;
            const bool far = outside || y > top + h + 2 * th || y + th < top - 2 * th;
            if (far && tile->pictureLoaded) {
                tile->dropPicture();
            } else if (near && !tile->pictureLoaded && !tile->loader) {
                if (tile->pictureFileExists()) {
                    tile->loadImage();
                } else {
                    // Fires only on the frame that crosses the delay: 0.55 s plus a 0.1 s frame
                    // asks once, and later frames do not ask again while visibleTime stays above
                    // the limit. The time adds up over separate stays near the window, as this
                    // method never sets it back.
                    const bool wasWaiting = tile->visibleTime <= kPictureDelay;
                    tile->visibleTime += dt;
                    if (wasWaiting && tile->visibleTime > kPictureDelay) {
                        tile->loadImage();
                    }
                }
            }
        });
    }
    if (pendingAppearance != 0) {
        pendingAppearance -= dt;
        if (pendingAppearance < 0) {
            animate();
        }
    }
}

// The list passes itself along with the id, so one delegate can serve several lists and tell them
// apart. Without a delegate the press is dropped.
void EpisodeContainer::onEpisodePressed(VideoEpisodeElement* tile) {
    if (delegate && tile) {
        delegate->onEpisodeSelected(this, tile->video.id);
    }
}

void EpisodeContainer::onCollectionPressed(VideoCollectionElement* tile) {
    if (delegate && tile) {
        delegate->onCollectionSelected(this, tile->playlist.id);
    }
}
