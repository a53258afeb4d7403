// The replay journal and its recorder: what a journal read from outside is taken as (playable, kept but not played,
// refused), the order and content of recorded events, snapshots by the objects' rule, and tracked objects that go.

#include "game/world/replay/LwRecorder.h"
#include "game/world/replay/ScenePlayback.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The level each recorder below is made for. The journals meant to be playable carry this same
// string in field 1, and the "another level" case is refused only because its field 1 differs.
const std::string kHash = "0123456789abcdef0123456789abcdef";

// An object whose snapshot is its own numbers; it wants one every third step.
class Box : public RecordableObject {
public:
    // The rule counts recorder steps: with the first update as step 1, BY_OBJECT recording takes
    // its first snapshot of a Box at step 3.
    bool wouldSaveObjectState(int frame) const override { return frame % 3 == 0; }
    // The velocity is written only on request, so has_vx() in a saved state tells a full snapshot
    // from one taken by the object's own rule.
    void dumpObjectState(BodyState* state, int, bool withVelocities) override {
        state->x = x;
        state->y = 2;
        state->angle = 0.5f;
        if (withVelocities) {
            state->vx = 1;
        }
    }
    // Reports a cut to whoever listens to this box. The recorder hears it only after addToJournal;
    // a box that was never added reports to nobody.
    void cut(Vector at, int link) {
        notify([&](RecordableObjectListener* l) { l->onRopeCut(this, at, link); });
    }
    void caught(uint32_t kind) {
        notify([&](RecordableObjectListener* l) { l->onStarCaught(this, kind); });
    }
    float x = 1;
};

// Wire bytes: a varint field, a length-delimited one.
std::string varint(int field, uint64_t value) {
    // The tag is one byte, the field number above three bits of wire type 0, so this helper only
    // serves fields 1 to 15. varint(2, 13) gives the bytes 0x10 0x0d.
    std::string out(1, static_cast<char>(field << 3));
    // Seven bits go out at a time, lowest first, with 0x80 set while more follow: 300 becomes 0xac
    // 0x02. The loop runs at least once because zero still needs its one byte.
    do {
        out += static_cast<char>((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
        value >>= 7;
    } while (value);
    return out;
}
std::string bytesField(int field, const std::string& payload) {
    // The length is a single byte, which is valid only for payloads up to 127 bytes. Larger
    // messages go through longField.
    return std::string(1, static_cast<char>(field << 3 | 2)) + static_cast<char>(payload.size()) + payload;
}
// A length-delimited field of any length.
std::string longField(int field, const std::string& payload) {
    // Borrows varint for the length alone: called with field 0, it puts one tag byte in front, and
    // substr(1) takes that off again.
    std::string length = varint(0, payload.size()).substr(1);
    return std::string(1, static_cast<char>(field << 3 | 2)) + length + payload;
}
std::string times(int n, const std::string& piece) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}
std::string journalBytes(const std::string& hash, int version, const std::string& more = "") {
    // A negative version leaves field 2 out altogether, which differs from writing a zero.
    // Whatever is in more follows as ready-made wire bytes.
    return bytesField(1, hash) + (version >= 0 ? varint(2, static_cast<uint64_t>(version)) : "") + more;
}

TEST(ReplayJournalTest, AJournalFromOutsideIsPlayableOnlyWhenWholeAndOfThisLevel) {
    const std::string good = journalBytes(kHash, 1);
    struct Case {
        const char* what;
        std::string bytes;
        bool playable;
        bool kept;
        // Null means that the log is not looked at for this case, not that it must be empty.
        const char* logged;
    };
    // The limit cases go just past each limit while staying small enough to reach that check.
    // Where the excess is split over several messages, the division may round down, so one is
    // added to each share: four snapshots of N / 4 + 1 entries hold at least N + 1 together. The
    // strings with zero bytes inside pass their length, since they would otherwise end at the
    // first zero.
    const Case cases[] = {
        {"no events, no snapshots", good, true, true, nullptr},
        {"version 2", journalBytes(kHash, 2), false, true, "version 2"},
        {"no version", journalBytes(kHash, -1), false, false, "unreadable"},
        {"another level", journalBytes("ffff", 1), false, false, "belongs to level ffff"},
        {"an event of type 13", journalBytes(kHash, 1, bytesField(4, varint(1, 5) + varint(2, 13))), false, false,
         "unreadable"},
        {"truncated", good.substr(0, good.size() - 1), false, false, "unreadable"},
        {"nonsense", std::string("\xff\xff\xff\xff\x0f garbage", 14), false, false, "unreadable"},
        {"empty", "", false, false, "unreadable"},
        {"oversized", std::string(LwRecorder::kMaxJournalBytes + 1, '\0'), false, false, "refused"},
        // Within the bytes, more than a journal may hold: each would be played in a step.
        {"too many events",
         journalBytes(kHash, 1, times(LwRecorder::kMaxJournalEvents + 1, bytesField(4, varint(1, 0) + varint(2, 1)))),
         false, false, "more events"},
        {"too many snapshots",
         journalBytes(kHash, 1, times(LwRecorder::kMaxJournalSnapshots + 1, bytesField(3, varint(1, 0)))), false, false,
         "more snapshots"},
        {"too many snapshot entries",
         journalBytes(kHash, 1,
                      times(4, longField(3, varint(1, 0) + times(LwRecorder::kMaxJournalEntries / 4 + 1,
                                                                 bytesField(2, varint(1, 0)))))),
         false, false, "more snapshot entries"},
        {"too many swipe points",
         journalBytes(kHash, 1,
                      times(2, longField(4, varint(1, 0) + varint(2, 12) +
                                                times(LwRecorder::kMaxJournalTouches / 2 + 1,
                                                      bytesField(10, std::string("\x0d\0\0\0\0\x15\0\0\0\0", 10)))))),
         false, false, "more swipe points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Log and recorder are new for each case, so the count of one line below belongs to this
        // journal alone.
        brixtest::LogCapture log;
        LwRecorder recorder(kHash);
        EXPECT_EQ(recorder.parse(c.bytes.data(), c.bytes.size()), c.playable);
        EXPECT_EQ(recorder.playable, c.playable);
        // The level hash shows whether the journal was kept: a refused one leaves the recorder's
        // journal without it, while version 2 stays readable although it may not be played.
        EXPECT_EQ(recorder.journal().has_level_hash(), c.kept);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
            EXPECT_EQ(log.lines().size(), 1u);
        }
    }
}

TEST(ReplayJournalTest, UnknownValuesAreKeptAndWrittenBack) {
    // A collector of 7 and a field 20 the format does not name.
    const std::string event = varint(1, 4) + varint(2, 8) + varint(8, 7);
    // Field 20 has the tag 20 << 3 = 160, too big for the single tag byte of varint(), so its two
    // tag bytes are written out by hand.
    const std::string bytes = journalBytes(kHash, 1, bytesField(4, event) + std::string("\xa0\x01\x2a", 3));
    LwRecorder recorder(kHash);
    ASSERT_TRUE(recorder.parse(bytes.data(), bytes.size()));
    ASSERT_EQ(recorder.journal().events_size(), 1);
    EXPECT_FALSE(recorder.journal().events(0).has_collector());
    std::string written;
    ASSERT_TRUE(recorder.serialize(&written));
    // The comparison is byte for byte, so order counts too. Both unknown values stand last in
    // their messages, which is where protobuf writes unknown fields.
    EXPECT_EQ(written, bytes);
}

TEST(ReplayJournalTest, TheRecorderWritesEventsAsTheyComeAndCutsAtTheNextPause) {
    Box rope, star, untracked;
    LwRecorder recorder(kHash);
    // The order of these calls fixes the indices that events and snapshots refer to: the rope
    // becomes 0 and the star 1.
    recorder.addToJournal(&rope);
    recorder.addToJournal(&star);
    recorder.startRecording(LwRecorder::BY_OBJECT);
    recorder.update();
    recorder.processTouchDown(Vector(10, 20));
    recorder.processTouchDown(Vector(11, 21));
    rope.cut(Vector(5, 6), 3);
    // This box was never added, so its cut must leave no event behind.
    untracked.cut(Vector(1, 1), 1);
    recorder.addPauseSwipe(Vector(0, 0), Vector(10, 10));
    recorder.update();
    star.caught(0x40);
    star.caught(0x4000);
    rope.cut(Vector(7, 8), 4);
    recorder.stopRecording(true);
    // A second stop must change nothing. If it wrote the held cut again, the list below would have
    // eight events instead of seven.
    recorder.stopRecording(true);

    const std::vector<RecordLw::Event> events = recorder.getEvents();
    std::vector<std::pair<int, int>> typesAndFrames;
    for (const RecordLw::Event& e : events) {
        typesAndFrames.emplace_back(e.type(), e.frame());
    }
    // The first cut was made before the pause swipe yet stands after it, still with step 1: a cut
    // is held back and keeps the step it was made in. The last cut is in the list although no
    // update followed it, so stopping writes out what is held.
    EXPECT_EQ(typesAndFrames,
              (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {6, 1}, {7, 1}, {8, 2}, {8, 2}, {7, 2}}));
    EXPECT_FLOAT_EQ(events[2].x(), 5);
    // A swipe is stored as its middle and direction: from (0, 0) to (10, 10) that is x = 5 and an
    // angle of 45 degrees in radians.
    EXPECT_FLOAT_EQ(events[2].angle(), 0.78539819f);
    EXPECT_EQ(events[3].object_index(), 0);
    EXPECT_EQ(events[3].segment(), 3);
    // The kind given to caught() is reduced to a collector: 0x40 is stored as CANDY, and 0x4000,
    // which has no name of its own here, as OTHER.
    EXPECT_EQ(events[4].collector(), RecordLw::Event::CANDY);
    EXPECT_EQ(events[5].collector(), RecordLw::Event::OTHER);
    EXPECT_EQ(recorder.journal().level_hash(), kHash);
    EXPECT_EQ(recorder.journal().version(), 1);

    // The saved journal is this level's solution.
    std::string bytes;
    ASSERT_TRUE(recorder.serialize(&bytes));
    LwRecorder reader(kHash);
    EXPECT_TRUE(reader.parse(bytes.data(), bytes.size()));
    EXPECT_EQ(reader.getEvents().size(), events.size());
}

TEST(ReplayJournalTest, SnapshotsFollowTheObjectsRuleAndSkipObjectsThatWent) {
    LwRecorder recorder(kHash);
    Box first;
    auto second = std::make_unique<Box>();
    Box third;
    recorder.addToJournal(&first);
    recorder.addToJournal(second.get());
    recorder.addToJournal(&third);
    recorder.startRecording(LwRecorder::BY_OBJECT);
    recorder.update();
    recorder.update();
    recorder.update();
    // The object is destroyed while still tracked. The recorder must let go of it, or the next
    // snapshot would read freed memory.
    second.reset();
    recorder.fullSync = true;
    recorder.update();
    // Starting again discards the snapshots of steps 3 and 4 but goes on counting steps, so the
    // only one left is from step 5.
    recorder.startRecording(LwRecorder::EVERY_STEP);
    recorder.update();
    recorder.stopRecording(true);

    const std::vector<RecordLw::Snapshot> snapshots = recorder.getSnapshots();
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].frame(), 5);
    ASSERT_EQ(snapshots[0].objects_size(), 2);
    // The third box keeps index 2 after the second has gone. Moving it up would make indices
    // already written point at the wrong object.
    EXPECT_EQ(snapshots[0].objects(1).index(), 2);
    // The full sync asked for earlier was used up by step 4, so this snapshot has no velocities.
    EXPECT_FALSE(snapshots[0].objects(0).state().has_vx());
    EXPECT_EQ(recorder.trackedAt(1), nullptr);
    EXPECT_EQ(recorder.trackedAt(2), &third);
    EXPECT_EQ(recorder.trackedAt(3), nullptr);
}

TEST(ReplayJournalTest, AFullSyncSavesEveryObjectWithVelocities) {
    LwRecorder recorder(kHash);
    Box box;
    recorder.addToJournal(&box);
    recorder.startRecording(LwRecorder::BY_OBJECT);
    recorder.update();
    // The request is served by the next update. Step 2 is no multiple of 3, so only the request
    // can explain a snapshot there; step 3 then follows the ordinary rule.
    recorder.onFullSyncRequested(&box);
    recorder.update();
    recorder.update();
    const std::vector<RecordLw::Snapshot> snapshots = recorder.getSnapshots();
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0].frame(), 2);
    EXPECT_TRUE(snapshots[0].objects(0).state().has_vx());
    EXPECT_EQ(snapshots[1].frame(), 3);
    EXPECT_FALSE(snapshots[1].objects(0).state().has_vx());
}

TEST(ReplayJournalTest, PlaybackSortsByStepPutsCutsAfterTouchesAndDropsWhatCannotBePlayed) {
    RecordLw::Journal journal;
    journal.set_level_hash(kHash);
    journal.set_version(1);
    // Events are added out of step order on purpose, and the cut of step 4 stands before the touch
    // of the same step. Sorting by step alone would leave that cut in front.
    auto add = [&](int frame, RecordLw::Event::Type type, float x = 0) {
        RecordLw::Event* e = journal.add_events();
        e->set_frame(frame);
        e->set_type(type);
        e->set_x(x);
    };
    add(9, RecordLw::Event::TOUCH_UP);
    add(4, RecordLw::Event::PAUSE_SWIPE);
    add(4, RecordLw::Event::ROPE_CUT);
    add(4, RecordLw::Event::TOUCH_MOVE);
    add(-3, RecordLw::Event::TOUCH_DOWN);
    add(5, RecordLw::Event::TOUCH_MOVE, NAN);
    add(2, RecordLw::Event::STAR_CATCH);
    journal.add_snapshots()->set_frame(8);
    journal.add_snapshots()->set_frame(3);
    const std::string bytes = journal.SerializeAsString();
    LwRecorder recorder(kHash);
    ASSERT_TRUE(recorder.parse(bytes.data(), bytes.size()));

    brixtest::LogCapture log;
    ScenePlayback playback;
    playback.load(recorder);
    std::vector<int> types;
    for (const RecordLw::Event& e : playback.events) {
        types.push_back(e.type());
    }
    // Steps 2, 4, 4, 4 and 9 remain. The event at step -3 and the one with a NaN coordinate are
    // the two the log counts.
    EXPECT_EQ(types, (std::vector<int>{8, 6, 2, 7, 3}));
    EXPECT_EQ(playback.snapshots.front().frame(), 3);
    EXPECT_TRUE(log.contains("2 events or snapshots"));
    EXPECT_TRUE(playback.hasTouchEvents());
    playback.dropTouchEvents();
    types.clear();
    for (const RecordLw::Event& e : playback.events) {
        types.push_back(e.type());
    }
    // The pause swipe goes with the touches, so only the star catch and the rope cut stay.
    EXPECT_EQ(types, (std::vector<int>{8, 7}));
    EXPECT_FALSE(playback.hasTouchEvents());

    // Taken one by one (8, 6, 2, 7, 3): the touches are counted down with them, the last one taken last.
    playback.load(recorder);
    std::vector<bool> touchesLeft;
    while (!playback.events.empty()) {
        playback.takeEvent(0);
        touchesLeft.push_back(playback.hasTouchEvents());
    }
    EXPECT_EQ(touchesLeft, (std::vector<bool>{true, true, true, true, false}));
}

TEST(ReplayJournalTest, JournalPathsFollowTheChallenge) {
    // The same level gets a different file for each challenge number, so one solution does not
    // overwrite another.
    EXPECT_EQ(LwRecorder::journalPath("a.xml", 0), "replays/lightweight/a.xml.rep.lw");
    EXPECT_EQ(LwRecorder::journalPath("a.xml", 1), "replays/lightweight/a.xml.fruit_challenge.rep.lw");
    EXPECT_EQ(LwRecorder::journalPath("a.xml", 2), "replays/lightweight/a.xml.challenge.rep.lw");
}

} // namespace
