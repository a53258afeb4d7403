#pragma once
// CheesyPath: the marching dotted line from the hero to the candy shown while the hero walks. The dots brighten
// away from the hero and drift towards it by one spacing every 2.5 s. The scene sets both ends every frame.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/BaseElement.h"

#include <vector>

class Image;

class CheesyPath : public BaseElement {
public:
    static CheesyPath* create();

    // The spacing is the width of quad 1 of the path-dot picture (resource 197); one dot per spacing along the
    // design screen's diagonal. Without the picture the path has no dots (logged).
    CheesyPath* init() override;
    const char* className() const override { return "CheesyPath"; }
    void update(float dt) override;
    // Places, fades and scales the dots, then draws them in one single-texture batch.
    void draw() override;
    // The dots as the next draw places them.
    void collectPictures(std::vector<Texture2D*>& into) override;

    float clock = 0;
    Vector start;
    Vector end;
    float spacing = 0;
    float fadeLength = 0;
    std::vector<utility::shared<Image>> dots;

private:
    void placeDots();
};
