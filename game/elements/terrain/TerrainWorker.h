#pragma once
// The terrain's background work: one detached thread per task, at most one task in the whole process. A task gets
// a copy of its terrain's shape and the inputs moved out of the terrain, computes off the main thread, and hands
// its result back through the main-thread queue into the terrain's inbox; the terrain reads the inbox at its next
// update. A terrain freed while its task runs only drops its inbox reference: the late result frees it.

#include "game/elements/terrain/TerrainGeometry.h"

#include <memory>
#include <vector>

namespace terrain {

enum class TaskKind { Combine, Cut };

struct TaskResult {
    TaskKind kind = TaskKind::Combine;
    // The terrain's count of started tasks when this one started: results arrive in this order.
    unsigned serial = 0;
    CombineResult combine;
    CutResult cut;
};

// Main thread only (the queue's calls write it, the terrain's update empties it).
struct Inbox {
    std::vector<std::shared_ptr<TaskResult>> results;
};

struct TaskInput {
    TaskKind kind = TaskKind::Combine;
    unsigned serial = 0;
    Paths shape;
    DigInput dig;
    float fingerRadius = kDefaultFingerRadius;
    float minAreaSquare = kDefaultMinAreaSquare;
};

class Worker {
public:
    // Main thread: starts the task unless one runs; false when one runs or no thread could be had (the input is
    // then left untouched for a later try).
    static bool start(const std::shared_ptr<Inbox>& inbox, TaskInput& input);
    static bool busy();
    // Blocks until no task runs; the last result then waits in the main-thread queue. For tests and benchmarks,
    // never in a frame.
    static void waitIdle();
    // The task's whole work, on the calling thread.
    static std::shared_ptr<TaskResult> run(const TaskInput& input);
};

} // namespace terrain
