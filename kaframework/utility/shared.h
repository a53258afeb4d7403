#pragma once
// utility::shared: an intrusive strong pointer over a counted object's own count. While not null it owns one count.
// It counts through the free functions retain(obj) and release(obj) found beside the object's class (KaObject's
// in the object model), so this layer needs no object-model header.

#include <cstddef>
#include <utility>

namespace utility {

template <class T>
class shared {
public:
    shared() = default;
    shared(std::nullptr_t) {}
    shared(T* object) : object_(object) {
        if (object_) {
            retain(object_);
        }
    }
    shared(const shared& other) : shared(other.object_) {}
    shared(shared&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    template <class U>
    shared(const shared<U>& other) : shared(other.get()) {}
    ~shared() {
        if (object_) {
            release(object_);
        }
    }

    // Retain first, release after: assigning the object already held is safe.
    void reset(T* object = nullptr) {
        if (object) {
            retain(object);
        }
        T* old = object_;
        object_ = object;
        if (old) {
            release(old);
        }
    }
    shared& operator=(T* object) {
        reset(object);
        return *this;
    }
    shared& operator=(const shared& other) {
        reset(other.object_);
        return *this;
    }
    shared& operator=(shared&& other) noexcept {
        if (this != &other) {
            T* old = object_;
            object_ = other.object_;
            other.object_ = nullptr;
            if (old) {
                release(old);
            }
        }
        return *this;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const shared& other) const { return object_ == other.object_; }
    bool operator==(const T* other) const { return object_ == other; }

private:
    T* object_ = nullptr;
};

} // namespace utility
