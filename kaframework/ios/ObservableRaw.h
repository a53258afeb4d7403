#pragma once
// ObservableRaw<Observer>: a list of raw observer pointers, not owned, in insertion order. Main thread only.
// The list is mutable so that a constant observable can change its observers.

#include <algorithm>
#include <vector>

template <class Observer>
class ObservableRaw {
public:
    // No duplicate check: an observer added twice is notified twice.
    void addObserver(Observer* observer) const { observers_.push_back(observer); }
    // Every occurrence.
    void removeObserver(Observer* observer) const { std::erase(observers_, observer); }

    // Calls fn once per observer of a copy of the list taken now: changes made by fn count from the next
    // notification, and a removed observer is still called this time (it must stay alive until fn returns).
    template <class F>
    void notifyObservers(F&& fn) const {
        if (observers_.empty()) {
            return;
        }
        const std::vector<Observer*> notified = observers_;
        for (Observer* observer : notified) {
            fn(observer);
        }
    }

    size_t observerCount() const { return observers_.size(); }

private:
    mutable std::vector<Observer*> observers_;
};
