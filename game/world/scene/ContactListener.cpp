/*
 * Passes Box2D's contact and joint destruction callbacks on to the game's delegates. The four
 * contact callbacks meet in fireCallbacks, which finds the two game objects through orderedObjects
 * and offers them to the list for that phase. A contact with a body that carries no game object
 * ends there, before any delegate sees it. Both listeners live as long as the process, so
 * registrations last until a delegate is removed or the lists are cleared.
 */
#include "game/world/scene/ContactListener.h"

#include "game/world/scene/SingleBodyObject.h"
#include "kaframework/ios/ProcessHooks.h"

#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include <algorithm>

namespace {

template <class T>
void removeAll(std::vector<T*>& list, T* d) {
    // Removes every entry equal to d and keeps the order of the rest; a delegate that is not
    // listed changes nothing.
    list.erase(std::remove(list.begin(), list.end(), d), list.end());
}

// Index by index: a delegate may remove itself (or another) while it is called.
template <class T, class Call>
void offer(std::vector<T*>& list, Call call) {
    // The size is read again on each turn, so a list that shrinks during a call is not read past
    // its end, and a delegate appended during a call is still reached. Iterators would be
    // invalidated by such changes.
    for (size_t i = 0; i < list.size(); ++i) {
        if (call(list[i])) {
            return;
        }
    }
}

} // namespace

ContactListener& ContactListener::instance() {
    static ContactListener* listener = new ContactListener();
    return *listener;
}

void ContactListener::BeginContact(b2Contact* contact) {
    fireCallbacks(contact, nullptr, BEGIN_CONTACT);
}

void ContactListener::EndContact(b2Contact* contact) {
    fireCallbacks(contact, nullptr, END_CONTACT);
}

void ContactListener::PreSolve(b2Contact* contact, const b2Manifold*) {
    fireCallbacks(contact, nullptr, PRE_SOLVE);
}

void ContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) {
    // Only this phase has an impulse to hand on; the other three pass null.
    fireCallbacks(contact, impulse, POST_SOLVE);
}

void ContactListener::removeContactBeginDelegate(ContactBeginDelegate* d) {
    removeAll(begin_, d);
}

void ContactListener::removeContactPreSolveDelegate(ContactPreSolveDelegate* d) {
    removeAll(preSolve_, d);
}

void ContactListener::removeContactPostSolveDelegate(ContactPostSolveDelegate* d) {
    removeAll(postSolve_, d);
}

void ContactListener::removeContactEndDelegate(ContactEndDelegate* d) {
    removeAll(end_, d);
}

void ContactListener::resetDelegates() {
    begin_.clear();
    preSolve_.clear();
    postSolve_.clear();
    end_.clear();
}

bool ContactListener::orderedObjects(b2Contact* contact, SingleBodyObject*& a, SingleBodyObject*& b) {
    SingleBodyObject* first = SingleBodyObject::objectOf(contact->GetFixtureA()->GetBody());
    SingleBodyObject* second = SingleBodyObject::objectOf(contact->GetFixtureB()->GetBody());
    // On false the caller's a and b are left as they were.
    if (!first || !second) {
        return false;
    }
    if (second->kind < first->kind) {
        // After a swap a belongs to fixture B. Box2D's contact normal still points from fixture A
        // to fixture B, so a delegate that needs a direction must check which fixture is whose.
        std::swap(first, second);
    }
    a = first;
    b = second;
    return true;
}

void ContactListener::fireCallbacks(b2Contact* contact, const b2ContactImpulse* impulse, Callback kind) {
    SingleBodyObject* a = nullptr;
    SingleBodyObject* b = nullptr;
    if (!orderedObjects(contact, a, b)) {
        return;
    }
    switch (kind) {
    case BEGIN_CONTACT:
        offer(begin_, [&](ContactBeginDelegate* d) { return d->handleBeginCollision(a, b, contact); });
        break;
    case PRE_SOLVE:
        offer(preSolve_, [&](ContactPreSolveDelegate* d) { return d->handlePreSolveCollision(a, b, contact); });
        break;
    case POST_SOLVE:
        offer(postSolve_,
              [&](ContactPostSolveDelegate* d) { return d->handlePostSolveCollision(a, b, contact, impulse); });
        break;
    case END_CONTACT:
        offer(end_, [&](ContactEndDelegate* d) { return d->handleEndCollision(a, b, contact); });
        break;
    }
}

DestructionListener& DestructionListener::instance() {
    static DestructionListener* listener = new DestructionListener();
    return *listener;
}

// Box2D calls this for a joint that goes because one of its bodies is destroyed, not for an
// explicit DestroyJoint.
void DestructionListener::SayGoodbye(b2Joint* joint) {
    // A copy: a delegate may leave the set while it is asked.
    const std::vector<DestructionDelegate*> delegates(delegates_.begin(), delegates_.end());
    for (DestructionDelegate* d : delegates) {
        // Membership is tested before the call: a delegate that left during this loop may already
        // be freed, and its pointer in the copy must not be used.
        if (delegates_.count(d) && d->handleJointDestruction(joint)) {
            return;
        }
    }
}

// Only the registrations go, without a call to the delegates. The listeners themselves stay, so a
// world that holds their address keeps a valid pointer.
PROCESS_HOOK_RESET(ProcessHook::ContactDispatch, [] {
    ContactListener::instance().resetDelegates();
    DestructionListener::instance().removeAllDelegates();
})
