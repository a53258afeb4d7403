#pragma once
// View: an element that owns child views by id, shows at most one of them (the active child) and switches
// between them through its transition. While a transition runs, the view's update, drawing and input go to it;
// else to the active child view; else to the view itself. The root of the element tree is a View.

#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/BaseElement.h"

class View;

// The four callbacks a transition makes on the view that runs it.
class ViewTransitionDelegate : public virtual utility::KaWeakObject {
public:
    virtual ~ViewTransitionDelegate() = default;
    virtual void viewActivated(View* v) = 0;
    virtual void viewDeactivated(View* v) = 0;
    virtual void transitionStarted(View* from, View* to) = 0;
    virtual void transitionFinished(View* from, View* to) = 0;
};

// A view's transition: started with the outgoing and incoming views, updated and drawn by the view while it is
// in progress.
class ViewTransitionInterface : public KaObject, public BaseElementInterface {
public:
    virtual void startTransition(View* from, View* to) = 0;
    virtual bool inProgress() = 0;
};

class View : public BaseElement, public ViewTransitionDelegate {
public:
    static View* create();

    View* init() override;
    void dealloc() override;
    const char* className() const override { return "View"; }
    void draw() override;
    void update(float dt) override;
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchCancel(float x, float y, int touchId) override;

    virtual View* initWithParent(View* parent);
    // Asks the parent view to show this view.
    virtual void activate();
    // onShowView(id), then the transition from the active child (or this view) to child view id.
    virtual void showView(int id);
    virtual void showView(View* v);
    virtual void deactivateChild();
    // A switch from v back to this view itself.
    virtual void enqueueDeactivation(View* v);
    virtual void deactivate();
    virtual void onActivated() {}
    virtual void onDeactivated() {}
    virtual void onShowView(int id) {}
    virtual void onTransitionStarted(View* from, View* to) {}
    virtual void onTransitionFinished(View* from, View* to) {}
    virtual void onChildActivated(int id) {}
    virtual void onChildDeactivated(int id) {}
    virtual void addViewWithID(View* v, int id);
    virtual void addView(View* v);
    virtual void deleteView(int id);
    void viewActivated(View* v) override;
    void viewDeactivated(View* v) override;
    void transitionStarted(View* from, View* to) override;
    void transitionFinished(View* from, View* to) override;

    // Retains the new transition, releases the old one.
    void setTransition(ViewTransitionInterface* t);
    ViewTransitionInterface* getTransition() const { return transition; }
    View* getActiveView() const { return activeView.get(); }
    View* getParentView() const { return parentView.get(); }
    // The slot of v among the child views, or -1.
    int getViewIndex(View* v) const;
    // Borrowed; null for an empty or missing slot.
    View* getView(int id) const;

    bool updatingTransition = false;
    bool drawingTransition = false;
    KaArray<View>* childViews = nullptr;
    // Not owned: they read null once the view is gone.
    utility::weak<View> activeView;
    utility::weak<View> parentView;
    ViewTransitionInterface* transition = nullptr;

protected:
    bool transitionRunning() { return transition && transition->inProgress(); }
};
