#pragma once
// StateComponent: the small state machine of the elements that have behaviour states (the walking candy, the magnet
// boss). States are keyed by the owner's enumeration; each has an optional per-step update and its outgoing
// transitions, each with an optional callback. A transition that was not registered does nothing, so owners may ask
// for any transition from any event without checking the current state first.

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

template <class S>
class State {
public:
    using Update = std::function<void(float)>;
    using Callback = std::function<void()>;

    static std::unique_ptr<State> create(S id, Update update) {
        return std::unique_ptr<State>(new State(id, std::move(update)));
    }

    S id;
    Update update;
    std::unordered_map<S, Callback> transitions;

private:
    State(S id, Update update) : id(id), update(std::move(update)) {}
};

template <class S>
class StateComponent {
public:
    explicit StateComponent(std::unique_ptr<State<S>> initial) {
        current_ = initial.get();
        states_.emplace(initial->id, std::move(initial));
    }
    StateComponent(const StateComponent&) = delete;
    StateComponent& operator=(const StateComponent&) = delete;

    // A second state of an id already there is dropped: the first keeps its update and transitions.
    void addState(std::unique_ptr<State<S>> state) {
        if (state) {
            states_.try_emplace(state->id, std::move(state));
        }
    }

    // From an unknown state nothing is registered; a later registration of the same pair replaces the earlier.
    void addTransition(S from, S to, typename State<S>::Callback callback) {
        auto found = states_.find(from);
        if (found != states_.end()) {
            found->second->transitions[to] = std::move(callback);
        }
    }

    // From every state added so far but the target itself; states added later get none.
    void addTransitionFromAny(S to, const typename State<S>::Callback& callback) {
        for (auto& [id, state] : states_) {
            if (id != to) {
                state->transitions[to] = callback;
            }
        }
    }

    // Runs the callback while the old state is still current, then switches; an unregistered transition (including
    // to the current state itself) changes nothing. The target must have been added.
    void makeTransition(S to) {
        auto transition = current_->transitions.find(to);
        if (transition == current_->transitions.end()) {
            return;
        }
        auto target = states_.find(to);
        if (target == states_.end()) {
            return;
        }
        // A copy: the callback may re-register the very transition it runs in.
        const typename State<S>::Callback callback = transition->second;
        if (callback) {
            callback();
        }
        current_ = target->second.get();
    }

    // The current state's per-step update, when it has one.
    void update(float dt) {
        // States are never removed, so the update outlives a transition it makes.
        if (current_->update) {
            current_->update(dt);
        }
    }

    S current() const { return current_->id; }
    bool has(S id) const { return states_.count(id) != 0; }

private:
    State<S>* current_ = nullptr;
    std::unordered_map<S, std::unique_ptr<State<S>>> states_;
};
