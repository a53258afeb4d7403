/*
 * Shows earned achievements as a queue of sliding notifications and passes Game Center's events on
 * to listeners. The queue owns its views and its front is the one to play: enqueue starts a view
 * that is alone, and timelineFinished removes it and starts the next. The helper acts as Game
 * Center's delegate and, after a sign-in, earns the achievements of completed packs again. Those
 * reach the queue through the presenter set by installAchievementNotifications. The process reset
 * empties the queue and destroys the helper.
 */
#include "game/screens/popups/AchievementNotifications.h"

#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/core/Application.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/View.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"

#include <utility>
#include <vector>

namespace {

constexpr uint8_t kEaseIn = 2;
constexpr uint8_t kEaseOut = 3;
// The notification's plate: room for the icon and one line of text.
constexpr float kNoticeWidth = 440;
constexpr float kNoticeHeight = 110;
constexpr float kIconMargin = 20;

// Built on first use, so it does not depend on the order in which other statics are constructed.
// Its shared pointers keep the autoreleased views alive while they wait.
std::vector<utility::shared<Pyx2AchievementNotificationView>>& viewQueue() {
    static std::vector<utility::shared<Pyx2AchievementNotificationView>> queue;
    return queue;
}

// Sole owner of the helper. The raw pointer that current() lends out is valid only until the next
// set-up or reset.
std::unique_ptr<BrixSocialGamingHelper>& installedHelper() {
    static std::unique_ptr<BrixSocialGamingHelper> helper;
    return helper;
}

bool setUp = false;

// Removes the first match and returns at once, since erase invalidates the iterator; a view that
// is not queued changes nothing. This may release the last reference, so callers hold the view
// themselves.
void dropFromQueue(Pyx2AchievementNotificationView* view) {
    auto& queue = viewQueue();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->get() == view) {
            queue.erase(it);
            return;
        }
    }
}

// The deepest of the root view, its active child and that child's active child.
View* topView() {
    KaF::Application* app = KaF::Application::existingInstance();
    View* top = app ? app->rootView : nullptr;
    // At most two steps down: with root, screen, popup and an inner view nested in that order, the
    // popup is returned.
    for (int depth = 0; top && depth < 2 && top->getActiveView(); ++depth) {
        top = top->getActiveView();
    }
    return top;
}

// Slots may be empty, so the count alone does not tell whether a timeline is held.
bool holdsTimeline(BaseElement* e) {
    for (int i = 0; e->timelines && i < e->getTimelinesCount(); ++i) {
        if (e->holdsTimelineAt(i)) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---- the view ----

Pyx2AchievementNotificationView* Pyx2AchievementNotificationView::allocAndAutorelease() {
    return kaAllocAndAutorelease<Pyx2AchievementNotificationView>();
}

// The achievement is not read here; the fabric adds the icon and text afterwards. Null when the
// base initialisation fails.
Pyx2AchievementNotificationView* Pyx2AchievementNotificationView::initWithAchievement(const Achievement*) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setAnchors(HCENTER | BOTTOM, HCENTER | BOTTOM);
    return this;
}

// Works on the front of the queue, whichever view it is called on.
void Pyx2AchievementNotificationView::playNext() {
    auto& queue = viewQueue();
    View* top = topView();
    if (queue.empty() || !top) {
        return;
    }
    // This extra reference keeps the view alive when dropFromQueue below gives up the queue's own.
    utility::shared<Pyx2AchievementNotificationView> first = queue.front();
    BaseElement* container = first->getChildWithName(KaString::createWithAscii(kContainer));
    if (!container) {
        return;
    }
    // A container that already holds a timeline has had its slide, so its view leaves the queue
    // instead of getting a second one.
    if (holdsTimeline(container)) {
        dropFromQueue(first.get());
        return;
    }
    // The view is anchored to the bottom, so moving the container down by the view's full height
    // puts it just off the screen. Each frame's time counts from the frame before: 0.5 in, 2 still
    // and 0.5 out make 3 seconds.
    const float hidden = first->height;
    Timeline* slide = Timeline::createWithMaxKeyFrames(4);
    slide->addKeyFrame(KeyFrame::makePos(container->x, hidden, 0, 0));
    slide->addKeyFrame(KeyFrame::makePos(container->x, 0, kEaseOut, kSlideIn));
    slide->addKeyFrame(KeyFrame::makePos(container->x, 0, 0, kStay));
    slide->addKeyFrame(KeyFrame::makePos(container->x, hidden, kEaseIn, kSlideOut));
    // The end of the slide must reach timelineFinished, which is what moves the queue on.
    slide->delegate = first.get();
    container->playTimeline(container->addTimeline(slide));
    top->addChild(first.get());
}

void Pyx2AchievementNotificationView::timelineFinished(Timeline*) {
    // The queue may hold the last reference, and the view is still used after it has been dropped.
    KaKeepAlive alive(this);
    // Must come before playNext, which takes the front: this view would otherwise be picked again.
    dropFromQueue(this);
    playNext();
    // Still inside this view's own update: the parent drops it at its next one.
    markedForRemoval = true;
}

// ---- the fabric ----

Pyx2AchievementNotificationView* Pyx2AchievementsNotificationFabric::createWithAchievement(const Achievement* a) {
    if (!a) {
        return nullptr;
    }
    Pyx2AchievementNotificationView* view =
        Pyx2AchievementNotificationView::allocAndAutorelease()->initWithAchievement(a);
    if (!view) {
        return nullptr;
    }
    // playNext uses this height as the hidden offset, so it has to agree with the container's
    // height and starting y.
    view->setSize(Vector(kNoticeWidth, kNoticeHeight));
    BaseElement* container = BaseElement::create();
    container->setName(KaString::createWithAscii(Pyx2AchievementNotificationView::kContainer));
    container->setSize(Vector(kNoticeWidth, kNoticeHeight));
    container->setAnchors(TOP | LEFT, TOP | LEFT);
    // Below the screen until it slides.
    container->y = kNoticeHeight;
    // An icon that cannot be made is left out and the notification shows its text alone.
    if (Image* icon = Image::createWithQuad(a->iconQuad)) {
        icon->setAnchors(LEFT | VCENTER, LEFT | VCENTER);
        icon->x = kIconMargin;
        container->addChild(icon);
    }
    TextBuilder text(KaF::TextServices::current().getString(a->textId));
    // The width is 440 - 110 - 20 = 310: a square of the plate's height stays free for the icon,
    // and the right margin is taken off. Shifted left by that margin, the box spans 110 to 420.
    text.boxSize = Vector(kNoticeWidth - kNoticeHeight - kIconMargin, kNoticeHeight);
    if (KaF::TextElement* line = text.build()) {
        line->setAnchors(RIGHT | VCENTER, RIGHT | VCENTER);
        line->x = -kIconMargin;
        container->addChild(line);
    }
    view->addChild(container);
    return view;
}

Pyx2AchievementNotificationView* Pyx2AchievementsNotificationFabric::createWithEarning(int, KaString*, ButtonDelegate*,
                                                                                       int) {
    return nullptr;
}

namespace AchievementViews {

void addAchievement(const Achievement* achievement) {
    enqueue(Pyx2AchievementsNotificationFabric::createWithAchievement(achievement));
}

// Null is ignored, so addAchievement can pass on the fabric's result unchecked.
void enqueue(Pyx2AchievementNotificationView* view) {
    if (!view) {
        return;
    }
    auto& queue = viewQueue();
    queue.emplace_back(view);
    // A size of 1 means nothing was queued before. Of three views added in a row the first plays
    // at once, and the others wait for timelineFinished to reach them.
    if (queue.size() == 1) {
        view->playNext();
    }
}

size_t queuedViews() {
    return viewQueue().size();
}

Pyx2AchievementNotificationView* firstView() {
    return viewQueue().empty() ? nullptr : viewQueue().front().get();
}

} // namespace AchievementViews

void installAchievementNotifications() {
    AchievementNotification::setPresenter(&AchievementViews::addAchievement);
}

// ---- Game Center's listeners ----

void BrixScorerLambdaListener::scorerSignedIn() {
    // Calling an empty std::function throws, so each of the four events checks its own first.
    if (onSignedIn) {
        onSignedIn();
    }
}

void BrixScorerLambdaListener::scorerSignedOut() {
    if (onSignedOut) {
        onSignedOut();
    }
}

void BrixScorerLambdaListener::triedToAuthenticate(bool success) {
    if (onTriedToAuthenticate) {
        onTriedToAuthenticate(success);
    }
}

void BrixScorerLambdaListener::updateAchievement(const ScorerAchievement& achievement) {
    if (onUpdateAchievement) {
        onUpdateAchievement(achievement);
    }
}

BrixSocialGamingHelper* BrixSocialGamingHelper::current() {
    return installedHelper().get();
}

void BrixSocialGamingHelper::fanOut(const std::function<void(ScorerDelegate*)>& call) {
    // A listener removed during the round is still called from the copy, so it must stay alive
    // until the round ends. The set orders by pointer, not by time of adding.
    const std::set<ScorerDelegate*> copy = listeners_;
    for (ScorerDelegate* listener : copy) {
        call(listener);
    }
}

void BrixSocialGamingHelper::scorerSignedIn() {
    fanOut([](ScorerDelegate* l) { l->scorerSignedIn(); });
    checkAchievements();
}

void BrixSocialGamingHelper::scorerSignedOut() {
    fanOut([](ScorerDelegate* l) { l->scorerSignedOut(); });
}

void BrixSocialGamingHelper::triedToAuthenticate(bool success) {
    fanOut([success](ScorerDelegate* l) { l->triedToAuthenticate(success); });
    // A failed attempt is reported to the listeners but earns nothing.
    if (success) {
        checkAchievements();
    }
}

void BrixSocialGamingHelper::updateAchievement(const ScorerAchievement& achievement) {
    fanOut([&achievement](ScorerDelegate* l) { l->updateAchievement(achievement); });
}

void BrixSocialGamingHelper::addListener(ScorerDelegate* listener) {
    // Null is refused because fanOut calls each entry unchecked. Adding a listener twice still
    // gives it one call per event.
    if (listener) {
        listeners_.insert(listener);
    }
}

void BrixSocialGamingHelper::removeListener(ScorerDelegate* listener) {
    listeners_.erase(listener);
}

void BrixSocialGamingHelper::checkAchievements() {
    const int packs = static_cast<int>(GameMetainfo::defaultInfo().packs.size());
    for (int pack = 0; pack < packs; ++pack) {
        if (StateHelper::isPackCompleted(pack)) {
            // A pack without an achievement of its own is passed over.
            if (const Achievement* achievement = Achievement::forPack(pack)) {
                achievement->achieve();
            }
        }
    }
}

namespace utility {

void setupSocialGamingNetwork(const std::shared_ptr<BrixScorerLambdaListener>& listener) {
    auto helper = std::make_unique<BrixSocialGamingHelper>();
    if (listener) {
        // Only the raw pointer is kept, so the caller's shared pointer must outlive the helper or
        // the listener must be removed first.
        helper->addListener(listener.get());
    }
    installedHelper() = std::move(helper);
    GameCenter* gameCenter = GameCenter::instance();
    // Set before the delegate is handed over, so a handler called from setDelegate would already
    // find both the flag and current() in place.
    setUp = true;
    gameCenter->setDelegate(installedHelper().get());
}

bool socialGamingNetworkSetUp() {
    return setUp;
}

} // namespace utility

PROCESS_HOOK_RESET(ProcessHook::AchievementViews, [] {
    viewQueue().clear();
    // The delegate is cleared only if it is still this helper; one set by other code stays. It has
    // to happen before the helper is destroyed below, or Game Center would keep a dangling
    // pointer.
    if (GameCenter* gameCenter = GameCenter::existingInstance();
        gameCenter && gameCenter->delegate() == installedHelper().get()) {
        gameCenter->setDelegate(nullptr);
    }
    installedHelper().reset();
    setUp = false;
})
