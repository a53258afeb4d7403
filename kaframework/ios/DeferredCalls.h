#pragma once
// util::task_queue: not a thread, but a main-thread list of deferred calls that a game object fills while it is
// inside a physics or animation callback and runs at a safe point of its own update with execute().
// Calls pushed while a batch runs wait for the next execute.

#include <functional>
#include <utility>
#include <vector>

namespace util {

template <class Signature>
class task_queue;

template <class R, class... Args>
class task_queue<R(Args...)> {
public:
    using Call = std::function<R(Args...)>;

    task_queue() = default;
    task_queue(const task_queue&) = delete;
    task_queue& operator=(const task_queue&) = delete;

    void push(Call call) { current->push_back(std::move(call)); }

    // Runs the calls collected so far in push order, then destroys them last to first. An execute from inside
    // the batch does nothing: what was pushed meanwhile waits in the other buffer for the next one.
    void execute(Args... args) {
        if (current->empty() || running) {
            return;
        }
        std::vector<Call>* batch = current;
        current = batch == &a ? &b : &a;
        running = true;
        for (size_t i = 0; i < batch->size(); ++i) {
            (*batch)[i](args...);
        }
        while (!batch->empty()) {
            batch->pop_back();
        }
        running = false;
    }

    bool empty() const { return current->empty(); }

private:
    std::vector<Call> a;
    std::vector<Call> b;
    std::vector<Call>* current = &a;
    bool running = false;
};

} // namespace util
