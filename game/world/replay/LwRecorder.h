#pragma once
// LwRecorder: the replay journal of the level being played. It reads the level's solution journal (its hint) from
// the bundle, records the player's inputs and the events the tracked objects report, each stamped with the fixed
// step it happened after, and snapshots the tracked objects' bodies. The scene owns two per level build: the main
// one (its journal is the hint; it records only when asked to record a solution) and a second one that records
// every play and is never read.

#include "game/world/replay/RecordableObject.h"
#include "proto/ReplayJournal.pb.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class LwRecorder : public RecordableObjectListener {
public:
    // The largest journal read: many times the largest solution shipped (under 10 KB), small enough to parse and
    // queue within a frame.
    static constexpr size_t kMaxJournalBytes = 256 * 1024;
    // The most events, snapshots, snapshot entries and swipe points a read journal may hold: the bytes alone allow
    // tens of thousands of tiny ones, each played in a step.
    static constexpr int kMaxJournalEvents = 8192;
    static constexpr int kMaxJournalSnapshots = 8192;
    static constexpr int kMaxJournalEntries = 32768;
    static constexpr int kMaxJournalTouches = 16384;
    static constexpr int kVersion = 1;
    // Snapshot rules: by the objects' own rule, or every tracked object at every step.
    enum Mode { BY_OBJECT = 0, EVERY_STEP = 1 };
    // A point of a swipe path: level coordinates and the step.
    struct PathPoint {
        float x = 0;
        float y = 0;
        int frame = 0;
    };

    // id: the level's hash text.
    explicit LwRecorder(std::string id);
    ~LwRecorder() override;
    LwRecorder(const LwRecorder&) = delete;
    LwRecorder& operator=(const LwRecorder&) = delete;

    // "replays/lightweight/<level file><suffix>", the suffix by challenge type (0 none, 1 fruit, 2 three stars).
    static std::string journalPath(const std::string& levelFile, int challengeType);
    // Reads a journal file; a missing one leaves the journal empty, a bad one is refused with a log line.
    void readFile(const std::string& path);
    // Takes the bytes as the journal: playable when they parse, carry this level's hash and version 1. A failure
    // or another level's journal clears it; each refusal says why in one log line.
    bool parse(const void* bytes, size_t length);
    // The journal's bytes; false when it cannot be written (a required field unset).
    bool serialize(std::string* out) const;

    // Clears the journal and records from now on with this snapshot mode.
    void startRecording(Mode snapshotMode);
    // Flushes and stops; with save, the journal gets the level's hash and the version. Nothing when not recording.
    void stopRecording(bool save);

    // One fixed step has ended: the step counter grows and, while recording, the snapshot is taken.
    void update();

    // The player's touches, level coordinates.
    void processTouchDown(Vector level) { addPoint(RecordLw::Event::TOUCH_DOWN, level); }
    void processTouchMove(Vector level) { addPoint(RecordLw::Event::TOUCH_MOVE, level); }
    void processTouchUp(Vector level) { addPoint(RecordLw::Event::TOUCH_UP, level); }
    // The moments a hint replay stops to show what to do.
    void addPauseTap(Vector point);
    void addPauseRatioTap(Vector fraction);
    void addPauseSwipe(Vector from, Vector to);
    void addTouchSwipe(const std::vector<PathPoint>& path, int frame);
    // What tracked objects report; untracked ones are dropped.
    void addRopeCut(RecordableObject* rope, Vector point, int segment);
    void addStarCatch(RecordableObject* star, uint32_t collectorKind);
    void addAbilityActivation(RecordableObject* controller, int ability);
    void addAbilityDeactivation(RecordableObject* controller, int ability);
    // The held-back rope cuts go into the journal.
    void dumpCachedEvents();

    // Copies of the journal's events and snapshots, in journal order.
    std::vector<RecordLw::Event> getEvents() const;
    std::vector<RecordLw::Snapshot> getSnapshots() const;
    const RecordLw::Journal& journal() const { return journalData; }

    // Tracked objects: indices are positions in registration order; a removed object leaves an empty slot.
    void addToJournal(RecordableObject* object);
    void removeFromJournal(RecordableObject* object);
    void clearTrackedObjects();
    // The object at a tracked index, or null (outside the list, or its slot emptied).
    RecordableObject* trackedAt(int index) const;
    int trackedCount() const { return static_cast<int>(tracked.size()); }

    // RecordableObjectListener.
    void onFullSyncRequested(RecordableObject*) override { fullSync = true; }
    void onDeleted(RecordableObject* object) override { removeFromJournal(object); }
    void onStarCaught(RecordableObject* star, uint32_t kind) override { addStarCatch(star, kind); }
    void onRopeCut(RecordableObject* rope, Vector point, int segment) override { addRopeCut(rope, point, segment); }
    void onAbilityActivation(RecordableObject* c, int ability) override { addAbilityActivation(c, ability); }
    void onAbilityDeactivation(RecordableObject* c, int ability) override { addAbilityDeactivation(c, ability); }

    std::string id;
    int mode = BY_OBJECT;
    bool recording = false;
    bool playable = false;
    bool fullSync = false;
    int frame = 0;

private:
    void addPoint(RecordLw::Event::Type type, Vector level);
    RecordLw::Event* append(RecordLw::Event::Type type);
    // The object's index when it is tracked and its slot still holds it, else -1.
    int indexOfTracked(RecordableObject* object) const;
    // What of the journal lies beyond the counts it may hold ("" when nothing does).
    std::string overCounts() const;

    RecordLw::Journal journalData;
    std::vector<RecordableObject*> tracked;
    std::unordered_map<RecordableObject*, int> indexOf;
    std::vector<RecordLw::Event> pending;
};
