/*
 * Dims the screen by drawing solid black into an offscreen texture, cutting holes into it and
 * drawing the result tinted with the element's colour. Timelines animate only that colour, so its
 * alpha is the strength of the dimming. The touch handlers first ask swallows(), and a touch down
 * that gets past it calls hide(), whose fade marks the element for removal at its end.
 */
#include "game/elements/hint/Darkness.h"

#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/FramebufferTexture2D.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <box2d/b2_body.h>

#include <GLES2/gl2.h>

namespace {

// The first hero's centre of mass in design pixels; (-1, -1) without one.
Vector heroCentre(GameScene* scene) {
    SceneHero* hero = scene ? scene->objects.firstHero() : nullptr;
    return hero && hero->body ? toDesign(hero->body->GetWorldCenter()) : Vector(-1, -1);
}

} // namespace

Darkness* Darkness::initWith(GameScene* owner, float delay, HightlightType highlight) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    scene = owner;
    type = highlight;
    color = RGBAColor(0, 0, 0, 0);
    // Its colour tints the black alone: a finger inside keeps its own.
    passColorToChildren = false;
    // Each key's time counts from the key before it. With a delay of 2, the screen stays clear
    // until second 2 and reaches full darkness at second 3.
    Timeline* appear = Timeline::createWithMaxKeyFrames(3);
    appear->addKeyFrame(KeyFrame::makeColor(RGBAColor(0, 0, 0, 0), 0, 0));
    appear->addKeyFrame(KeyFrame::makeColor(RGBAColor(0, 0, 0, 0), 0, delay));
    appear->addKeyFrame(KeyFrame::makeColor(RGBAColor(0, 0, 0, kDarkAlpha), 0, kFadeSeconds));
    playTimeline(addTimeline(appear));
    return this;
}

void Darkness::dealloc() {
    releaseAndNull(target);
    BaseElement::dealloc();
}

// Without an onHintButton function nothing is swallowed, so a touch anywhere can then dismiss the
// darkness.
bool Darkness::swallows(float px, float py) const {
    return type == HINT_BUTTON && onHintButton && !onHintButton(px, py);
}

bool Darkness::processTouchDown(float px, float py, int finger) {
    if (swallows(px, py)) {
        return true;
    }
    hide();
    return BaseElement::processTouchDown(px, py, finger);
}

bool Darkness::processTouchMove(float px, float py, int finger) {
    return swallows(px, py) || BaseElement::processTouchMove(px, py, finger);
}

bool Darkness::processTouchUp(float px, float py, int finger) {
    return swallows(px, py) || BaseElement::processTouchUp(px, py, finger);
}

void Darkness::hide() {
    // A later touch during the fade must not start it again, or the removal would be put off.
    if (hiding) {
        return;
    }
    hiding = true;
    stopAllTimelines();
    Timeline* fade = Timeline::createWithMaxKeyFrames(2);
    // Starts from the colour reached so far, so a touch halfway through the darkening does not
    // make it jump: from alpha 0.35 it goes down to 0 over the full second.
    fade->addKeyFrame(KeyFrame::makeColor(color, 0, 0));
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(0, 0, 0, 0), 0, kFadeSeconds));
    utility::weak<BaseElement> self(this);
    fade->completion = [self](Timeline*) {
        if (BaseElement* darkness = self.get()) {
            darkness->markedForRemoval = true;
        }
    };
    playTimeline(addTimeline(fade));
}

void Darkness::draw() {
    // Created at the first draw. If that fails, target stays null, the dimming is skipped, the
    // children are still drawn, and the next draw tries again.
    if (!target) {
        FramebufferTexture2D* made = FramebufferTexture2D::allocAndAutorelease();
        if (made && made->initFullScreen() && made->complete) {
            retainInto(target, made);
        }
    }
    if (target && color.a > 0) {
        Texture2D* holes = textureOfResource(kHoleImage);
        target->renderToTexture([&] {
            const Vector corner(drawX - SCREEN_OFFSET.x, drawY - SCREEN_OFFSET.y);
            const Vector black[4] = {corner, Vector(corner.x + FULLSCREEN.x, corner.y),
                                     Vector(corner.x + FULLSCREEN.x, corner.y + FULLSCREEN.y),
                                     Vector(corner.x, corner.y + FULLSCREEN.y)};
            // Opaque here, because the holes are cut from full black and the partial alpha comes
            // in only when the finished texture is drawn with color.
            drawSolidPolygonWOBorder(black, 4, RGBAColor(0, 0, 0, 1), 0);
            if (!holes) {
                return;
            }
            // Reverse subtraction clears the black where a hole image is drawn.
            ImmediateDrawScope immediate;
            glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
            // Centres the quad on the given point: one 100 wide at x 300 starts at 250. A quad
            // index beyond the image's list draws nothing.
            auto hole = [&](int quad, Vector centre) {
                if (quad < static_cast<int>(holes->quadRects.size())) {
                    const auto& rect = holes->quadRects[static_cast<size_t>(quad)];
                    drawImageQuad(holes, quad, centre.x - rect.width / 2, centre.y - rect.height / 2);
                }
            };
            if (type == HINT_BUTTON) {
                const Vector c = hintButtonCentre ? hintButtonCentre() : Vector(-1, -1);
                hole(kRoundHole, Vector(c.x + kHintHoleShift, c.y));
            } else {
                hole(kRoundHole, heroCentre(scene));
                hole(kButtonHole, abilityButtonCentre ? abilityButtonCentre() : Vector(-1, -1));
            }
            // The blend equation is global GL state, so it has to go back to addition or later
            // drawing would subtract too.
            glBlendEquation(GL_FUNC_ADD);
        });
        KaGLBatch::applyAndPushColor(color);
        target->draw();
        KaGLBatch::popColor();
    }
    BaseElement::draw();
}
