#pragma once
// The hero's element trees (56) and its glow (54) made from their descriptions in bundle-src, served over whatever
// provider was installed; image parts get the texture the installed provider has for them (none in plain tests).

#include "kaframework/visual/ResourceProvider.h"

class BaseElement;

namespace herotest {

class SourceTrees : public ResourceProvider {
public:
    SourceTrees();
    ~SourceTrees() override;
    SourceTrees(const SourceTrees&) = delete;
    SourceTrees& operator=(const SourceTrees&) = delete;
    Texture2D* getTextureResource(int id) override;
    BaseElement* getElementResource(int id) override;

    BaseElement* hero = nullptr;
    BaseElement* glow = nullptr;

private:
    ResourceProvider* previous_;
};

} // namespace herotest
