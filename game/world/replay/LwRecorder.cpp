/*
 * Records a level run as a journal of events and object snapshots, and loads a stored journal for
 * playback. Objects are registered with addToJournal(), and the journal names them by their slot
 * in tracked, so a slot keeps its number until clearTrackedObjects(). update() moves the frame on
 * and writes snapshots, while the add methods append events. Rope cuts wait in pending until a
 * gesture or stopRecording() moves them over. parse() and startRecording() share journalData, so
 * starting a recording discards a loaded journal.
 */
#include "game/world/replay/LwRecorder.h"

#include "kaframework/ios/KaLog.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

RecordLw::Event::Collector collectorOf(uint32_t kind) {
    // The kind is compared as a whole value, not bit by bit: 0x840 matches neither 0x800 nor 0x40
    // and gives OTHER.
    switch (kind) {
    case 0x800:
        return RecordLw::Event::HERO;
    case 0x40:
        return RecordLw::Event::CANDY;
    case 0x100:
        return RecordLw::Event::WALKING_CANDY;
    default:
        return RecordLw::Event::OTHER;
    }
}

} // namespace

LwRecorder::LwRecorder(std::string levelId) : id(std::move(levelId)) {}

LwRecorder::~LwRecorder() {
    // The recorder does not own the tracked objects; it only takes itself off their listener lists
    // so that they do not call a dead recorder. An object that is destroyed earlier must have left
    // through removeFromJournal(), or this loop would use a dangling pointer.
    for (RecordableObject* object : tracked) {
        if (object) {
            object->removeRecordListener(this);
        }
    }
}

// Level file "3_5" with challenge type 2 gives "replays/lightweight/3_5.challenge.rep.lw"; types
// other than 1 and 2 get the plain suffix.
std::string LwRecorder::journalPath(const std::string& levelFile, int challengeType) {
    const char* suffix = challengeType == 2   ? ".challenge.rep.lw"
                         : challengeType == 1 ? ".fruit_challenge.rep.lw"
                                              : ".rep.lw";
    return "replays/lightweight/" + levelFile + suffix;
}

void LwRecorder::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file is no error: nothing is logged, and playable and the journal stay as they
    // were.
    if (!in) {
        return;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // The size is checked before reading so that a huge file is not brought into memory. tellg()
    // gives -1 on failure, which the first test catches.
    if (size < 0 || static_cast<size_t>(size) > kMaxJournalBytes) {
        KaLog::warning("LwRecorder: the journal %s is larger than %zu bytes; no hint for this level", path.c_str(),
                       kMaxJournalBytes);
        playable = false;
        return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    parse(bytes.data(), bytes.size());
}

bool LwRecorder::parse(const void* bytes, size_t length) {
    // Cleared first so that the early returns below leave the journal unplayable. They also empty
    // journalData, but a journal of another version keeps its data and is merely not played.
    playable = false;
    // Must come before the parse, which takes the length as an int.
    if (length > kMaxJournalBytes) {
        KaLog::warning("LwRecorder: a journal of %zu bytes is refused", length);
        journalData.Clear();
        return false;
    }
    // Partial parse and our own check of the required fields: one log line of ours, none of the runtime's.
    if (!journalData.ParsePartialFromArray(bytes, static_cast<int>(length)) || !journalData.IsInitialized()) {
        KaLog::warning("LwRecorder: the journal of level %s is unreadable; no hint", id.c_str());
        journalData.Clear();
        return false;
    }
    if (const std::string over = overCounts(); !over.empty()) {
        KaLog::warning("LwRecorder: the journal of level %s holds more %s than a journal may; no hint", id.c_str(),
                       over.c_str());
        journalData.Clear();
        return false;
    }
    // id is compared with the hash that stopRecording() stored, so a journal made for different
    // level content is refused.
    if (journalData.level_hash() != id) {
        KaLog::warning("LwRecorder: the journal belongs to level %s, not %s; no hint", journalData.level_hash().c_str(),
                       id.c_str());
        journalData.Clear();
        return false;
    }
    playable = journalData.version() == kVersion;
    if (!playable) {
        KaLog::warning("LwRecorder: the journal of level %s has version %d; it is not played", id.c_str(),
                       journalData.version());
    }
    return playable;
}

// Names the first kind of content that passes its limit, or returns an empty string. Entries and
// swipe points are summed over the whole journal, because a limit on snapshots or events says
// nothing about how much one of them holds. A count equal to its limit is accepted.
std::string LwRecorder::overCounts() const {
    if (journalData.events_size() > kMaxJournalEvents) {
        return "events";
    }
    if (journalData.snapshots_size() > kMaxJournalSnapshots) {
        return "snapshots";
    }
    long entries = 0;
    for (const RecordLw::Snapshot& snapshot : journalData.snapshots()) {
        entries += snapshot.objects_size();
    }
    if (entries > kMaxJournalEntries) {
        return "snapshot entries";
    }
    long touches = 0;
    for (const RecordLw::Event& event : journalData.events()) {
        touches += event.touches_size();
    }
    return touches > kMaxJournalTouches ? "swipe points" : "";
}

bool LwRecorder::serialize(std::string* out) const {
    // Fails on a null out, and while a required field of the message is still unset.
    return out && journalData.IsInitialized() && journalData.SerializeToString(out);
}

// The frame counter and the tracked objects are left as they are, so objects registered beforehand
// keep their slots and the first recorded frame need not be 1.
void LwRecorder::startRecording(Mode snapshotMode) {
    journalData.Clear();
    pending.clear();
    mode = snapshotMode;
    fullSync = false;
    recording = true;
}

void LwRecorder::stopRecording(bool save) {
    if (!recording) {
        return;
    }
    // Rope cuts still waiting would otherwise miss this journal and be cleared by the next
    // startRecording().
    dumpCachedEvents();
    recording = false;
    if (save) {
        journalData.set_level_hash(id);
        journalData.set_version(kVersion);
    }
}

void LwRecorder::update() {
    // The frame advances even when nothing is being recorded.
    ++frame;
    if (!recording) {
        return;
    }
    RecordLw::Snapshot* snapshot = nullptr;
    for (size_t i = 0; i < tracked.size(); ++i) {
        RecordableObject* object = tracked[i];
        if (!object || !object->canSaveObjectState()) {
            continue;
        }
        // An object is written if it reports a change for this frame, if a full sync is due, or if
        // the mode is EVERY_STEP.
        if (!object->wouldSaveObjectState(frame) && !fullSync && mode != EVERY_STEP) {
            continue;
        }
        // The snapshot is made for the first object that needs it, so a frame in which nothing is
        // written adds none.
        if (!snapshot) {
            snapshot = journalData.add_snapshots();
            snapshot->set_frame(frame);
        }
        RecordLw::ObjectState* entry = snapshot->add_objects();
        BodyState state;
        object->dumpObjectState(&state, frame, fullSync);
        // These are optionals, so the test is for presence: an x of 0 that was set is still
        // written. With no field set, the entry carries just the object's index.
        if (state.x || state.y || state.angle || state.vx || state.vy || state.angularVelocity) {
            RecordLw::PhysicalState* physical = entry->mutable_state();
            auto put = [](const std::optional<float>& value, auto setter) {
                if (value) {
                    setter(*value);
                }
            };
            put(state.x, [&](float v) { physical->set_x(v); });
            put(state.y, [&](float v) { physical->set_y(v); });
            put(state.angle, [&](float v) { physical->set_angle(v); });
            put(state.vx, [&](float v) { physical->set_vx(v); });
            put(state.vy, [&](float v) { physical->set_vy(v); });
            put(state.angularVelocity, [&](float v) { physical->set_angular_velocity(v); });
        }
        // The index is the slot in tracked, the same number that events store and trackedAt()
        // resolves.
        entry->set_index(static_cast<int32_t>(i));
    }
    // A full sync covers a single recorded update.
    fullSync = false;
}

// Does not look at recording itself; the callers test it first. The returned event belongs to
// journalData.
RecordLw::Event* LwRecorder::append(RecordLw::Event::Type type) {
    RecordLw::Event* event = journalData.add_events();
    event->set_frame(frame);
    event->set_type(type);
    return event;
}

void LwRecorder::addPoint(RecordLw::Event::Type type, Vector level) {
    if (!recording) {
        return;
    }
    RecordLw::Event* event = append(type);
    event->set_x(level.x);
    event->set_y(level.y);
}

// The tap is appended before the waiting rope cuts are flushed, so the cuts follow it in the
// journal. The other gestures keep the same order.
void LwRecorder::addPauseTap(Vector point) {
    addPoint(RecordLw::Event::PAUSE_TAP, point);
    dumpCachedEvents();
}

void LwRecorder::addPauseRatioTap(Vector fraction) {
    addPoint(RecordLw::Event::PAUSE_RATIO_TAP, fraction);
    dumpCachedEvents();
}

void LwRecorder::addPauseSwipe(Vector from, Vector to) {
    if (!recording) {
        return;
    }
    RecordLw::Event* event = append(RecordLw::Event::PAUSE_SWIPE);
    // A swipe is reduced to its midpoint and direction; its length is not kept. From (0, 0) to
    // (10, 10) it stores (5, 5) and an angle of about 0.785 radians.
    event->set_x((from.x + to.x) * 0.5f);
    event->set_y((from.y + to.y) * 0.5f);
    event->set_angle(std::atan2(to.y - from.y, to.x - from.x));
    dumpCachedEvents();
}

void LwRecorder::addTouchSwipe(const std::vector<PathPoint>& path, int pathFrame) {
    if (!recording) {
        return;
    }
    RecordLw::Event* event = append(RecordLw::Event::TOUCH_SWIPE);
    // Replaces the current frame that append() set with the frame given for the path, so events in
    // the journal are not necessarily in frame order.
    event->set_frame(pathFrame);
    for (const PathPoint& point : path) {
        RecordLw::TouchInfo* touch = event->add_touches();
        touch->set_x(point.x);
        touch->set_y(point.y);
        touch->set_frame(point.frame);
    }
    dumpCachedEvents();
}

int LwRecorder::indexOfTracked(RecordableObject* object) const {
    const auto found = indexOf.find(object);
    // The slot is compared with the pointer as well, because removeFromJournal() can leave an
    // entry in indexOf whose slot is already null; such an object gives -1.
    if (found == indexOf.end() || found->second < 0 || found->second >= static_cast<int>(tracked.size()) ||
        tracked[static_cast<size_t>(found->second)] != object) {
        return -1;
    }
    return found->second;
}

void LwRecorder::addRopeCut(RecordableObject* rope, Vector point, int segment) {
    const int index = indexOfTracked(rope);
    if (!recording || index < 0) {
        return;
    }
    // Built outside the journal and queued, so that the cut lands after the gesture that flushes
    // it. A rope that is not tracked is ignored.
    RecordLw::Event event;
    event.set_frame(frame);
    event.set_type(RecordLw::Event::ROPE_CUT);
    event.set_x(point.x);
    event.set_y(point.y);
    event.set_object_index(index);
    event.set_segment(segment);
    pending.push_back(std::move(event));
}

void LwRecorder::addStarCatch(RecordableObject* star, uint32_t collectorKind) {
    const int index = indexOfTracked(star);
    if (!recording || index < 0) {
        return;
    }
    // Goes straight into the journal, so it can stand before a rope cut that happened earlier but
    // is still waiting.
    RecordLw::Event* event = append(RecordLw::Event::STAR_CATCH);
    event->set_object_index(index);
    event->set_collector(collectorOf(collectorKind));
}

void LwRecorder::addAbilityActivation(RecordableObject* controller, int ability) {
    const int index = indexOfTracked(controller);
    if (!recording || index < 0) {
        // Without a slot there is no index for playback to resolve, so an untracked controller is
        // ignored; deactivation follows the same rule.
        return;
    }
    RecordLw::Event* event = append(RecordLw::Event::ABILITY_ACTIVATION);
    event->set_object_index(index);
    event->set_ability(ability);
}

void LwRecorder::addAbilityDeactivation(RecordableObject* controller, int ability) {
    const int index = indexOfTracked(controller);
    if (!recording || index < 0) {
        return;
    }
    RecordLw::Event* event = append(RecordLw::Event::ABILITY_DEACTIVATION);
    event->set_object_index(index);
    event->set_ability(ability);
}

void LwRecorder::dumpCachedEvents() {
    // Events are moved out in the order they were queued, and pending is then emptied of the
    // moved-from shells.
    for (RecordLw::Event& event : pending) {
        *journalData.add_events() = std::move(event);
    }
    pending.clear();
}

std::vector<RecordLw::Event> LwRecorder::getEvents() const {
    // Returns copies, so the result stays valid when the journal is cleared or replaced.
    return {journalData.events().begin(), journalData.events().end()};
}

std::vector<RecordLw::Snapshot> LwRecorder::getSnapshots() const {
    return {journalData.snapshots().begin(), journalData.snapshots().end()};
}

void LwRecorder::addToJournal(RecordableObject* object) {
    if (!object) {
        return;
    }
    // Slots are only added at the end. An object registered twice gets two slots, and indexOf then
    // points at the later one.
    tracked.push_back(object);
    object->addRecordListener(this);
    indexOf[object] = static_cast<int>(tracked.size()) - 1;
}

void LwRecorder::removeFromJournal(RecordableObject* object) {
    if (!object) {
        return;
    }
    object->removeRecordListener(this);
    const auto found = indexOf.find(object);
    if (found == indexOf.end()) {
        return;
    }
    bool emptied = false;
    // The slot is set to null instead of erased, so later objects keep their numbers: with A, B
    // and C tracked, removing B leaves C at 2. The loop runs to the end because an object may hold
    // several slots.
    for (RecordableObject*& slot : tracked) {
        if (slot == object) {
            slot = nullptr;
            emptied = true;
        }
    }
    // The first removal leaves the indexOf entry behind; a second call finds no slot to empty and
    // erases it.
    if (!emptied) {
        indexOf.erase(found);
    }
}

void LwRecorder::clearTrackedObjects() {
    for (RecordableObject* object : tracked) {
        if (object) {
            object->removeRecordListener(this);
        }
    }
    // Both containers are emptied together, and numbering starts again at 0. Indices already in a
    // journal refer to the old numbering.
    tracked.clear();
    indexOf.clear();
}

RecordableObject* LwRecorder::trackedAt(int index) const {
    // Gives null for an index out of range and also for a slot whose object has been removed, so
    // callers must test the result.
    return index >= 0 && index < static_cast<int>(tracked.size()) ? tracked[static_cast<size_t>(index)] : nullptr;
}
