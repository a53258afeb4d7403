// The movie on screen: the first picture of a sample clip drawn by the movie element fits the portrait screen
// between black bars and matches its reviewed picture; the skip fade darkens it; filling crops it to the screen.

#include "kaframework/media/MovieElement.h"
#include "kaframework/media/MoviePlayer.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MovieElementTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        options.threaded = false;
        options.sound = false;
    }
    media::MoviePlayer::Options options;
};

TEST_F(MovieElementTest, FirstPictureFitsBetweenBarsAndMatchesItsReview) {
    media::MoviePlayer player(options);
    ASSERT_TRUE(player.openFile(std::string(BRIX_CARTOON_CLIPS) + "/cartoon_meadow.mp4"));
    player.update(0);
    MovieElement* element = MovieElement::create();
    element->scaling = MovieElement::Scaling::Fit;
    element->player = &player;
    beginFrame();
    element->draw();
    EXPECT_TRUE(screenMatches("movie_meadow_first_picture", 8));
    EXPECT_PIXEL_NEAR(pixel(160, 20), 0, 0, 0, 255, 0);  // the bar above
    EXPECT_PIXEL_NEAR(pixel(160, 460), 0, 0, 0, 255, 0); // the bar below
    EXPECT_PIXEL_NEAR(pixel(10, 160), 115, 191, 242, 255, 12);

    // Half-way through the skip fade the picture is half as bright over the black backdrop.
    element->movieAlpha = 0.5f;
    beginFrame();
    element->draw();
    EXPECT_PIXEL_NEAR(pixel(10, 160), 57, 95, 121, 255, 12);

    // Filling the portrait screen crops the sides: the sky reaches the top edge.
    element->movieAlpha = 1;
    element->scaling = MovieElement::Scaling::Fill;
    beginFrame();
    element->draw();
    EXPECT_PIXEL_NEAR(pixel(160, 5), 115, 191, 242, 255, 12);
    element->player = nullptr;
}

// A movie made for the design's shape, filling, is never cut in a window of another shape: it covers the design
// area, which the window shows whole, and the margins are the backdrop's. Fitting takes as much of the window as it
// can.
TEST_F(MovieElementTest, AFillingMovieCoversTheDesignAreaInEveryWindow) {
    struct Case {
        int width, height;
        MovieElement::Scaling scaling;
        Vector topLeft, bottomRight;
    } cases[] = {
        {320, 480, MovieElement::Scaling::Fill, {0, 0}, {640, 960}},
        {1280, 720, MovieElement::Scaling::Fill, {0, 0}, {640, 960}},
        {360, 900, MovieElement::Scaling::Fill, {0, 0}, {640, 960}},
        {1280, 720, MovieElement::Scaling::Fit, {0, 0}, {640, 960}},
        {360, 900, MovieElement::Scaling::Fit, {0, 0}, {640, 960}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        setScreen(c.width, c.height);
        Vector topLeft, bottomRight;
        MovieElement::movieCorners(640, 960, c.scaling, topLeft, bottomRight);
        EXPECT_NEAR(topLeft.x, c.topLeft.x, 0.5f);
        EXPECT_NEAR(topLeft.y, c.topLeft.y, 0.5f);
        EXPECT_NEAR(bottomRight.x, c.bottomRight.x, 0.5f);
        EXPECT_NEAR(bottomRight.y, c.bottomRight.y, 0.5f);
    }
    // A movie of another shape than the design's crops only what lies outside the design area.
    setScreen(1280, 720);
    Vector topLeft, bottomRight;
    MovieElement::movieCorners(1536, 2048, MovieElement::Scaling::Fill, topLeft, bottomRight);
    EXPECT_NEAR(topLeft.y, 0, 0.5f);
    EXPECT_NEAR(bottomRight.y, 960, 0.5f);
    EXPECT_NEAR(topLeft.x + bottomRight.x, 640, 0.5f) << "centred on the design area";
}

} // namespace
