#pragma once
// The player atlas's quads that the cartoon screens place and draw by, in one place.

#include "kaframework/visual/QuadHelpers.h"

namespace CartoonQuads {

constexpr int ATLAS = 150;
constexpr int SWITCH_CENTRE = quadId(ATLAS, 1);
constexpr int PLAYLIST_TITLE = quadId(ATLAS, 5);
constexpr int SHADING = quadId(ATLAS, 7);
constexpr int PICTURE = quadId(ATLAS, 10);
constexpr int PICTURE_BACKGROUND = quadId(ATLAS, 11);
constexpr int COLLECTION_FRAME = quadId(ATLAS, 13);
constexpr int EPISODE_FRAME = quadId(ATLAS, 14);
constexpr int TITLE = quadId(ATLAS, 15);
constexpr int COUNT_BADGE = quadId(ATLAS, 16);
constexpr int COUNT_TEXT = quadId(ATLAS, 17);
constexpr int NEW_BADGE = quadId(ATLAS, 18);
constexpr int EDGE = quadId(ATLAS, 25);
constexpr int LIST_TOP = quadId(ATLAS, 26);
constexpr int SCREEN_PIVOT = quadId(ATLAS, 27);
// The disconnection picture.
constexpr int OFFLINE = quadId(96, 0);
// The popup atlas's close button: its size is the video view's close-button size.
constexpr int CLOSE_BUTTON = quadId(95, 5);

// The anchors of a centred element.
constexpr int CENTRE = 18;

} // namespace CartoonQuads
