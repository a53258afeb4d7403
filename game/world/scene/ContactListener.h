#pragma once
// The game's one contact listener and one destruction listener, installed by the scene in every new world. They
// turn Box2D's fixture callbacks into calls on the game's delegate interfaces with the two game objects ordered by
// kind (the lower GameBodyType first; equal kinds keep fixture A first), and stop at the first delegate that
// answers true. Neither listener owns its delegates: a delegate removes itself before it is freed.
// Callbacks come from inside b2World::Step: delegates record what to do and never create or destroy bodies there.

#include <box2d/b2_world_callbacks.h>

#include <set>
#include <vector>

class SingleBodyObject;
class b2Contact;
struct b2ContactImpulse;
class b2Joint;

class ContactBeginDelegate {
public:
    virtual ~ContactBeginDelegate() = default;
    virtual bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) = 0;
};

class ContactPreSolveDelegate {
public:
    virtual ~ContactPreSolveDelegate() = default;
    // To cancel the contact, disable it on the contact.
    virtual bool handlePreSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) = 0;
};

class ContactPostSolveDelegate {
public:
    virtual ~ContactPostSolveDelegate() = default;
    virtual bool handlePostSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact,
                                          const b2ContactImpulse* impulse) = 0;
};

class ContactEndDelegate {
public:
    virtual ~ContactEndDelegate() = default;
    virtual bool handleEndCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) = 0;
};

class DestructionDelegate {
public:
    virtual ~DestructionDelegate() = default;
    virtual bool handleJointDestruction(b2Joint* joint) = 0;
};

class ContactListener : public b2ContactListener {
public:
    enum Callback { BEGIN_CONTACT = 0, PRE_SOLVE = 1, POST_SOLVE = 2, END_CONTACT = 3 };

    // The process-wide listener.
    static ContactListener& instance();

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    // Appended in registration order; the same delegate may be listed more than once.
    void addContactBeginDelegate(ContactBeginDelegate* d) { begin_.push_back(d); }
    void addContactPreSolveDelegate(ContactPreSolveDelegate* d) { preSolve_.push_back(d); }
    void addContactPostSolveDelegate(ContactPostSolveDelegate* d) { postSolve_.push_back(d); }
    void addContactEndDelegate(ContactEndDelegate* d) { end_.push_back(d); }
    // In front of every delegate listed so far (the hero's eat rule goes first).
    void prependContactBeginDelegate(ContactBeginDelegate* d) { begin_.insert(begin_.begin(), d); }
    void prependContactPreSolveDelegate(ContactPreSolveDelegate* d) { preSolve_.insert(preSolve_.begin(), d); }
    void prependContactPostSolveDelegate(ContactPostSolveDelegate* d) { postSolve_.insert(postSolve_.begin(), d); }
    void prependContactEndDelegate(ContactEndDelegate* d) { end_.insert(end_.begin(), d); }
    // Every entry of the delegate goes.
    void removeContactBeginDelegate(ContactBeginDelegate* d);
    void removeContactPreSolveDelegate(ContactPreSolveDelegate* d);
    void removeContactPostSolveDelegate(ContactPostSolveDelegate* d);
    void removeContactEndDelegate(ContactEndDelegate* d);
    void resetDelegates();

    // The two objects of a contact in dispatch order; false when either body carries no game object.
    static bool orderedObjects(b2Contact* contact, SingleBodyObject*& a, SingleBodyObject*& b);

private:
    void fireCallbacks(b2Contact* contact, const b2ContactImpulse* impulse, Callback kind);

    std::vector<ContactBeginDelegate*> begin_;
    std::vector<ContactPreSolveDelegate*> preSolve_;
    std::vector<ContactPostSolveDelegate*> postSolve_;
    std::vector<ContactEndDelegate*> end_;
};

class DestructionListener : public b2DestructionListener {
public:
    static DestructionListener& instance();

    // Offered in address order until one delegate claims the joint.
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture*) override {}

    // No duplicates.
    void addDelegate(DestructionDelegate* d) { delegates_.insert(d); }
    void removeDelegate(DestructionDelegate* d) { delegates_.erase(d); }
    void removeAllDelegates() { delegates_.clear(); }
    size_t delegateCount() const { return delegates_.size(); }

private:
    std::set<DestructionDelegate*> delegates_;
};
