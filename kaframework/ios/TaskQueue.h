#pragma once
// task_queue: one worker thread that runs submitted tasks one at a time, in submission order (FIFO), for
// background work that must not overlap. Any thread may submit; submitting never waits for a running task.
// Objects a task autoreleases are released right after it. Destroying the queue runs what is pending, then
// stops and joins the worker (never in a frame).
// waitUntilIdle, for tests, waits until every task submitted so far has run.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class task_queue {
public:
    task_queue();
    ~task_queue();
    task_queue(const task_queue&) = delete;
    task_queue& operator=(const task_queue&) = delete;

    // Submits a callable without arguments.
    template <class F>
    void operator()(F&& f) {
        push([fn = std::forward<F>(f)]() mutable {
            fn();
            return true;
        });
    }

    // Waits until nothing submitted is pending or running (tests: a frame never waits for a worker).
    void waitUntilIdle();

private:
    using Task = std::function<bool()>;

    // A task that answers false is the last one the worker runs.
    void push(Task task);
    void work();

    std::deque<Task> tasks_;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::condition_variable idle_;
    // Tasks submitted and not yet run to their end.
    int unfinished_ = 0;
    std::thread worker_;
};
