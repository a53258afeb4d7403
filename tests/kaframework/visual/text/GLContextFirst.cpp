// The shaders of this executable must be compiled on a context: the headless one is made current before the first
// test, also before tests that only place glyphs (they make the glyph shader).

#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

namespace {

class ContextFirst : public ::testing::Environment {
public:
    void SetUp() override {
        if (KaPlatform::HeadlessGLContext* context = brixtest::glContext()) {
            context->makeCurrent();
        }
    }
};

const bool registered = [] {
    ::testing::AddGlobalTestEnvironment(new ContextFirst);
    return true;
}();

} // namespace
