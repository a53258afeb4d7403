/*
 * Shows loading progress as an animated page and closes it with a short end sequence. setPercent()
 * only stores a goal; update() moves the shown percentage towards it and, at 100,
 * completeProgress() starts the sound and the effect. The effect's finish callback or the time
 * limit then leads to endAnimation(), which whoever polls isAnimationEnded() sees. The path runs
 * one way, guarded by completionStarted and animationEnded, until reset() takes everything back to
 * zero.
 */
#include "game/screens/root/LoadingView.h"

#include "game/resources/ElementNames.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/screen/ScreenLayout.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/SmallWidgets.h"

#include <algorithm>
#include <cstring>

namespace {

// The loader tree's scenes: 0 the loader, 1 and 2 the two layers behind it, 3 the progress bar.
constexpr int kLoaderScene = 0;
constexpr int kBackLayerScene = 1;
constexpr int kFrontLayerScene = 2;
constexpr int kBarScene = 3;

void centre(BaseElement* e) {
    e->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
}

// An effect's file is read on its first use, and a missing one ends the process: ask the bundle first.
bool effectInBundle(FxFactory::Fxname name) {
    const auto path = FxFactory::shared()->paths.find(name);
    if (path == FxFactory::shared()->paths.end() ||
        !KaNative::FileManager::fileExists(KaNative::Paths::bundlePath(path->second))) {
        KaLog::error("LoadingView: the effect %d is not in the bundle; the loading screen goes on without it",
                     static_cast<int>(name));
        return false;
    }
    return true;
}

// A deep copy of the loader tree playing one of its timelines, centred; null without the tree.
BaseElement* loaderLayer(int timeline) {
    BaseElement* tree = elementTreeOfResource(LoadingView::kLoaderTree);
    if (!tree) {
        return nullptr;
    }
    // Both background layers come from the same tree, and each needs its own copy to run a
    // different timeline at the same time.
    BaseElement* copy = tree->clone(true, true, true);
    centre(copy);
    copy->playTimeline(timeline);
    return copy;
}

} // namespace

AbstractLoadingView* AbstractLoadingView::create() {
    AbstractLoadingView* view = autorelease(kaAlloc<AbstractLoadingView>());
    view->init();
    return view;
}

LoadingView* LoadingView::create() {
    LoadingView* view = autorelease(kaAlloc<LoadingView>());
    view->init();
    view->build();
    return view;
}

// The pointers are borrowed from the child list, so they are cleared here and not released.
void LoadingView::dealloc() {
    progressBar = nullptr;
    loaderAnimation = nullptr;
    flashRectangle = nullptr;
    AbstractLoadingView::dealloc();
}

// Children are added from back to front: background, back layer, layout picture, front layer,
// caption, idle effect, frame, loader, bar, and the flash on top. Moving an addChild call changes
// what covers what.
void LoadingView::build() {
    setSize(ScreenSizeMgr::SCREEN);
    setPivotQuadId(quadId(kLayout, 0));
    if (Image* background = Image::createWithQuad(quadId(kBackground, 0))) {
        // The sky reaches the window's edges; the loader stays in the design area.
        background->setScale(ScreenLayout::coverWindow(Vector(background->width, background->height)));
        centre(background);
        addChild(background);
    }
    addChild(loaderLayer(kBackLayerScene));
    addPivotChild(Image::createWithQuad(quadId(kLayout, 5)));
    addChild(loaderLayer(kFrontLayerScene));
    TextBuilder caption(nullptr);
    caption.stringId = stringIdOf(kCaptionString);
    caption.fitQuad = quadId(kLayout, 1);
    caption.colour = RGBAColor(139 / 255.0f, 253 / 255.0f, 228 / 255.0f, 1);
    addPivotChild(caption.build());
    if (effectInBundle(FxFactory::loading_idle)) {
        auto* idle = FxFactory::shared()->createCenteredFx(FxFactory::loading_idle, this, nullptr, true);
        centre(idle);
        addChild(idle);
    }
    if (Image* frame = Image::createWithQuad(quadId(kBackground, 1))) {
        ScreenSizeMgr::follow(frame, [frame] { frame->scaleToFitSize(FULLSCREEN + Vector(10, 10), false, false); });
        centre(frame);
        addChild(frame);
    }
    loaderAnimation = FlashAnimation::createWithScenes(kLoaderTree, kLoaderScene);
    if (loaderAnimation) {
        centre(loaderAnimation);
        addChild(loaderAnimation);
    }
    ProgressBarFromFL* bar = ProgressBarFromFL::create(kLoaderTree, kBarScene, ElementNames::loading::N_wand_fill,
                                                       ElementNames::loading::N_wand_mask);
    // Whichever bar is made, progressBar points to it, and showProgress() later tells the two
    // kinds apart by class name.
    if (bar) {
        centre(bar);
        progressBar = bar;
    } else {
        // Without the loader's bar, a plain one along the bottom of the design screen.
        RectangleElement* plain = RectangleElement::create();
        plain->setAnchors(LEFT | BOTTOM, LEFT | BOTTOM);
        plain->setSize({ScreenSizeMgr::SCREEN.x, 12});
        plain->setPos({0, -40});
        plain->rectangleColor = RGBAColor(139 / 255.0f, 253 / 255.0f, 228 / 255.0f, 1);
        progressBar = plain;
    }
    addChild(progressBar);
    // Added last so that it covers the whole page once endAnimation() makes it visible.
    flashRectangle = RectangleElement::create();
    flashRectangle->setSize(ScreenSizeMgr::SCREEN);
    centre(flashRectangle);
    flashRectangle->visible = false;
    addChild(flashRectangle);
    // Runs after the children exist, because it starts the loader's timeline and sets the bar to
    // empty.
    reset();
}

// Takes a fraction from 0 to 1, not a percentage. At 45 percent the loader's own bar gets progress
// 0.45, while the plain rectangle is drawn at 0.45 of its width.
void LoadingView::showProgress(float fraction) {
    if (!progressBar) {
        return;
    }
    if (std::strcmp(progressBar->className(), "ProgressBarFromFL") == 0) {
        static_cast<ProgressBarFromFL*>(progressBar)->progress = fraction;
    } else {
        progressBar->scaleX = fraction;
    }
}

// Makes the view ready for another run. The goal goes back to 0 too, so a percentage set before
// this call is lost and has to be set again.
void LoadingView::reset() {
    if (loaderAnimation) {
        loaderAnimation->stopAllTimelines();
        loaderAnimation->playTimeline(kLoaderScene);
    }
    showProgress(0);
    if (progressBar) {
        progressBar->visible = true;
    }
    if (flashRectangle) {
        flashRectangle->visible = false;
    }
    shownPercent = 0;
    targetPercent = 0;
    completionStarted = false;
    animationEnded = false;
    endEffectTime_ = -1;
}

void LoadingView::update(float dt) {
    // The base update and the end of the animation can set off callbacks that let go of this view;
    // it has to last until the members below have been used.
    KaKeepAlive alive(this);
    AbstractLoadingView::update(dt);
    // From here on the percentage is left alone and only the effect's clock runs. The effect may
    // have finished inside the base update just above, hence the check of animationEnded.
    if (completionStarted) {
        if (!animationEnded && endEffectTime_ >= 0) {
            endEffectTime_ += dt;
            if (endEffectTime_ >= kEndEffectLimit) {
                KaLog::error("LoadingView: the end effect ran for %.1f s; the loading screen goes on", endEffectTime_);
                endAnimation();
            }
        }
        return;
    }
    if (shownPercent < 100 && shownPercent < targetPercent) {
        // The step is the remaining distance times dt, but at least kMinimumStep. At 60 frames a
        // second even a distance of 100 gives only 1.67, so the minimum of 1.8 rules and a full
        // run takes 56 frames; a slow frame of 0.1 s would move 10. The value may pass its goal,
        // such as 49 to 50.8 for a goal of 50, and then waits there. It does not fall when the
        // goal drops.
        shownPercent += std::max((targetPercent - shownPercent) * dt, kMinimumStep);
        // The last step can land above 100, such as 99 to 100.8, so the bar's value is capped.
        showProgress(std::min(shownPercent, 100.0f) / 100);
    }
    if (shownPercent >= 100) {
        completeProgress();
    }
}

void LoadingView::completeProgress() {
    // Set before anything else, so update() cannot enter here a second time, whichever way the
    // animation ends.
    completionStarted = true;
    playSound(kEndSound);
    BaseElement* flash = loaderAnimation ? loaderAnimation->getChildWithName(ElementNames::loading::N_flash) : nullptr;
    if (!flash || !effectInBundle(FxFactory::loading_end)) {
        endAnimation();
        return;
    }
    KaF::ParticleSystem::KaParticleSystem* effect =
        FxFactory::shared()->createCenteredFx(FxFactory::loading_end, flash, nullptr, true);
    // An effect with nothing to emit is not waited for: the animation ends at once and the effect
    // is not added to the page.
    if (effect->activeEmitters == 0) {
        endAnimation();
        return;
    }
    // The effect holds this callback, so a strong reference to the effect would keep it alive in a
    // circle. The view may also be gone when the effect finishes, and then only the effect is
    // marked for removal.
    utility::weak<LoadingView> self(this);
    utility::weak<BaseElement> weakEffect(effect);
    effect->onFinished = [self, weakEffect] {
        if (LoadingView* view = self.get()) {
            view->endAnimation();
        }
        if (BaseElement* done = weakEffect.get()) {
            done->markedForRemoval = true;
        }
    };
    flash->addChild(effect);
    // Zero starts the clock that update() advances, and -1 means it is off. At 60 frames a second
    // the limit of 3 s is reached after about 180 frames.
    endEffectTime_ = 0;
}

void LoadingView::endAnimation() {
    // The time limit and the finish callback can both arrive here for one effect; the later call
    // changes nothing.
    if (animationEnded) {
        return;
    }
    if (flashRectangle) {
        flashRectangle->visible = true;
    }
    if (progressBar) {
        progressBar->visible = false;
    }
    animationEnded = true;
    endEffectTime_ = -1;
}
