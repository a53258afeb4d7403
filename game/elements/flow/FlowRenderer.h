#pragma once
// FlowRenderer: draws a flow's current. FlowMainRenderer, the only one, starts small glowing sparkles on the banks
// at random places; each follows a short curve bending to the centreline, spins, shrinks, fades and is recycled.
// Speeds are per frame. The curves are built once per flow: for each bank, a row of curves starting 0.005 of the
// line apart, each kept as points along it; a sparkle's place is read between its two neighbouring curves and
// two neighbouring points. Records come from a pool of 256 so that the steady state never allocates; a sparkle is
// one quad of the sparkle atlas, and all of them go straight into one additive batch of that texture (no element
// per sparkle). Owned by its Flow; reads the flow's data.

#include "game/elements/flow/FlowData.h"
#include "game/world/geometry/AkimaSpline.h"
#include "kaframework/utility/shared.h"

#include <array>
#include <memory>
#include <vector>

class BaseElement;
class Image;
class Texture2D;

class FlowRenderer {
public:
    virtual ~FlowRenderer() = default;
    // One frame; the time is not used.
    virtual void advance(float dt) = 0;
    // Every live sparkle, in the flow's coordinates.
    virtual void draw(BaseElement* flow) = 0;
    // Adds the pictures its draws use (BaseElement::collectPictures of its flow).
    virtual void collectPictures(std::vector<Texture2D*>& into) = 0;
};

class FlowMainRenderer : public FlowRenderer {
public:
    static constexpr int kPoolCapacity = 256;
    static constexpr int kImageResource = 99;
    static constexpr int kSparkleQuad = 0;
    static constexpr int kStreakQuad = 24;
    // 256 x 0.5 x 0.026: the rate of a channel whose lines are 960 design pixels long on average.
    static constexpr float kFullRate = 3.328f;
    static constexpr float kFullLength = 960;
    // Sparkles start on the first 0.8 of a bank; a curve is kept every 0.005 of it, as 33 points (85 KB a flow).
    static constexpr int kTrailStarts = 161;
    static constexpr float kTrailStartStep = 0.005f;
    static constexpr int kTrailPoints = 33;

    struct Sparklet {
        float speed = 0;
        float progress = 0;
        float alpha = 0;
        float size = 0;
        float scale = 0;
        // The atlas quad drawn: kSparkleQuad or kStreakQuad.
        int quad = kSparkleQuad;
        // Its curve: the bank it starts on (0 bank A, 1 bank B) and where on it, 0..0.8 of the line.
        int bank = 0;
        float start = 0;
    };

    // A free list of at most kPoolCapacity objects; one given back to a full pool is destroyed.
    template <class T>
    struct Pool {
        std::vector<std::unique_ptr<T>> free;
        std::unique_ptr<T> take() {
            if (free.empty()) {
                return std::make_unique<T>();
            }
            std::unique_ptr<T> object = std::move(free.back());
            free.pop_back();
            return object;
        }
        void giveBack(std::unique_ptr<T> object) {
            if (free.size() < static_cast<size_t>(kPoolCapacity)) {
                free.push_back(std::move(object));
            }
        }
    };

    explicit FlowMainRenderer(const FlowContinuousData* data);
    ~FlowMainRenderer() override;
    void advance(float dt) override;
    void draw(BaseElement* flow) override;
    // The sparkle atlas.
    void collectPictures(std::vector<Texture2D*>& into) override;

    // Live sparkles, oldest first.
    const std::vector<std::unique_ptr<Sparklet>>& sparkles() const { return sparkles_; }
    float spawnRate() const { return spawnRate_; }
    const std::array<AkimaSpline, 3>& guides() const { return guides_; }

    // The curve from bank (0 A, 1 B) at start (0..0.8 of the line), built through six points blending the bank into
    // the centreline; empty when the guide lines are.
    AkimaSpline sparklePath(int bank, float start) const;
    // A sparkle's place on its curve at progress 0..1, read from the curves kept for its flow.
    Vector placeOf(const Sparklet& s) const;

    // The six batch vertices of a sparkle's quad (two triangles), centred on its place on its path, turned by its
    // progress and scaled, as an element anchored at its centre would draw it; false without the art.
    bool sparkleVertices(const Sparklet& s, Vector* positions) const;

private:
    // One quad of the atlas: its half size and its texture corners in batch order.
    struct QuadArt {
        Vector half;
        Vector texCoords[6];
    };
    void spawn();
    void buildTrails();
    // The atlas and its two quads, looked up once; false (logged once) without the art.
    bool findArt();

    const FlowContinuousData* data_;
    std::array<AkimaSpline, 3> guides_;
    // [bank][start][point], kTrailPoints points per curve; empty without guide lines.
    std::vector<Vector> trails_;
    std::vector<std::unique_ptr<Sparklet>> sparkles_;
    Pool<Sparklet> records_;
    float spawnRate_ = 0;
    utility::shared<Image> atlas_;
    QuadArt sparkleArt_;
    QuadArt streakArt_;
    bool artMissing_ = false;
};
