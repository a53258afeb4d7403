#pragma once
// The hero's forms, environments, acts and bump directions, with the names the developer trace line prints.

namespace gobbo {

enum State : int { PLAIN = 0, TINY = 1, MOUSE = 2, BIRD = 3, DRAGON = 4, FISH = 5, GHOST = 6, DANGLING = 7 };

enum Environment : int { GROUND = 0, AIR = 1, WATER = 2 };

enum Act : int {
    IDLE = 0,
    WTF = 1,
    OPEN_MOUTH = 2,
    CLOSE_MOUTH = 3,
    CHEW = 4,
    TURN = 5,
    ROLL = 6,
    SLIDE_LEFT = 7,
    SLIDE_RIGHT = 8,
    STANDUP_LEFT = 9,
    STANDUP_RIGHT = 10,
    STANDUP = 11,
    STANDUP_ROTATION = 12,
    DIVE = 13,
    BUMP_VERTICAL = 14,
    BUMP_HORIZONTAL = 15,
    PUNCH = 16,
    PUZZLE = 17,
    EXCITE = 18,
    GREETENG = 19,
    LOOK_UP = 20,
    LOOK_LEFT = 21,
    LOOK_RIGHT = 22,
    LOOK_DOWN = 23,
    FAIL = 24,
    TRAVEL = 25,
    TRAVEL_OPEN_MOUTH = 26,
    TRAVEL_CLOSE_MOUTH = 27,
    TURN_OPEN_MOUTH = 28,
    UP = 29,
    BIRD_SPECIAL = 30,
    HOVER_START = 31,
    HOVER = 32,
    HOVER_END = 33,
};

// 0 pushes toward -x, 1 toward +x, 2 up (-y), 3 down (+y).
enum BumpDirection : int { BUMP_LEFT = 0, BUMP_RIGHT = 1, BUMP_UP = 2, BUMP_DOWN = 3 };

// "WTF" for a value outside the tables (the act table names the first 30 acts only).
const char* stateName(int state);
const char* environmentName(int environment);
const char* actName(int act);

} // namespace gobbo
