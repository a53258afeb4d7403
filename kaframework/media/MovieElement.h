#pragma once
// MovieElement: draws a movie player's current picture over the whole physical screen on a black backdrop, either
// filling the screen (cropping) or fitting inside it (bars). The movie screens present it over the game. The
// player is not owned; its owner clears it before freeing it.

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

    // The picture's corners (design units) for a movie of that size on the physical screen.
    static void movieCorners(float movieWidth, float movieHeight, Scaling scaling, Vector& topLeft,
                             Vector& bottomRight);

    media::MoviePlayer* player = nullptr;
    Scaling scaling = Scaling::Fill;
    // Opacity of the black backdrop and of the picture, 0..1.
    float backdropAlpha = 1;
    float movieAlpha = 1;
};
