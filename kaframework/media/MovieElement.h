#pragma once
// MovieElement: draws a movie player's current picture on a black backdrop over the whole physical screen, either
// filling the design area (cropping only what lies outside the design's shape) or fitting inside the screen (bars). The
// movie screens present it over the game. The player is not owned; its owner clears it before freeing it.

#include "kaframework/visual/BaseElement.h"

namespace media {
class MoviePlayer;
}

class MovieElement : public BaseElement {
public:
    enum class Scaling { Fill, Fit };

    // Autoreleased, sized to the physical screen in design units.
    static MovieElement* create();
    const char* className() const override { return "MovieElement"; }
    void draw() override;

    // The picture's corners (design units) for a movie of that size on the physical screen as it stands.
    static void movieCorners(float movieWidth, float movieHeight, Scaling scaling, Vector& topLeft,
                             Vector& bottomRight);

    media::MoviePlayer* player = nullptr;
    Scaling scaling = Scaling::Fill;
    // Opacity of the black backdrop and of the picture, 0..1.
    float backdropAlpha = 1;
    float movieAlpha = 1;
};
