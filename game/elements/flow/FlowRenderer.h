#pragma once
// FlowRenderer: draws a flow's current. FlowMainRenderer, the only one, starts small glowing sparkles on the banks
// at random places; each follows a short curve bending to the centreline, spins, shrinks, fades and is recycled.
// Speeds are per frame. Records and paths come from pools of 256 so that the steady state never allocates; a
// sparkle is one quad of the sparkle atlas, and all of them go straight into one additive batch of that texture (no
// element per sparkle). Owned by its Flow; reads the flow's data.

#include "game/elements/flow/FlowData.h"
#include "game/world/geometry/AkimaSpline.h"
#include "kaframework/utility/shared.h"

#include <array>
#include <memory>
#include <vector>

class BaseElement;
class Image;

class FlowRenderer {
public:
    virtual ~FlowRenderer() = default;
    // One frame; the time is not used.
    virtual void advance(float dt) = 0;
    // Every live sparkle, in the flow's coordinates.
    virtual void draw(BaseElement* flow) = 0;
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

    struct Sparklet {
        float speed = 0;
        float progress = 0;
        float alpha = 0;
        float size = 0;
        float scale = 0;
        // The atlas quad drawn: kSparkleQuad or kStreakQuad.
        int quad = kSparkleQuad;
        AkimaSpline* path = nullptr;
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

    // Live sparkles, oldest first (records and paths owned through the pools' types).
    struct Live {
        std::unique_ptr<Sparklet> record;
        std::unique_ptr<AkimaSpline> path;
    };
    const std::vector<Live>& sparkles() const { return sparkles_; }
    float spawnRate() const { return spawnRate_; }
    const std::array<AkimaSpline, 3>& guides() const { return guides_; }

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
    // The atlas and its two quads, looked up once; false (logged once) without the art.
    bool findArt();

    const FlowContinuousData* data_;
    std::array<AkimaSpline, 3> guides_;
    std::vector<Live> sparkles_;
    Pool<Sparklet> records_;
    Pool<AkimaSpline> paths_;
    float spawnRate_ = 0;
    utility::shared<Image> atlas_;
    QuadArt sparkleArt_;
    QuadArt streakArt_;
    bool artMissing_ = false;
    std::vector<Vector> pathPoints_;
};
