// The elements' state machine: which callback a pair runs when registrations overlap, what an unregistered
// transition does, and the order of callback and switch.

#include "game/elements/state/StateComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests drive a StateComponent through small sets of these states and compare the state it
// ends in with a log its callbacks write. A machine starts knowing only A; a test adds the other
// states, then registers transitions as single pairs or from any state, then moves. That order
// matters, because a registration covers only states already added, and a later one for the same
// pair replaces the earlier.
enum class Mode : int { A, B, C, D };

// The callbacks hold the machine's address, so it must not be copied or moved once built. The log
// is declared before the states so that it is built first and destroyed last.
struct Machine {
    std::vector<std::string> log;
    StateComponent<Mode> states{State<Mode>::create(Mode::A, [this](float) { log.push_back("update A"); })};

    std::function<void()> note(const std::string& text) {
        // The text is captured by value, since the parameter may refer to a temporary that is gone
        // when the transition runs.
        return [this, text] { log.push_back(text); };
    }
};

TEST(StateComponent, RegistrationsDecideWhichCallbackRuns) {
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so each case gets its
        // machine as an argument and shares nothing with the others.
        void (*registerAll)(Machine&);
        std::vector<Mode> moves;
        Mode endsIn;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"a pair registered after the from-any group replaces its copy",
         [](Machine& m) {
             m.states.addState(State<Mode>::create(Mode::B, nullptr));
             // With A and B known and B the target, the group comes down to the one pair A to B,
             // which the next line registers again.
             m.states.addTransitionFromAny(Mode::B, m.note("any"));
             m.states.addTransition(Mode::A, Mode::B, m.note("pair"));
         },
         {Mode::B},
         Mode::B,
         {"pair"}},
        {"a from-any group registered after a pair replaces it",
         [](Machine& m) {
             m.states.addState(State<Mode>::create(Mode::B, nullptr));
             m.states.addTransition(Mode::A, Mode::B, m.note("pair"));
             m.states.addTransitionFromAny(Mode::B, m.note("any"));
         },
         {Mode::B},
         Mode::B,
         {"any"}},
        {"an unregistered transition runs nothing and stays",
         [](Machine& m) {
             m.states.addState(State<Mode>::create(Mode::B, nullptr));
             // C is added as a state, so the move fails for want of a pair from A to C and not
             // because its target is unknown.
             m.states.addState(State<Mode>::create(Mode::C, nullptr));
             m.states.addTransition(Mode::A, Mode::B, m.note("a-b"));
         },
         {Mode::C},
         Mode::A,
         {}},
        {"the from-any group leaves out the target and states added later",
         [](Machine& m) {
             m.states.addState(State<Mode>::create(Mode::B, nullptr));
             m.states.addTransitionFromAny(Mode::B, m.note("any"));
             m.states.addState(State<Mode>::create(Mode::C, nullptr));
             // The first move logs "any". From B there is no pair to B or to C, so the other two
             // moves run nothing and the machine stays in B.
             m.states.addTransition(Mode::A, Mode::C, m.note("a-c"));
         },
         {Mode::B, Mode::B, Mode::C},
         Mode::B,
         {"any"}},
        {"a transition to the current state needs its own registration",
         [](Machine& m) { m.states.addTransition(Mode::A, Mode::A, m.note("a-a")); },
         {Mode::A, Mode::A},
         Mode::A,
         {"a-a", "a-a"}},
        {"a pair from an unknown state is not registered",
         [](Machine& m) {
             // C is unknown at this point, so the pair is dropped, and adding C on the next line
             // does not bring it back. The second move, C to A, therefore stays in C.
             m.states.addTransition(Mode::C, Mode::A, m.note("c-a"));
             m.states.addState(State<Mode>::create(Mode::C, nullptr));
             m.states.addTransition(Mode::A, Mode::C, m.note("a-c"));
         },
         {Mode::C, Mode::A},
         Mode::C,
         {"a-c"}},
        {"an empty callback still switches",
         [](Machine& m) {
             m.states.addState(State<Mode>::create(Mode::D, nullptr));
             // The pair counts as registered although its callback is empty. The empty function
             // must be skipped, as calling it would throw.
             m.states.addTransition(Mode::A, Mode::D, nullptr);
         },
         {Mode::D},
         Mode::D,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        c.registerAll(m);
        for (Mode move : c.moves) {
            m.states.makeTransition(move);
        }
        // The log alone cannot tell a refused move from one with an empty callback, as both leave
        // it empty; the end state can.
        EXPECT_EQ(m.states.current(), c.endsIn);
        EXPECT_EQ(m.log, c.log);
    }
}

TEST(StateComponent, ASecondStateOfAnIdKeepsTheFirstAndItsUpdate) {
    Machine m;
    m.states.addState(State<Mode>::create(Mode::A, [&m](float) { m.log.push_back("second A"); }));
    m.states.update(0.1f);
    EXPECT_EQ(m.log, (std::vector<std::string>{"update A"}));
}

TEST(StateComponent, TheCallbackSeesTheOldStateAndAnInnerMoveIsOverwritten) {
    Machine m;
    m.states.addState(State<Mode>::create(Mode::B, nullptr));
    m.states.addState(State<Mode>::create(Mode::C, nullptr));
    // D is never added to this machine, so the check for A below can pass only if the callback
    // ran.
    Mode seen = Mode::D;
    // Without this pair the inner move would be refused, and ending in B would prove nothing about
    // overwriting.
    m.states.addTransition(Mode::A, Mode::C, nullptr);
    m.states.addTransition(Mode::A, Mode::B, [&] {
        seen = m.states.current();
        // The callback runs before the switch, so this move starts from A and reaches C. The outer
        // move then finishes and sets B over it.
        m.states.makeTransition(Mode::C);
    });
    m.states.makeTransition(Mode::B);
    EXPECT_EQ(seen, Mode::A);
    EXPECT_EQ(m.states.current(), Mode::B);
}

TEST(StateComponent, OnlyTheCurrentStatesUpdateRunsAndAStateWithoutOneIsSkipped) {
    float total = 0;
    StateComponent<Mode> states(State<Mode>::create(Mode::A, [&](float dt) { total += dt; }));
    states.addState(State<Mode>::create(Mode::B, nullptr));
    states.addState(State<Mode>::create(Mode::C, [&](float dt) { total += 10 * dt; }));
    // Both groups are registered after all three states are added, so the moves used below, A to B
    // and B to C, each have a pair.
    states.addTransitionFromAny(Mode::B, nullptr);
    states.addTransitionFromAny(Mode::C, nullptr);
    states.update(1);
    states.makeTransition(Mode::B);
    states.update(1);
    states.makeTransition(Mode::C);
    states.update(1);
    // A adds 1, B adds nothing and C adds 10 times 1. The factor of 10 shows which update ran: a
    // second run of A's would give 12 or, in place of C's, 2.
    EXPECT_EQ(total, 11);
}

} // namespace
