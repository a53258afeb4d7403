/*
 * Draws one red triangle through a Path and reads pixels back from the GL context. With the
 * position added the corners are (100, 200), (300, 200) and (100, 400), so (140, 240) lies inside.
 */
#include "game/world/geometry/Path.h"
#include "tests/support/GLTestContext.h"

class PathElementTest : public brixtest::GLTest {};

TEST_F(PathElementTest, DrawsItsTrianglesInTheirColoursAtItsPosition) {
    Path* path = Path::create();
    path->setPos(Vector(100, 200));
    path->vertices = {Vector(0, 0), Vector(200, 0), Vector(0, 200)};
    path->colors = {RGBAColor(1, 0, 0, 1), RGBAColor(1, 0, 0, 1), RGBAColor(1, 0, 0, 1)};
    beginFrame();
    path->draw();
    EXPECT_PIXEL_NEAR(designPixel(140, 240), 255, 0, 0, 255, 2);
    // Outside the triangle, and where it would be without the element's position.
    EXPECT_PIXEL_NEAR(designPixel(280, 380), 0, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(40, 40), 0, 0, 0, 255, 2);
}
