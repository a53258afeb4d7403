#pragma once
// The small enumerations and interfaces shared by the element tree, its timelines and the view transitions.

#include <cstdint>

// Anchor bits of an element's `anchor` and `parentAnchor`: one horizontal and one vertical bit combined
// (9 top-left, 18 centre, 36 bottom-right). A parent anchor of 255 (-1 as the signed byte) means none.
enum AnchorBits : int8_t {
    LEFT = 1,
    HCENTER = 2,
    RIGHT = 4,
    TOP = 8,
    VCENTER = 16,
    BOTTOM = 32,
    CUSTOM = 64,
};
constexpr int8_t ANCHOR_NONE = -1;

// Blending modes of an element's `blendingMode` (source factor, destination factor).
enum BlendingMode : int8_t {
    BLENDING_ALPHA = 0,          // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
    BLENDING_PREMULTIPLIED = 1,  // ONE, ONE_MINUS_SRC_ALPHA: the frame's own blending
    BLENDING_ALPHA_ADDITIVE = 2, // SRC_ALPHA, ONE
    BLENDING_ADDITIVE = 3,       // ONE, ONE
    BLENDING_SCREEN = 4,         // ONE_MINUS_DST_COLOR, ONE
    BLENDING_MULTIPLY = 5,       // DST_COLOR, ONE_MINUS_SRC_ALPHA
    BLENDING_OFF = 6,            // blending disabled for the element and its children
    BLENDING_AS_IT_IS = 7,       // the blending is left as it is (the default)
};

// Element actions run by action keyframes (handleAction); codes 1 to 11 belong to every element, 12 to images.
enum BaseAction : uint8_t {
    AC_SE = 1,   // setEnabled(p2 != 0)
    AC_SV = 2,   // visible = (p2 != 0)
    AC_ST = 3,   // touchable bit = (p2 != 0)
    AC_SU = 4,   // updateable = (p2 != 0)
    AC_PLT = 5,  // playTimeline(p2)
    AC_PAT = 6,  // pauseTimeline(p2)
    AC_STT = 7,  // pauseTimeline(p2), as AC_PAT
    AC_JTF = 8,  // timeline p1 jumps to keyframe p3 of its track p2
    AC_D = 9,    // nothing, handled
    AC_SAP = 10, // custom anchor point (p1, p2)
    AC_SRC = 11, // rotation centre (p1, p2)
    AC_SDQ = 12, // an image draws quad p2 of its texture
};

// Touch events of the touch-handler lists.
enum KA_BASE_EVENT : int {
    KA_TOUCH_DOWN = 0,
    KA_TOUCH_UP = 1,
    KA_TOUCH_MOVE = 2,
    KA_TOUCH_CANCEL = 3,
};

// Hardware buttons; only back is acted on.
enum KA_BASE_BUTTON_EVENT : int {
    KA_BUTTON_BACK = 0,
    KA_BUTTON_MENU = 1,
};

// Touch flag bits of `touchFlags`.
enum TouchFlags : uint32_t {
    TOUCH_FLAG_TOUCHABLE = 1,
    TOUCH_FLAG_OWN_HANDLERS = 4,
    TOUCH_FLAG_ZONE_WITH_CHILDREN = 8,
    TOUCH_FLAG_ZONE_EVERYWHERE = 16,
    TOUCH_FLAG_MULTI_TOUCH = 32,
};

// How a timeline ends a pass.
enum TimeLineLoopType : uint8_t {
    TIMELINE_NO_LOOP = 0,
    TIMELINE_REPLAY = 1,
    TIMELINE_PING_PONG = 2,
};

// The property a track animates.
enum TrackType : uint8_t {
    TRACK_POSITION = 0,
    TRACK_SCALE = 1,
    TRACK_ROTATION = 2,
    TRACK_COLOR = 3,
    TRACK_SKEW = 4,
    TRACK_FLOATS = 5,
    TRACK_ACTION = 6,
    TRACK_CUSTOM = 7,
    TRACKS_COUNT = 8,
};

// What the frame loop and views update and draw: elements and view transitions alike.
class BaseElementInterface {
public:
    virtual ~BaseElementInterface() = default;
    virtual void update(float dt) = 0;
    virtual void draw() = 0;
};

// Float action parameters become integers by truncation toward zero; NaN and values beyond the int range, which
// a plain cast would make undefined, become 0 and the range's ends.
inline int truncateToInt(float v) {
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483647.0f) {
        return 2147483647;
    }
    if (v <= -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int>(v);
}
