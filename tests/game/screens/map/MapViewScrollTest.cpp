// The map's scrolling between the side panel (offset 0) and the book (offset h, the panel's width, and beyond):
// where a release and a view left at rest snap to, and the eased glide's numbers.

#include "game/screens/map/MapView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>

namespace {

using Snap = MapView::Snap;

constexpr float h = 800;

struct ReleaseCase {
    const char* what;
    float s; // offset at the release
    float d; // finger travel, positive to the right
    float v; // release speed
    std::optional<Snap> release;
    std::optional<Snap> resting; // what settles the view when the release starts nothing
};

void PrintTo(const ReleaseCase& c, std::ostream* out) {
    *out << c.what;
}

class MapViewSnapping : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(MapViewSnapping, ReleaseThenRest) {
    const ReleaseCase& c = GetParam();
    EXPECT_EQ(c.release, MapView::releaseSnap(c.s, h, c.d, c.v)) << c.what;
    EXPECT_EQ(c.resting, MapView::restingSnap(c.s, h)) << c.what;
}

const Snap toBook{h, MapView::kSnapSpeed};
const Snap toPanel{0, MapView::kSnapSpeed};
const Snap settleOnBook{h, MapView::kRestSpeed};
const Snap settleOnPanel{0, MapView::kRestSpeed};

INSTANTIATE_TEST_SUITE_P(
    Cases, MapViewSnapping,
    ::testing::Values(
        ReleaseCase{"a slow pull into the book from half way snaps to the book", 0.5f * h, -60, 0, toBook,
                    std::nullopt},
        ReleaseCase{"a slow pull into the book that has not passed 15% of the panel leaves the view to settle back",
                    0.1f * h, -60, 0, std::nullopt, settleOnPanel},
        ReleaseCase{"a slow pull into the book at exactly 15% snaps", 0.15f * h, -10, 0, toBook, settleOnPanel},
        ReleaseCase{"a slow pull to the panel from three quarters snaps to the panel", 0.75f * h, 40, 0, toPanel,
                    settleOnBook},
        ReleaseCase{"a slow pull to the panel beyond three quarters settles back on the book", 0.8f * h, 40, 0,
                    std::nullopt, settleOnBook},
        ReleaseCase{"a fast fling to the panel begun at the book's edge snaps to the panel", h - 300, 300, 1200,
                    toPanel, settleOnBook},
        ReleaseCase{"a fast fling to the panel begun 100 into the book still does", h - 200, 300, 1000, toPanel,
                    settleOnBook},
        ReleaseCase{"a fast fling to the panel begun deeper in the book does not snap", h + 200, 100, 1500,
                    std::nullopt, std::nullopt},
        ReleaseCase{"a fast fling into the book from the panel snaps to the book", 0.3f * h, -200, -1500, toBook,
                    settleOnPanel},
        ReleaseCase{"a fast fling into the book from deep in the book does not snap", h + 50, -100, -1500, std::nullopt,
                    std::nullopt},
        ReleaseCase{"a release without travel only settles", 0.6f * h, 0, 0, std::nullopt, settleOnBook},
        ReleaseCase{"at rest on the panel nothing moves", 0, 0, 0, std::nullopt, std::nullopt},
        ReleaseCase{"within a hair of the panel nothing moves", 0.000005f, 0, 0, std::nullopt, std::nullopt},
        ReleaseCase{"exactly half way neither resting rule applies", 0.5f * h, 0, 0, std::nullopt, std::nullopt},
        ReleaseCase{"on the book's edge nothing moves", h, 0, 0, std::nullopt, std::nullopt}));

TEST(MapViewScrollTween, GlidesEasedInAndOutForTheSquareRootOfItsDistanceOverItsSpeed) {
    MapView::ScrollTween tween(0, 400, 1600);
    EXPECT_FLOAT_EQ(0.5f, tween.duration);
    int finished = 0;
    tween.onFinished = [&finished] { ++finished; };
    // Quarter, half, three quarters and the end of the glide.
    EXPECT_FLOAT_EQ(50, tween.advance(0.125f));
    EXPECT_FLOAT_EQ(200, tween.advance(0.125f));
    EXPECT_FLOAT_EQ(350, tween.advance(0.125f));
    EXPECT_EQ(0, finished);
    EXPECT_FLOAT_EQ(400, tween.advance(0.125f));
    EXPECT_EQ(1, finished);
    // Past its end it stays at its target and does not finish again.
    EXPECT_FLOAT_EQ(400, tween.advance(1));
    EXPECT_EQ(1, finished);

    MapView::ScrollTween back(819, 0, MapView::kRestSpeed);
    EXPECT_FLOAT_EQ(std::sqrt(819.0f / 250), back.duration);
    EXPECT_FLOAT_EQ(819 - 819 * 0.125f, back.advance(back.duration / 4));

    // A glide to where the view already is ends at once.
    MapView::ScrollTween none(300, 300, 1600);
    EXPECT_FLOAT_EQ(300, none.advance(0));
    EXPECT_FLOAT_EQ(1, none.progress);
}

} // namespace
