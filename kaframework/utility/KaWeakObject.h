#pragma once
// utility::KaWeakObject: the hub of a weakly referenced object. utility::weak points at one without owning it
// and reads null once the object's destructor has run.

#include <vector>

namespace utility {

class KaWeakObject;

namespace details {
class KaWeakObjectDelegate {
public:
    virtual ~KaWeakObjectDelegate() = default;
    virtual void onDestroy(KaWeakObject* object) = 0;
};
} // namespace details

class KaWeakObject {
public:
    KaWeakObject() = default;
    KaWeakObject(const KaWeakObject&) = delete;
    KaWeakObject& operator=(const KaWeakObject&) = delete;
    // Tells every subscribed delegate, in subscription order.
    virtual ~KaWeakObject();

    void subscribe(details::KaWeakObjectDelegate* delegate);
    // Removes every occurrence of the delegate.
    void unsubscribe(details::KaWeakObjectDelegate* delegate);
    // Removes the delegate's first entry, for one subscribed once (a weak link): links mostly leave in the order they
    // came (a copied tree's actions, each linked to its part), so the scan of the whole list for more is saved.
    void unsubscribeOnce(details::KaWeakObjectDelegate* delegate);
    int subscriberCount() const { return static_cast<int>(delegates_.size()); }

private:
    std::vector<details::KaWeakObjectDelegate*> delegates_;
};

// The one weak link of the engine: parents, owners, delegates and any other back link to a counted object. It
// reads like the plain pointer it replaces and reads null once the target's destructor has run. T derives from
// KaWeakObject (the delegate interfaces virtually, so an element that is also a delegate has one hub).
template <class T>
class weak : public details::KaWeakObjectDelegate {
public:
    weak() = default;
    weak(T* target) { attach(target); }
    weak(const weak& other) : weak(other.target_) {}
    ~weak() override { detach(); }

    weak& operator=(const weak& other) { return *this = other.target_; }
    weak& operator=(T* target) {
        if (target != target_) {
            detach();
            attach(target);
        }
        return *this;
    }

    T* get() const { return target_; }
    T* operator->() const { return target_; }
    operator T*() const { return target_; }
    explicit operator bool() const { return target_ != nullptr; }

    void onDestroy(KaWeakObject* object) override {
        if (object == hub_) {
            target_ = nullptr;
            hub_ = nullptr;
        }
    }

private:
    // The hub is found while the target is alive: a dying target's virtual bases cannot be reached any more.
    void attach(T* target) {
        target_ = target;
        hub_ = target ? static_cast<KaWeakObject*>(target) : nullptr;
        if (hub_) {
            hub_->subscribe(this);
        }
    }
    void detach() {
        if (hub_) {
            hub_->unsubscribeOnce(this);
        }
        target_ = nullptr;
        hub_ = nullptr;
    }

    T* target_ = nullptr;
    KaWeakObject* hub_ = nullptr;
};

} // namespace utility
