#pragma once
// Elements that record what the tree does to them, for the scene-graph tests.

#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <functional>
#include <string>
#include <vector>

namespace scenetest {

// Records its updates and draws (with the matrix and colour it was drawn in) into a shared log.
class ProbeElement : public BaseElement {
public:
    static ProbeElement* create(std::vector<std::string>* log = nullptr, const std::string& label = "") {
        ProbeElement* e = autorelease(kaAlloc<ProbeElement>()->init());
        e->log = log;
        e->label = label;
        return e;
    }
    ProbeElement* init() override {
        BaseElement::init();
        return this;
    }
    void update(float dt) override {
        ++updates;
        if (log) {
            log->push_back(label + ".update");
        }
        BaseElement::update(dt);
    }
    void draw() override {
        preDraw();
        ++draws;
        drawnMatrix = KaGLBatch::topMatrix();
        drawnColor = KaGLBatch::topColor();
        if (log) {
            log->push_back(label + ".draw");
        }
        postDraw();
    }

    std::vector<std::string>* log = nullptr;
    std::string label;
    int updates = 0;
    int draws = 0;
    Matrix3x3 drawnMatrix;
    RGBAColor drawnColor;
};

// Points of the element's own frame as the batch's top matrix maps them.
inline Vector mapped(const Matrix3x3& m, float x, float y) {
    return m.transform({x, y});
}

} // namespace scenetest
