#include "game/promotion/PromoBanner.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/elements/rope/Rope.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/screen/ScreenLayout.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/Threads.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/TiledImage.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace {

constexpr int promoQuad(int n) {
    return quadId(PromoBanner::IMAGE_PROMO, n);
}
constexpr int QUAD_CORNER = promoQuad(1);
constexpr int QUAD_STRIP = promoQuad(3);
constexpr int QUAD_ARROW_PIVOT = promoQuad(4);
constexpr int QUAD_TOP_TILE = promoQuad(15);
constexpr int QUAD_TOP_CORNER = promoQuad(16);
constexpr int QUAD_HANGER = promoQuad(17);
constexpr int QUAD_HOOK = promoQuad(18);
constexpr int QUAD_HOOK_PLACE = promoQuad(19);
constexpr int QUAD_SHADOW = promoQuad(20);
constexpr int QUAD_ANCHOR_PLACE = promoQuad(21);
constexpr int QUAD_CLOSE_PIVOT = promoQuad(22);
constexpr int QUAD_CAPTION = promoQuad(23);
constexpr int TEXT_CAPTION = 38;
constexpr int TAP_SOUND_A = 290;
constexpr int TAP_SOUND_B = 291;

// Scenes of the buttons' element tree: the arrows' press and release, the close button's.
constexpr int ARROW_PRESS = 0;
constexpr int ARROW_RELEASE = 1;
constexpr int CLOSE_PRESS = 2;
constexpr int CLOSE_RELEASE = 3;

// The curtain's world: the slider's motor, the spring that follows a dragged hook, the frame step.
constexpr float MOTOR_FORCE = 30.0f;
constexpr float MOTOR_SPEED = 10.0f;
constexpr float SPRING_HERTZ = 2.0f;
constexpr float SPRING_DAMPING = 0.5f;
constexpr float DRAGGER_HERTZ = 2.0f;
constexpr float DRAGGER_DAMPING = 0.1f;
constexpr float WORLD_STEP = 0.0167f;
// Extra travel (design pixels) an open curtain may be pulled past its height.
constexpr float PULL_PAST_OPEN = 100.0f;
// The content's y below which a closed curtain counts as rolled up for its refresh.
constexpr float ROLLED_UP_Y = 20.0f;
constexpr float FADE_TIME = 1.0f;

// Analytics payload values.
constexpr int AD_TYPE_CURTAIN = 4;
constexpr int AD_LOCATION_RESULT = 2;
constexpr int AD_LOCATION_PAUSE = 3;

constexpr const char* NO_BUTTON_TEXT = "#hidden";

KaDictionary* bodyDesign(std::initializer_list<std::pair<const char*, const char*>> entries) {
    KaDictionary* d = KaDictionary::create();
    for (const auto& [key, value] : entries) {
        d->setObjectforKey(KaString::createWithUtf8(value), KaString::createWithUtf8(key));
    }
    return d;
}

KaDictionary* anchorDesign() {
    return bodyDesign({{"shapeType", "circle"},
                       {"body_type", "dynamic"},
                       {"linearVelocityX", "0"},
                       {"linearVelocityY", "0"},
                       {"angularVelocity", "0"},
                       {"linearDamping", "4"},
                       {"angularDamping", "0"},
                       {"fixedRotation", "false"},
                       {"bullet", "false"},
                       {"gravityScale", "0"},
                       {"friction", "0"},
                       {"restitution", "0.1"},
                       {"density", "12"},
                       {"isSensor", "true"},
                       {"filter.category", "0"},
                       {"filter.collideWith", "all"},
                       {"radius", "7"}});
}

KaDictionary* hookDesign() {
    return bodyDesign({{"shapeType", "polygon"},      {"id", "hook_menu"},
                       {"body_type", "dynamic"},      {"linearVelocityX", "0"},
                       {"linearVelocityY", "0"},      {"angularVelocity", "0"},
                       {"linearDamping", "1.2"},      {"angularDamping", "1.6"},
                       {"fixedRotation", "false"},    {"bullet", "false"},
                       {"gravityScale", "2"},         {"friction", "0"},
                       {"restitution", "0"},          {"density", "0.8"},
                       {"isSensor", "false"},         {"filter.category", "0"},
                       {"filter.collideWith", "all"}, {"polygon", "-20,40,20,40,"},
                       {"smoothFactor", "1"},         {"normalizeShape", "true"}});
}

void playTap() {
    playSound(std::rand() % 2 ? TAP_SOUND_A : TAP_SOUND_B);
}

int storedInt(const KaString* key) {
    return Preferences::instance ? Preferences::instance->getIntForKey(key) : 0;
}

AnimatedButtonEx* treeButton(int press, int release, int pivotQuad, std::function<void()> action) {
    FlashAnimation* look = FlashAnimation::createWithScenes(PromoBanner::TREE_BUTTONS, press, release);
    AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease();
    button->initWith(look, nullptr, press, release, -1);
    // The tree has no touch part: the button hangs it from its top-left corner unless told to centre it.
    if (look) {
        look->parentAnchor = HCENTER | VCENTER;
    }
    button->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    button->setPivotQuadId(pivotQuad);
    button->addPressHandler([action = std::move(action)](Button*) { action(); });
    return button;
}

// One worker's build: the promo banner (retained for the worker's life) and a copy of the page it shows.
struct WorkerTask {
    PromoBanner* banner = nullptr;
    PromoPage page;
    bool hasPage = false;
};

} // namespace

std::atomic<bool> PromoBanner::busyFlag{false};

// ---- HookButton

HookButton* HookButton::create(b2World* world, b2Vec2 position, int pictureQuad, ButtonDelegate* owner) {
    HookButton* hook = kaAlloc<HookButton>();
    hook->initWith(world, 0);
    b2Body* b = createBodyFor(world, hookDesign(), position, 0, nullptr);
    if (!b) {
        release(hook);
        return nullptr;
    }
    hook->attachB2Body(b);
    if (Image* picture = Image::createWithQuad(pictureQuad)) {
        hook->attachVisualElement(picture);
    }
    hook->owner = owner;
    return autorelease(hook);
}

void HookButton::dealloc() {
    dropDragger();
    SingleBodyObject::dealloc();
}

void HookButton::dropDragger() {
    if (dragger && world) {
        world->DestroyBody(dragger);
    }
    dragger = nullptr;
}

bool HookButton::processTouchDown(float px, float py, int) {
    if (!body || dragger) {
        return false;
    }
    const b2Vec2 p = body->GetPosition();
    const float dx = px - toDesign(p.x);
    const float dy = py - toDesign(p.y);
    if (dx * dx + dy * dy >= kGrabRadius * kGrabRadius) {
        return false;
    }
    KaDictionary* design = MasterGameDesign::designCopyFor("hook_dragger");
    dragger = design ? createBodyFor(world, design, b2Vec2(toWorld(px), toWorld(py)), 0, nullptr) : nullptr;
    if (!dragger) {
        return false;
    }
    b2DistanceJointDef def;
    def.bodyA = dragger;
    def.bodyB = body;
    def.length = 0;
    def.minLength = 0;
    def.maxLength = 0;
    def.collideConnected = false;
    b2LinearStiffness(def.stiffness, def.damping, DRAGGER_HERTZ, DRAGGER_DAMPING, dragger, body);
    world->CreateJoint(&def);
    return true;
}

bool HookButton::processTouchMove(float px, float py, int) {
    if (dragger) {
        dragger->SetTransform(b2Vec2(toWorld(px), toWorld(py)), 0);
    }
    return false;
}

bool HookButton::processTouchUp(float, float, int) {
    if (!dragger) {
        return false;
    }
    dropDragger();
    if (owner) {
        owner->onButtonPressed(buttonId);
    }
    return true;
}

// ---- PromoBanner

PromoBanner* PromoBanner::allocAndAutorelease() {
    return autorelease(kaAlloc<PromoBanner>());
}

PromoBanner* PromoBanner::initWithLocation(int bannerLocation, std::function<bool(BaseBanner*)> const& bannerFilter,
                                           float room) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    location = bannerLocation;
    // Known before the first page is asked for: its picture is decoded for the room it will be shown in.
    maxHeight = room;
    BannerSystemManager* manager = BannerSystemManager::existingInstance();
    system = manager ? static_cast<CurtainBannerSystem*>(
                           manager->getBannerSystemWithTypeLocation(BANNER_TYPE_CURTAIN, bannerLocation))
                     : nullptr;
    if (!system) {
        return nullptr;
    }
    filter = bannerFilter;
    system->setFilter(filter);
    if (!system->hasBannersToShow()) {
        system->setFilter({});
        system = nullptr;
        return nullptr;
    }
    withHook = (location == BANNER_LOCATION_BETWEEN_LEVELS);
    system->delegate = this;
    // The back key rolls a pulled-down curtain up before anything under it hears the key (the screen's own back).
    setButtonHandler(KA_BUTTON_BACK, [this] {
        if (!withHook || closed || !inView()) {
            return false;
        }
        closeMainPromo();
        return true;
    });
    setAnchors(HCENTER | TOP, HCENTER | TOP);
    content = BaseElement::create();
    holder = BaseElement::create();
    // As wide as the design: a banner is content, kept whole in any window.
    content->setSize(Vector(ScreenLayout::content().x, 0));
    holder->setAnchors(HCENTER | TOP, HCENTER | TOP);
    content->addChild(holder);

    buildStrip();
    if (withHook) {
        buildCurtain();
    }
    content->setAnchors(HCENTER | TOP, HCENTER | TOP);
    addChild(content);
    place();
    // The first page is built on a worker like every later one: its picture may be large, and the frame that
    // shows the screen must not decode it. The page, its link and its show follow when the worker is done.
    firstPageWaiting = true;
    startFirstPage();
    return this;
}

void PromoBanner::place() {
    if (withHook) {
        setPos(Vector(0, ScreenLayout::windowTopLeft().y - content->height));
    } else {
        setPos(Vector(0, ScreenLayout::windowTopLeft().y));
    }
    setSize(Vector(content->width, content->height));
}

void PromoBanner::startFirstPage() {
    // One worker at a time (the busy flag): a page another banner is building comes first, this one at a later frame.
    if (!firstPageWaiting || !system || busyFlag.load()) {
        return;
    }
    firstPageWaiting = false;
    if (!startWorker(chooseBanner(withHook))) {
        firstPageWaiting = true;
    }
}

bool PromoBanner::startWorker(BaseBanner* banner) {
    // The worker gets a copy of what it shows: a configuration may free the banner before the page is built.
    auto task = std::make_unique<WorkerTask>();
    task->banner = this;
    if (banner && banner->checkValid()) {
        task->page = pageOf(banner);
        task->hasPage = true;
    }
    retain(this);
    busyFlag.store(true);
    if (!KaNative::Threads::launchTask(&PromoBanner::buildOnWorker, task.get())) {
        busyFlag.store(false);
        release(this);
        return false;
    }
    // The worker owns its task now.
    (void)task.release();
    return true;
}

float PromoBanner::stripHeight() const {
    return getQuadSize(QUAD_STRIP).y + (withHook ? getQuadSize(QUAD_TOP_TILE).y : 0);
}

void PromoBanner::buildStrip() {
    const Vector corner = getQuadSize(QUAD_CORNER);
    BaseElement* strip = BaseElement::create();
    strip->setSize(Vector(content->width, corner.y));
    Image* right = Image::createWithQuad(QUAD_CORNER);
    Image* left = Image::createWithQuad(QUAD_CORNER);
    TiledImage* middle = TiledImage::createWithQuad(QUAD_STRIP, false);
    if (right) {
        right->setAnchors(RIGHT | BOTTOM, RIGHT | BOTTOM);
        strip->addChild(right);
    }
    if (left) {
        left->scaleX = -1;
        left->setAnchors(LEFT | BOTTOM, LEFT | BOTTOM);
        strip->addChild(left);
    }
    if (middle) {
        middle->setSize(Vector(content->width - 2 * corner.x, getQuadSize(QUAD_STRIP).y));
        middle->setAnchors(HCENTER | BOTTOM, HCENTER | BOTTOM);
        strip->addChild(middle);
    }
    const bool canChange = system->canChangeBanner();
    nextArrow = treeButton(ARROW_PRESS, ARROW_RELEASE, QUAD_ARROW_PIVOT,
                           [this] { refreshBanner(REFRESH_NEXT, REFRESH_ON_WORKER); });
    prevArrow = treeButton(ARROW_PRESS, ARROW_RELEASE, QUAD_ARROW_PIVOT,
                           [this] { refreshBanner(REFRESH_PREVIOUS, REFRESH_ON_WORKER); });
    for (AnimatedButtonEx* arrow : {nextArrow, prevArrow}) {
        arrow->setEnabled(canChange);
    }
    // Each arrow's middle on its place in its corner.
    for (auto [corner, arrow] : {std::pair{right, nextArrow}, std::pair{left, prevArrow}}) {
        if (corner) {
            corner->setPivotQuadId(QUAD_CORNER);
            corner->addPivotChild(arrow);
        } else {
            strip->addChild(arrow);
        }
    }
    strip->setAnchors(HCENTER | BOTTOM, HCENTER | BOTTOM);
    content->addChild(strip);
}

void PromoBanner::buildCurtain() {
    // A band above the curtain's top, so that a curtain pulled past its height shows no gap.
    RectangleElement* band = RectangleElement::create();
    band->setSize(Vector(FULLSCREEN.x, 200));
    band->color = RGBAColor(0, 0, 0, 1);
    band->setAnchors(HCENTER | BOTTOM, HCENTER | TOP);
    content->addChild(band);

    BaseElement* bar = BaseElement::create();
    Image* topRight = Image::createWithQuad(QUAD_TOP_CORNER);
    TiledImage* topTile = TiledImage::createWithQuad(QUAD_TOP_TILE, false);
    const float tileHeight = getQuadSize(QUAD_TOP_TILE).y;
    bar->setSize(Vector(content->width, tileHeight));
    if (topRight) {
        topRight->setAnchors(RIGHT | TOP, RIGHT | TOP);
        Image* topLeft = Image::createWithQuad(QUAD_TOP_CORNER);
        topLeft->scaleX = -1;
        topLeft->setAnchors(LEFT | TOP, LEFT | TOP);
        bar->addChild(topRight);
        bar->addChild(topLeft);
        // The close button's middle on its place in the bar's right end.
        topRight->setPivotQuadId(QUAD_TOP_CORNER);
        topRight->addPivotChild(treeButton(CLOSE_PRESS, CLOSE_RELEASE, QUAD_CLOSE_PIVOT, [this] { closeMainPromo(); }));
    }
    if (topTile) {
        topTile->setSize(Vector(content->width - 2 * getQuadSize(QUAD_TOP_CORNER).x, tileHeight));
        topTile->setAnchors(HCENTER | TOP, HCENTER | TOP);
        bar->addChild(topTile);
    }
    TextBuilder caption(nullptr);
    caption.stringId = stringIdOf(TEXT_CAPTION);
    caption.fitQuad = QUAD_CAPTION;
    caption.colour = RGBAColor(1, 1, 1, 1);
    if (BaseElement* text = caption.build()) {
        // Centred in its box, which the picture places on the bar's middle.
        const Vector box = getQuadCenter(QUAD_CAPTION);
        text->setAnchors(HCENTER | VCENTER, HCENTER | TOP);
        text->setPos(Vector(box.x - ScreenSizeMgr::SCREEN.x / 2, box.y));
        bar->addChild(text);
    }
    bar->setAnchors(HCENTER | TOP, HCENTER | TOP);
    content->addChild(bar);
    holder->y += tileHeight;
    // The eyelet under the strip that the rope hangs from: its middle on the anchor body's place.
    if (Image* hanger = Image::createWithQuad(QUAD_HANGER)) {
        hanger->setAnchors(TOP | HCENTER, BOTTOM | LEFT);
        hanger->x = getQuadOffset(QUAD_ANCHOR_PLACE).x;
        content->addChild(hanger);
    }
    if (Image* shadow = Image::createWithQuad(QUAD_SHADOW)) {
        shadow->setAnchors(RIGHT | BOTTOM, RIGHT | BOTTOM);
        shadow->setPos(getRelativeQuadOffsetEx(QUAD_CORNER, RIGHT | BOTTOM, QUAD_SHADOW, RIGHT | BOTTOM));
        content->addChild(shadow);
    }

    // The curtain's own world: the anchor body slides on the y axis below a static body, the hook hangs from it.
    world = new b2World(b2Vec2(0, 10));
    world->SetAllowSleeping(false);
    world->SetContinuousPhysics(true);
    b2BodyDef staticDef;
    staticBody = world->CreateBody(&staticDef);
    const float hangerHalf = getQuadSize(QUAD_HANGER).y / 2;
    const b2Vec2 anchorAt(toWorld(getQuadOffset(QUAD_ANCHOR_PLACE).x), toWorld(hangerHalf - SCREEN_OFFSET.y));
    anchorBody = createBodyFor(world, anchorDesign(), anchorAt, 0, nullptr);
    if (!anchorBody) {
        return;
    }
    b2PrismaticJointDef slide;
    slide.Initialize(staticBody, anchorBody, anchorBody->GetWorldCenter(), b2Vec2(0, 1));
    slide.collideConnected = true;
    slide.enableLimit = true;
    // Rolled up: no travel until the curtain opens (Box2D wants the lower limit at or below the upper one).
    slide.lowerTranslation = 0;
    slide.upperTranslation = 0;
    slide.enableMotor = true;
    slide.maxMotorForce = MOTOR_FORCE;
    slide.motorSpeed = -MOTOR_SPEED;
    slider = static_cast<b2PrismaticJoint*>(world->CreateJoint(&slide));

    const Vector hookPlace = getQuadCenter(QUAD_HOOK_PLACE);
    hook = HookButton::create(world, b2Vec2(toWorld(hookPlace.x + 30), 0.35f), QUAD_HOOK, this);
    if (!hook) {
        return;
    }
    retain(hook);
    rope = Rope::alloc();
    const float length = hookPlace.y - getQuadCenter(QUAD_ANCHOR_PLACE).y;
    if (!rope->initWith(world, anchorBody, hook->getB2Body(), length, Vector(0, 0), Vector(0, -20))) {
        releaseAndNull(rope);
    } else {
        content->addChild(rope);
    }
    content->addChild(hook);
}

void PromoBanner::dealloc() {
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        releaseAndNull(pendingBannerElement);
    }
    // A newer banner on the same system keeps its own delegate slot and filter.
    if (system && system->delegate == this) {
        system->delegate = nullptr;
        system->setFilter({});
    }
    if (world) {
        removeAllChildren();
        removeAllTimelines(true);
        if (hook) {
            hook->forgetB2Body();
            hook->dragger = nullptr;
        }
        releaseAndNull(hook);
        releaseAndNull(rope);
        delete world;
        world = nullptr;
    }
    BaseElement::dealloc();
}

BaseBanner* PromoBanner::chooseBanner(bool curtain) {
    if (curtain) {
        if (BaseBanner* forced = system->getForcedBanner()) {
            return forced;
        }
    }
    const int index = system->currentIndex;
    if (index < 0 || index >= system->banners->count()) {
        return nullptr;
    }
    return system->banners->objectAt(index);
}

PromoPage PromoBanner::pageOf(BaseBanner* banner) const {
    PromoPage page;
    page.bannerId = banner->id;
    page.imageId = banner->imageId;
    page.url = banner->url;
    // The curtain's close and the strip's arrows stay in view under the tallest picture.
    page.tallest = ScreenSizeMgr::SCREEN.y - getQuadSize(QUAD_STRIP).y - getQuadSize(QUAD_TOP_TILE).y;
    page.picture = BaseBanner::pictureRequest(banner->imageId, true,
                                              Vector(ScreenLayout::content().x, std::max(1.0f, page.tallest)));
    if (!withHook && maxHeight > 0) {
        // A strip fitted to its room is scaled down with its arrows' strip: the picture's share of the room is drawn.
        const float width = ScreenLayout::content().x;
        const float tallest = std::max(1.0f, page.tallest);
        const float room = maxHeight;
        const float strip = stripHeight();
        const float pixels = OutsidePicture::pixelsOf(1);
        page.picture.drawnSize = [width, tallest, room, strip, pixels](int w, int h, float& drawnW, float& drawnH) {
            const float scale = std::min(width / w, tallest / h);
            const float fit = h * scale + strip > room ? room / (h * scale + strip) : 1.0f;
            drawnW = w * scale * fit * pixels;
            drawnH = h * scale * fit * pixels;
        };
    }
    if (KaString* text = banner->getString()) {
        page.hasText = true;
        page.text = text->getUtf8();
    }
    return page;
}

BaseElement* PromoBanner::pageElement(const PromoPage& page) {
    if (!BaseBanner::pictureIsValid(page.imageId)) {
        return nullptr;
    }
    Texture2D* texture = OutsidePicture::decode(page.picture);
    Image* picture = texture ? Image::create(texture) : nullptr;
    if (texture) {
        release(texture);
    }
    if (!picture || picture->width <= 0) {
        return nullptr;
    }
    // Across the design's width, unless that makes it taller than the page may be.
    const float scale = std::min(ScreenLayout::content().x / picture->width,
                                 std::max(1.0f, page.tallest) / std::max(1.0f, picture->height));
    picture->scaleX = picture->scaleY = scale;
    picture->y -= (1 - scale) * picture->height / 2;
    picture->setAnchors(HCENTER | TOP, HCENTER | TOP);
    picture->addTouchHandler(KA_TOUCH_DOWN, [](float, float, int) { return true; });
    return picture;
}

BaseElement* PromoBanner::buttonForPage(const PromoPage& page) {
    if (linkButton) {
        linkButton->markedForRemoval = true;
        linkButton = nullptr;
    }
    currentBannerId = page.bannerId;
    if (!page.hasText || page.text == NO_BUTTON_TEXT) {
        return nullptr;
    }
    AnimatedButtonEx* button = BH::createButton(BH::LONG_DARK, KaString::createWithUtf8(page.text.c_str()));
    if (!button) {
        return nullptr;
    }
    button->setPos(Vector(0, -10 - getQuadSize(QUAD_STRIP).y));
    button->setAnchors(HCENTER | BOTTOM, HCENTER | BOTTOM);
    const int bannerId = page.bannerId;
    const std::string url = page.url;
    button->addPressHandler([this, bannerId, url](Button*) {
        logEvent(EVENT_PRESSED, bannerId);
        if (!url.empty()) {
            utility::openURL(KaString::createWithUtf8(url.c_str()));
        }
    });
    linkButton = button;
    return button;
}

void PromoBanner::showBanner() {
    screenShown = true;
    openState = 0;
    closed = true;
    autoOpened = false;
    bool fires = false;
    if (system->forcedCampaignId != -1 && system->forcedBannerId != -1 && !system->forcedShown) {
        const int s = Preferences::instance ? Preferences::instance->getCurrentAdSession() : 0;
        const int c = system->curtainSessions;
        if (c == 1) {
            fires = s >= 2;
        } else if (c == 0) {
            fires = s - 1 == 1;
        } else if (c > 0) {
            fires = (s - 1) % c == 1;
        }
    }
    if (fires && withHook) {
        autoOpened = true;
        system->forcedShown = true;
        // The curtain comes down with its page: before the worker is done it would come down empty.
        if (hasPage()) {
            openMainPromo();
        } else {
            openWhenReady = true;
        }
        return;
    }
    if (!withHook) {
        reportShown();
    }
}

bool PromoBanner::hasPage() const {
    return previousBannerElement != nullptr;
}

bool PromoBanner::onShow() {
    return screenShown && (!withHook || openState == 1) && inView();
}

void PromoBanner::reportShown() {
    // Without its page nothing is on show yet: the page is reported when it lands (takePendingElement).
    if (hasPage() && onShow()) {
        logEvent(EVENT_SHOWN, currentBannerId);
    }
}

void PromoBanner::openMainPromo() {
    openWhenReady = false;
    if (delegate) {
        delegate->promoBannerOpen();
    }
    if (!withHook || !slider) {
        return;
    }
    closed = false;
    slider->SetMotorSpeed(MOTOR_SPEED);
    slider->EnableMotor(true);
    openState = 1;
    limitTravel();
    reportShown();
}

void PromoBanner::limitTravel(float past) {
    if (slider) {
        slider->SetLimits(0, toWorld(content->height + past));
    }
}

void PromoBanner::closeMainPromo() {
    autoOpened = false;
    openWhenReady = false;
    refreshPending = true;
    if (delegate) {
        delegate->promoBannerClose();
    }
    if (!withHook || !slider) {
        return;
    }
    closed = true;
    slider->SetMotorSpeed(-MOTOR_SPEED);
    slider->EnableMotor(true);
    openState = 0;
}

void PromoBanner::advanceRotation() {
    if (system && system->hasBannersToShow() && !busy()) {
        system->showNextBanner();
    }
}

void PromoBanner::refreshBanner(RefreshDirection direction, RefreshMode) {
    if (!system || !system->hasBannersToShow()) {
        return;
    }
    if (busyFlag.load()) {
        // Not lost: a tap on an arrow before the page on its way has landed turns it then.
        turnWhenFree = direction == REFRESH_NEXT ? 1 : -1;
        return;
    }
    if (direction == REFRESH_NEXT) {
        system->showNextBanner();
    } else {
        system->showPrevBanner();
    }
    // The page is reported once it is on show (takePendingElement), not while the worker builds it.
    if (startWorker(chooseBanner(false))) {
        firstPageWaiting = false;
    }
}

bool PromoBanner::inView() {
    for (BaseElement* e = this; e; e = e->parent.get()) {
        if (!e->visible) {
            return false;
        }
    }
    return true;
}

void* PromoBanner::buildOnWorker(void* argument) {
    std::unique_ptr<WorkerTask> task(static_cast<WorkerTask*>(argument));
    PromoBanner* banner = task->banner;
    if (const std::function<void()>& hook = workerStarts()) {
        hook();
    }
    BaseElement* element = task->hasPage ? pageElement(task->page) : nullptr;
    if (element) {
        retain(element);
    }
    // The pool lets go of what the build autoreleased before the main thread may touch it: counts are not atomic.
    KaAutoReleasePool::instance()->clearPool(true);
    BaseElement* replaced = nullptr;
    {
        std::lock_guard<std::mutex> lock(banner->pendingMutex);
        replaced = banner->pendingBannerElement;
        banner->pendingBannerElement = element;
        banner->pendingPage = task->page;
    }
    busyFlag.store(false);
    if (replaced) {
        // An element the main thread never took is released where elements live.
        KaNative::MainThreadQueue::post([replaced] { release(replaced); });
    }
    // The main thread releases the banner: its last reference may take elements that only that thread touches.
    KaNative::MainThreadQueue::post([banner] { release(banner); });
    return nullptr;
}

std::function<void()>& PromoBanner::workerStarts() {
    static std::function<void()> hook;
    return hook;
}

bool PromoBanner::waitForWorker(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (busyFlag.load()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PromoBanner::takePendingElement() {
    BaseElement* element = nullptr;
    PromoPage page;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        element = pendingBannerElement;
        pendingBannerElement = nullptr;
        page = pendingPage;
    }
    if (!element) {
        return;
    }
    if (content && holder) {
        if (previousBannerElement) {
            previousBannerElement->markedForRemoval = true;
        }
        holder->addChild(element);
        content->height = element->height * element->scaleY + stripHeight();
        // The link of the page on show, whatever the system's current banner has become meanwhile.
        if (BaseElement* button = buttonForPage(page)) {
            content->addChild(button);
        }
        previousBannerElement = element;
        currentBannerId = page.bannerId;
        fitToRoom(maxHeight);
        // A rolled-up curtain hangs as far above the screen as it is tall, also when the page landed while it was
        // down (pulled before its first page came, or turned by an arrow): its bottom edge stays on the anchor, and
        // the way down is the new page's, so that it comes down whole and rolls up out of view.
        if (withHook) {
            place();
            if (hookGrabbed || openState == 1) {
                limitTravel(hookGrabbed && openState == 1 ? PULL_PAST_OPEN : 0);
            }
        }
        if (openWhenReady) {
            openMainPromo();
        } else {
            // Every page that lands on show is a show: the first, one the arrows turned to, a new configuration's.
            reportShown();
        }
    }
    release(element);
}

void PromoBanner::fitToRoom(float room) {
    maxHeight = room;
    if (withHook || !content) {
        return;
    }
    setSize(Vector(content->width, content->height));
    const float scale = room > 0 && content->height > room ? room / content->height : 1.0f;
    setScale(scale);
    setRotationCenter(static_cast<int8_t>(HCENTER | TOP));
}

void PromoBanner::update(float dt) {
    BaseElement::update(dt);
    if (withHook && world && anchorBody) {
        if (openState == 1 && hookGrabbed && !spring) {
            b2DistanceJointDef def;
            def.bodyA = staticBody;
            def.bodyB = anchorBody;
            def.localAnchorA = b2Vec2(3.0f, toWorld(-getQuadSize(QUAD_HANGER).y / 2 - SCREEN_OFFSET.y));
            def.localAnchorB = b2Vec2(0, 0);
            def.length = def.minLength = def.maxLength = toWorld(content->height);
            def.collideConnected = false;
            b2LinearStiffness(def.stiffness, def.damping, SPRING_HERTZ, SPRING_DAMPING, staticBody, anchorBody);
            spring = static_cast<b2DistanceJoint*>(world->CreateJoint(&def));
        }
        world->Step(WORLD_STEP, 8, 3);
        content->y = toDesign(anchorBody->GetPosition().y) + SCREEN_OFFSET.y - getQuadSize(QUAD_HANGER).y / 2;
    }
    takePendingElement();
    startFirstPage();
    if (rebuildWhenFree && !busyFlag.load()) {
        rebuildWhenFree = false;
        if (system && system->hasBannersToShow()) {
            system->showPrevBanner();
            refreshBanner(REFRESH_NEXT, REFRESH_ON_WORKER);
        }
    }
    if (turnWhenFree != 0 && !busyFlag.load() && !firstPageWaiting) {
        const RefreshDirection direction = turnWhenFree > 0 ? REFRESH_NEXT : REFRESH_PREVIOUS;
        turnWhenFree = 0;
        refreshBanner(direction, REFRESH_ON_WORKER);
    }
    if (refreshPending && content && content->y < ROLLED_UP_Y) {
        refreshPending = false;
        refreshBanner(REFRESH_NEXT, REFRESH_ON_WORKER);
    }
}

Vector PromoBanner::childTouch(float px, float py) const {
    if (!content || content->scaleX == 0 || content->scaleY == 0) {
        return Vector(px, py);
    }
    // A scaled content: a rolled-up curtain keeps its bottom edge in place, an open one its top.
    const float y = closed ? py - (content->scaleY - 1) * content->height : py / content->scaleY;
    return Vector(px / content->scaleX, y);
}

bool PromoBanner::processTouchDown(float px, float py, int touchId) {
    if (withHook && hook && slider && hook->processTouchDown(px, py, touchId)) {
        slider->EnableMotor(false);
        hookGrabbed = true;
        // A hook held on an open curtain pulls it a little further.
        limitTravel(openState == 1 ? PULL_PAST_OPEN : 0);
        return true;
    }
    const Vector p = childTouch(px, py);
    return BaseElement::processTouchDown(p.x, p.y, touchId);
}

bool PromoBanner::processTouchMove(float px, float py, int touchId) {
    if (withHook && hook) {
        hook->processTouchMove(px, py, touchId);
    }
    const Vector p = childTouch(px, py);
    return BaseElement::processTouchMove(p.x, p.y, touchId);
}

bool PromoBanner::processTouchUp(float px, float py, int touchId) {
    if (withHook && hook && slider && hook->processTouchUp(px, py, touchId)) {
        slider->EnableMotor(true);
        if (spring) {
            world->DestroyJoint(spring);
            spring = nullptr;
        }
        hookGrabbed = false;
        return true;
    }
    const Vector p = childTouch(px, py);
    return BaseElement::processTouchUp(p.x, p.y, touchId);
}

void PromoBanner::onButtonPressed(int id) {
    if (id == 0 && withHook) {
        if (closed) {
            openMainPromo();
        } else {
            closeMainPromo();
        }
    }
    playTap();
}

void PromoBanner::bannerSystemUpdated(bool canChange) {
    if (system && system->hasBannersToShow()) {
        for (AnimatedButtonEx* arrow : {nextArrow, prevArrow}) {
            if (arrow) {
                arrow->setEnabled(canChange);
            }
        }
        if (busyFlag.load()) {
            // The page being built may belong to the old configuration: build again once the worker is done.
            rebuildWhenFree = true;
            return;
        }
        system->showPrevBanner();
        refreshBanner(REFRESH_NEXT, REFRESH_ON_WORKER);
        return;
    }
    touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    if (system) {
        system->delegate = nullptr;
    }
    Timeline* fade = Timeline::createWithMaxKeyFrames(2);
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), 1, 0));
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), 3, FADE_TIME));
    playTimeline(addTimeline(fade));
}

void PromoBanner::logEvent(BannerEvent event, int bannerId) {
    AdEventInfo info;
    info.level = storedInt(Pyx2Preferences::PREFS_CURRENT_LEVEL);
    info.pack = storedInt(Pyx2Preferences::PREFS_CURRENT_PACK);
    info.bannerId = bannerId;
    info.adType = AD_TYPE_CURTAIN;
    if (location == BANNER_LOCATION_BETWEEN_LEVELS) {
        info.location = AD_LOCATION_RESULT;
        info.forced = autoOpened ? 1 : 0;
    } else {
        info.location = AD_LOCATION_PAUSE;
        info.forced = 1;
    }
    if (event == EVENT_SHOWN) {
        Events::AdShown shown;
        static_cast<AdEventInfo&>(shown) = info;
        sharedEventBus().post(shown);
    } else if (event == EVENT_PRESSED) {
        Events::AdPressed pressed;
        static_cast<AdEventInfo&>(pressed) = info;
        sharedEventBus().post(pressed);
    }
}

PROCESS_HOOK_RESET(ProcessHook::PromoWorker, [] { PromoBanner::workerStarts() = nullptr; })
