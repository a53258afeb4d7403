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
    int subscriberCount() const { return static_cast<int>(delegates_.size()); }

private:
    std::vector<details::KaWeakObjectDelegate*> delegates_;
};

template <class T>
class weak : public details::KaWeakObjectDelegate {
public:
    weak() = default;
    weak(T* target) : target_(target) { subscribeTarget(); }
    weak(const weak& other) : weak(other.target_) {}
    ~weak() override { unsubscribeTarget(); }

    weak& operator=(const weak& other) { return *this = other.target_; }
    weak& operator=(T* target) {
        if (target != target_) {
            unsubscribeTarget();
            target_ = target;
            subscribeTarget();
        }
        return *this;
    }

    T* get() const { return target_; }
    T* operator->() const { return target_; }
    explicit operator bool() const { return target_ != nullptr; }

    void onDestroy(KaWeakObject* object) override {
        if (target_ && object == static_cast<KaWeakObject*>(target_)) {
            target_ = nullptr;
        }
    }

private:
    void subscribeTarget() {
        if (target_) {
            static_cast<KaWeakObject*>(target_)->subscribe(this);
        }
    }
    void unsubscribeTarget() {
        if (target_) {
            static_cast<KaWeakObject*>(target_)->unsubscribe(this);
        }
    }

    T* target_ = nullptr;
};

} // namespace utility
