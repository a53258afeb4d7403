/*
 * Keeps an indexed set of child views of which at most one is active, and routes updates, drawing
 * and input to a running transition, else to the active child, else to the view's own elements.
 * Showing or deactivating a child only starts a transition between two views; activeView changes
 * later, in viewActivated and viewDeactivated. The view takes part in transitions itself, as the
 * source when no child is active and as the target when a child is deactivated. Hooks may release
 * views, so KaKeepAlive guards the objects still needed after them.
 */
#include "kaframework/visual/View.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/ViewTransitions.h"

View* View::create() {
    return autorelease(kaAlloc<View>()->init());
}

View* View::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    if (!childViews) {
        childViews = kaAlloc<KaArray<View>>()->init();
    }
    setSize(ScreenSizeMgr::SCREEN);
    // A transition is needed from the start, because showView and enqueueDeactivation do nothing
    // to the active view without one.
    setTransition(ImmediateTransition::createWithDelegate(this));
    return this;
}

View* View::initWithParent(View* parent) {
    if (!init()) {
        return nullptr;
    }
    // Records the parent only. The parent's child list is untouched, so the view must also be
    // added there before activate can find it.
    parentView = parent;
    return this;
}

void View::dealloc() {
    releaseAndNull(transition);
    releaseAndNull(childViews);
    activeView = nullptr;
    parentView = nullptr;
    BaseElement::dealloc();
}

void View::setTransition(ViewTransitionInterface* t) {
    retainInto(transition, t);
}

int View::getViewIndex(View* v) const {
    if (!v) {
        return -1;
    }
    // Slots can be empty, which is why a null view is turned away above instead of matching the
    // first gap. A view held in two slots is reported at the lower one.
    for (int i = 0; i <= childViews->lastIndex; ++i) {
        if (childViews->items[i] == v) {
            return i;
        }
    }
    return -1;
}

View* View::getView(int id) const {
    if (id < 0 || id > childViews->lastIndex) {
        return nullptr;
    }
    return childViews->items[id];
}

void View::addView(View* v) {
    childViews->addObject(v);
}

void View::addViewWithID(View* v, int id) {
    if (id < 0) {
        KaLog::error("View::addViewWithID: slot %d refused", id);
        return;
    }
    childViews->setObjectAt(v, id);
}

void View::deleteView(int id) {
    View* v = getView(id);
    if (!v) {
        return;
    }
    // The active child must not outlive its slot as a dangling pointer.
    if (activeView.get() == v) {
        activeView = nullptr;
    }
    childViews->unsetObjectAtIndex(id);
}

void View::showView(int id) {
    KaKeepAlive alive(this);
    // Runs before the slot is read, so an override can still put the child view into it. It is
    // called even if the slot then proves empty.
    onShowView(id);
    View* to = getView(id);
    if (!to) {
        KaLog::error("View::showView: no child view %d", id);
        return;
    }
    // With no active child the transition starts from this view itself.
    View* from = activeView ? activeView.get() : this;
    if (transition) {
        KaKeepAlive transitionAlive(transition);
        transition->startTransition(from, to);
    }
}

void View::showView(View* v) {
    int id = getViewIndex(v);
    if (id < 0) {
        KaLog::error("View::showView: the view is not a child view");
        return;
    }
    showView(id);
}

void View::activate() {
    View* parent = parentView.get();
    if (!parent) {
        return;
    }
    int id = parent->getViewIndex(this);
    if (id < 0) {
        KaLog::error("View::activate: the view is not among its parent's child views");
        return;
    }
    // Goes through the parent's showView, so its onShowView hook and its transition apply here
    // too.
    parent->showView(id);
}

void View::enqueueDeactivation(View* v) {
    if (transition) {
        KaKeepAlive alive(transition);
        // The reverse of showView: the child is the source and this view the target, so its own
        // contents come back.
        transition->startTransition(v, this);
    }
}

void View::deactivateChild() {
    enqueueDeactivation(activeView.get());
}

void View::deactivate() {
    if (View* parent = parentView.get()) {
        parent->enqueueDeactivation(this);
    }
}

void View::viewActivated(View* v) {
    int id = getViewIndex(v);
    if (id < 0) {
        // A view outside the child list, such as this view itself, means that no child is active
        // any more.
        activeView = nullptr;
        return;
    }
    KaKeepAlive alive(v);
    // Set before the hooks, so they already see the new active child. The order is fixed: the
    // child is activated, this view hidden, the child shown, then the slot reported. That slot was
    // looked up first, so a hook that changes the list does not alter the number.
    activeView = v;
    v->onActivated();
    onViewHidden();
    v->onViewShown();
    onChildActivated(id);
}

void View::viewDeactivated(View* v) {
    int id = getViewIndex(v);
    if (id < 0) {
        return;
    }
    KaKeepAlive alive(v);
    // Cleared whichever child v is, so when one child replaces another this call has to come
    // before viewActivated for the new one. The hooks then mirror those of activation, with the
    // child hidden before this view is shown.
    activeView = nullptr;
    v->onViewHidden();
    onViewShown();
    v->onDeactivated();
    onChildDeactivated(id);
}

void View::transitionStarted(View* from, View* to) {
    onTransitionStarted(from, to);
}

void View::transitionFinished(View* from, View* to) {
    onTransitionFinished(from, to);
}

void View::update(float dt) {
    // Reached when the running transition updates this view as one of its two sides. Updating the
    // plain element here stops the call from entering the transition again without end.
    if (updatingTransition) {
        BaseElement::update(dt);
        return;
    }
    KaKeepAlive alive(this);
    if (transitionRunning()) {
        KaKeepAlive transitionAlive(transition);
        // The update may finish the transition or install another one, so the local pointer and
        // the keep-alive hold on to the one that was started. The view is kept alive as well,
        // because the flag is written afterwards.
        ViewTransitionInterface* running = transition;
        updatingTransition = true;
        running->update(dt);
        updatingTransition = false;
        return;
    }
    if (View* active = activeView.get()) {
        active->update(dt);
        return;
    }
    BaseElement::update(dt);
}

void View::draw() {
    // The same guard as in update: a transition that draws this view gets its own contents, not
    // another round of the transition.
    if (drawingTransition) {
        preDraw();
        postDraw();
        return;
    }
    if (transitionRunning()) {
        KaKeepAlive transitionAlive(transition);
        ViewTransitionInterface* running = transition;
        drawingTransition = true;
        running->draw();
        drawingTransition = false;
        return;
    }
    if (View* active = activeView.get()) {
        // The view's own children are not drawn and its blending is not restored.
        preDraw();
        active->draw();
        // These two calls stand in for postDraw and undo the transformation and colour set up by
        // preDraw; without them both would carry over to whatever is drawn next.
        restoreTransformations(this);
        KaGLBatch::popColor();
        return;
    }
    preDraw();
    postDraw();
}

bool View::processTouchDown(float x, float y, int touchId) {
    // Touches are refused while a transition runs, so neither of its views reacts half way.
    // Otherwise an active child gets them with unchanged coordinates, and this view's own elements
    // get none.
    if (transitionRunning()) {
        return false;
    }
    if (View* active = activeView.get()) {
        return active->processTouchDown(x, y, touchId);
    }
    return BaseElement::processTouchDown(x, y, touchId);
}

bool View::processTouchUp(float x, float y, int touchId) {
    if (transitionRunning()) {
        return false;
    }
    if (View* active = activeView.get()) {
        return active->processTouchUp(x, y, touchId);
    }
    return BaseElement::processTouchUp(x, y, touchId);
}

bool View::processTouchMove(float x, float y, int touchId) {
    if (transitionRunning()) {
        return false;
    }
    if (View* active = activeView.get()) {
        return active->processTouchMove(x, y, touchId);
    }
    return BaseElement::processTouchMove(x, y, touchId);
}

bool View::processTouchCancel(float x, float y, int touchId) {
    if (transitionRunning()) {
        return false;
    }
    if (View* active = activeView.get()) {
        return active->processTouchCancel(x, y, touchId);
    }
    return BaseElement::processTouchCancel(x, y, touchId);
}

bool View::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    if (transitionRunning()) {
        // Unlike the touch methods, this reports the event as handled during a transition, though
        // nothing receives it.
        return true;
    }
    if (View* active = activeView.get()) {
        return active->processButtonDown(event);
    }
    return BaseElement::processButtonDown(event);
}
