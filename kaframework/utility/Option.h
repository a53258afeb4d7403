#pragma once
// utility::Option: an optional value whose copies share one holder; utility::get: a map lookup that returns one.

#include <memory>
#include <utility>

namespace utility {

template <class T>
class Option {
public:
    struct Holder {
        T value;
    };

    Option() = default;
    static Option some(T value) {
        Option o;
        o.holder_ = std::make_shared<Holder>(Holder{std::move(value)});
        return o;
    }

    bool hasValue() const { return holder_ != nullptr; }
    explicit operator bool() const { return hasValue(); }
    // Only on an option that has a value.
    const T& value() const { return holder_->value; }
    const T& operator*() const { return holder_->value; }
    const T* operator->() const { return &holder_->value; }
    T valueOr(T fallback) const { return holder_ ? holder_->value : std::move(fallback); }

private:
    std::shared_ptr<Holder> holder_;
};

// A copy of the value under key, or an empty option.
template <class Map, class Key>
Option<typename Map::mapped_type> get(const Map& map, const Key& key) {
    auto it = map.find(key);
    if (it == map.end()) {
        return {};
    }
    return Option<typename Map::mapped_type>::some(it->second);
}

} // namespace utility
