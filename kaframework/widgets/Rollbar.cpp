/*
 * Runs a looping number wheel on one value, position, the column's offset in length units: row k
 * is centred when position is -k times rowHeight. Touches move position directly and leave a throw
 * velocity behind; update then wraps, moves, brakes and springs the wheel onto a row. draw and
 * getNumber both derive their rows from position, so what is shown and what is reported agree. A
 * rowHeight of 0 means the pictures are missing, and these methods then do nothing or answer -1.
 */
#include "kaframework/widgets/Rollbar.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/ClipScope.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"

#include <algorithm>
#include <cmath>

namespace {

// Rows of the column, in the wheel's length units.
constexpr double kColumnRows = 2 * Rollbar::kPassRows;

} // namespace

Rollbar* Rollbar::allocAndAutorelease() {
    return kaAllocAndAutorelease<Rollbar>();
}

Rollbar* Rollbar::init() {
    return initWithDefaultAge(20);
}

// Marks that no finger is down. It lies a whole screen height above the top edge, so the y of a
// touch on the picker compares greater in touchUnderWay.
double Rollbar::noTouch() const {
    return -static_cast<double>(ScreenSizeMgr::SCREEN.y);
}

Rollbar* Rollbar::initWithDefaultAge(int age) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    if (age < 0 || age > 99) {
        KaLog::error("Rollbar: default age %d is not 0 to 99; 20 is used", age);
        age = 20;
    }
    setPivotQuadId(quadId(kAtlas, 0));
    defaultAge = age;
    rows.clear();

    Image* left = Image::createWithQuad(quadId(kAtlas, 0));
    Image* right = Image::createWithQuad(quadId(kAtlas, 0));
    glass = Image::createWithQuad(quadId(kAtlas, 4));
    // Returning here leaves rows empty and rowHeight at its initial 0, the states that draw,
    // update and getNumber check for.
    if (!left || !right || !glass) {
        KaLog::error("Rollbar: its pictures are not loaded; the picker shows nothing");
        glass = nullptr;
        return this;
    }
    BaseElement* background = BaseElement::create();
    background->setAnchors(TOP | LEFT, TOP | LEFT);
    left->setAnchors(TOP | LEFT, TOP | LEFT);
    right->setAnchors(TOP | RIGHT, TOP | RIGHT);
    // The right half is the left picture mirrored, hence the total width of two pictures.
    right->scaleX = -1;
    background->width = width = left->width * 2;
    background->height = height = left->height;
    background->addChild(left);
    background->addChild(right);
    addChild(background);

    glass->setAnchors(TOP | LEFT, TOP | LEFT);
    glass->setPos(getRelativeQuadOffset(quadId(kAtlas, 0), quadId(kAtlas, 4)));
    // The glass and the rows are hidden from ordinary child drawing; draw paints them itself, the
    // rows clipped and the glass over them.
    glass->visible = false;
    addChild(glass);

    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 99; n >= 0; --n) {
            // The default age takes two turns, first the dash and then the number. For age 20,
            // rows 0 to 78 hold 99 to 21, row 79 the dash, row 80 the number 20 and row 100 the
            // number 0; the second pass repeats this from row 101.
            for (int dash = 0; dash < (n == age ? 2 : 1); ++dash) {
                const bool isDash = n == age && dash == 0;
                TextBuilder b(isDash ? KaString::createWithAscii("-") : KaString::createFromInt(n));
                b.highlighted = true;
                BaseElement* row = b.build();
                row->visible = false;
                if (isDash) {
                    row->color.a = 0.5f;
                }
                addChild(row);
                rows.push_back(row);
            }
        }
    }

    rowHeight = getQuadSize(quadId(kAtlas, 3)).y;
    // Rows needed to cover half the glass, rounded up: a glass 150 high with rows of 40 gives 75 /
    // 40 = 1.875, so 2.
    halfRowCount = rowHeight > 0 ? static_cast<int>(std::ceil(glass->height / 2 / rowHeight)) : 0;
    position = -50.0 * rowHeight;
    lastTouchY = noTouch();
    touching = false;
    velocity = dragVelocity = 0;
    const Vector clipOrigin = getRelativeQuadOffset(quadId(kAtlas, 12), quadId(kAtlas, 1));
    const Vector clipSize = getQuadSize(quadId(kAtlas, 1));
    clip = Rectangle{clipOrigin.x, clipOrigin.y, clipSize.x, clipSize.y};

    // The intro: from afar to the dash in 1.1 s, then touchable.
    const double start = std::trunc(-50.0 * rowHeight);
    const double h = rowHeight;
    Timeline* intro = Timeline::createWithMaxKeyFrames(2);
    intro->addKeyFrame(KeyFrame::makeCustom(nullptr, nullptr, 0, 1, 0));
    intro->addKeyFrame(
        KeyFrame::makeCustom([this, start, h, age](float t) { position = start + t * (age + 1 - 50) * h - 0.25 * h; },
                             [this](float) { touchFlags |= TOUCH_FLAG_TOUCHABLE; }, 1, 4, kIntroTime));
    touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    addAndPlayTimeline(intro);
    return this;
}

void Rollbar::dealloc() {
    rows.clear();
    BaseElement::dealloc();
}

void Rollbar::update(float dt) {
    KaKeepAlive alive(this);
    BaseElement::update(dt);
    lastFrameTime = dt;
    const double h = rowHeight;
    if (h <= 0) {
        return;
    }
    const double total = h * kColumnRows;
    // Keeps position between -151.5 and -50.5 rows, the middle of the 202. A jump of 101 rows is
    // one full pass and shows the same picture: row 50 and row 151 hold the same number.
    if (position > -0.25 * total) {
        position -= 0.5 * total;
    } else if (position < -0.75 * total) {
        position += 0.5 * total;
    }
    previousPosition = position;
    position += velocity * dt;
    // Signed distance to the nearest whole row. With rows of 40 and position -3170 the remainder
    // is 30, more than half a row, so it becomes -10; the spring then adds 10 / 3 to the velocity,
    // towards -3160.
    double r = position - h * std::floor(position / h);
    if (r > h / 2) {
        r -= h;
    }
    if (!touching) {
        velocity += r / -3;
    }
    // Braking scales with the frame time: about 0.92 at 1/60 s. The floor of 0.7 keeps a long
    // frame from stopping or reversing the wheel.
    velocity *= std::max(1.0 - 5.0 * dt, 0.7);
    if (!touching) {
        const double n = halfRowCount;
        // Pulls the wheel back if one large step carried it past either end of the column; with a
        // halfRowCount of 2 the limits are -2 and -201 rows.
        if (position + n * h > 0) {
            position += -20 * (position + n * h) * dt;
        }
        const double e = -(kColumnRows - n + 1) * h - position;
        if (e > 0) {
            position += 20 * e * dt;
        }
    }
}

void Rollbar::draw() {
    preDraw();
    postDraw();
    if (rows.empty() || rowHeight <= 0) {
        return;
    }
    const double h = rowHeight;
    // Whole rows and remainder: at -79.25 rows i is -79 and f is -0.25 rows, so slot j = 0 draws
    // row 79 a quarter row above the centre.
    const long i = static_cast<long>(std::trunc(position / h));
    const double f = position - static_cast<double>(i) * h;
    const Vector corner = KaGLBatch::topMatrix().transform({drawX + clip.x, drawY + clip.y});
    {
        ClipScope rowsClip(corner.x, corner.y, clip.width, clip.height);
        for (int j = -(halfRowCount + 1); j <= halfRowCount; ++j) {
            const long index = j - i;
            if (index < 0 || index >= rowCount()) {
                continue;
            }
            BaseElement* row = rows[static_cast<size_t>(index)];
            row->y = static_cast<float>(j * h + f);
            row->draw();
        }
    }
    if (glass) {
        glass->draw();
    }
}

bool Rollbar::processTouchDown(float px, float py, int touchId) {
    if (!acceptsTouch(touchId) || !(touchFlags & TOUCH_FLAG_TOUCHABLE)) {
        return false;
    }
    if (px < x || px > x + width || py < y || py > y + height) {
        return false;
    }
    lastTouchY = py;
    // Equal touch positions mean no movement yet, so a tap without a drag stops the wheel and
    // throws nothing.
    previousTouchY = py;
    dragVelocity = 0;
    velocity = 0;
    touching = true;
    return true;
}

bool Rollbar::processTouchMove(float, float py, int touchId) {
    if (!acceptsTouch(touchId) || !touchUnderWay()) {
        return false;
    }
    const double d = py - lastTouchY;
    previousTouchY = lastTouchY;
    lastTouchY = py;
    previousPosition = position;
    position += d;
    // Drag speed per second, from the last frame's length: 12 units in a frame of 0.02 s give 600.
    // velocity stays 0 so that update does not add to the finger's movement.
    dragVelocity = lastFrameTime > 0 ? d / lastFrameTime : 0;
    velocity = 0;
    return true;
}

bool Rollbar::processTouchUp(float, float, int touchId) {
    if (!acceptsTouch(touchId)) {
        return false;
    }
    touching = false;
    if (!touchUnderWay()) {
        return false;
    }
    // A last move without vertical change ends in no throw; otherwise the wheel leaves at twice
    // the drag speed, 1200 for a drag of 600.
    if (lastTouchY == previousTouchY) {
        velocity = dragVelocity = 0;
    } else {
        velocity = 2 * dragVelocity;
    }
    lastTouchY = noTouch();
    return true;
}

// Rounds to the nearest row, folds the second pass onto the first and skips the dash. For age 20,
// row 78 gives r = 22 and so 21, row 79 gives r = 21, the dash, and row 80 gives 20; row 180 folds
// to 79.
int Rollbar::getNumber() const {
    if (rowHeight <= 0) {
        return -1;
    }
    long m = std::lround(-(position / rowHeight));
    if (m > 100) {
        m -= kPassRows;
    }
    const long r = 100 - m;
    if (r == defaultAge + 1) {
        return -1;
    }
    return static_cast<int>(r > defaultAge ? r - 1 : r);
}
