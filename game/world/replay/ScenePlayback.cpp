/*
 * Turns a recorder's journal into two queues in step order and hands events out of the first. load
 * filters and sorts copies; takeEvent and dropTouchEvents then shrink the event queue. These three
 * and clear keep touchEvents equal to the touch kinds still queued, so code that changes events
 * directly has to adjust the count too.
 */
#include "game/world/replay/ScenePlayback.h"

#include "kaframework/ios/KaLog.h"

#include <algorithm>
#include <cmath>

namespace {

bool playableEvent(const RecordLw::Event& event) {
    if (event.frame() < 0) {
        return false;
    }
    // An unset field passes, since only a field that is present can hold a bad number.
    if ((event.has_x() && !std::isfinite(event.x())) || (event.has_y() && !std::isfinite(event.y())) ||
        (event.has_angle() && !std::isfinite(event.angle()))) {
        return false;
    }
    return std::all_of(event.touches().begin(), event.touches().end(), [](const RecordLw::TouchInfo& touch) {
        return std::isfinite(touch.x()) && std::isfinite(touch.y());
    });
}

// Rope cuts after the touches of their step.
int orderWithinStep(const RecordLw::Event& event) {
    return event.type() == RecordLw::Event::ROPE_CUT ? 1 : 0;
}

} // namespace

bool ScenePlayback::isTouchKind(int type) {
    return (type >= RecordLw::Event::TOUCH_DOWN && type <= RecordLw::Event::PAUSE_SWIPE) ||
           type == RecordLw::Event::TOUCH_SWIPE;
}

void ScenePlayback::load(const LwRecorder& from) {
    // This comes before source is set, because clear resets it to null.
    clear();
    source = &from;
    std::vector<RecordLw::Event> all = from.getEvents();
    std::vector<RecordLw::Snapshot> shots = from.getSnapshots();
    const size_t recorded = all.size() + shots.size();
    all.erase(std::remove_if(all.begin(), all.end(), [](const RecordLw::Event& e) { return !playableEvent(e); }),
              all.end());
    shots.erase(std::remove_if(shots.begin(), shots.end(), [](const RecordLw::Snapshot& s) { return s.frame() < 0; }),
                shots.end());
    if (all.size() + shots.size() != recorded) {
        KaLog::warning("ScenePlayback: %zu events or snapshots of the journal cannot be played; they are skipped",
                       recorded - all.size() - shots.size());
    }
    // Stable, so events with equal keys keep their journal order and a touch's down, move and up
    // stay in sequence. A cut, a down and a move recorded in step 7 become down, move, cut.
    std::stable_sort(all.begin(), all.end(), [](const RecordLw::Event& a, const RecordLw::Event& b) {
        return a.frame() != b.frame() ? a.frame() < b.frame() : orderWithinStep(a) < orderWithinStep(b);
    });
    std::stable_sort(shots.begin(), shots.end(),
                     [](const RecordLw::Snapshot& a, const RecordLw::Snapshot& b) { return a.frame() < b.frame(); });
    // getEvents returned copies, so moving from them leaves the recorder's journal whole.
    events.assign(std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()));
    snapshots.assign(std::make_move_iterator(shots.begin()), std::make_move_iterator(shots.end()));
    touchEvents = static_cast<size_t>(std::count_if(
        events.begin(), events.end(), [](const RecordLw::Event& event) { return isTouchKind(event.type()); }));
}

void ScenePlayback::clear() {
    events.clear();
    touchEvents = 0;
    snapshots.clear();
    source = nullptr;
    tapHintCountdown = 0;
    lastHintPoint = Vector(-1000, -1000);
    tapOverHeroHint = false;
}

void ScenePlayback::dropTouchEvents() {
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const RecordLw::Event& event) { return isTouchKind(event.type()); }),
                 events.end());
    touchEvents = 0;
}

RecordLw::Event ScenePlayback::takeEvent(size_t index) {
    // Moved out first, because the erase ends the slot. The index must be below events.size(); it
    // is not checked here.
    RecordLw::Event event = std::move(events[index]);
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(index));
    if (isTouchKind(event.type()) && touchEvents > 0) {
        --touchEvents;
    }
    return event;
}
