#pragma once
// The tests' own resource catalogue: textures and element trees by resource id, installed as the resource provider
// while alive (the one it replaced comes back after). It keeps one count of everything it holds until it goes. A
// loader, when given, makes a texture on its first request, as the resource manager loads on demand.

#include "kaframework/visual/ResourceProvider.h"

#include <functional>
#include <map>
#include <string>

class BaseElement;
class Texture2D;
struct ImageInfo;

namespace brixtest {

class TestResources : public ResourceProvider {
public:
    // Answers an owned texture (count 1) or null for an id it does not know.
    using Loader = std::function<Texture2D*(int resourceId)>;

    explicit TestResources(Loader loader = nullptr);
    ~TestResources() override;
    TestResources(const TestResources&) = delete;
    TestResources& operator=(const TestResources&) = delete;

    Texture2D* getTextureResource(int resourceId) override;
    BaseElement* getElementResource(int resourceId) override;

    // Takes over the texture's count (a texture already under the id is released).
    void addTexture(int resourceId, Texture2D* owned);
    // Keeps the tree (retained) as the element-tree resource id.
    void addElementTree(int resourceId, BaseElement* root);

private:
    Loader loader_;
    std::map<int, Texture2D*> textures_;
    std::map<int, BaseElement*> trees_;
    ResourceProvider* previous_;
};

// What the resource manager does for an image entry of the catalogue, at the normal scale 1: the picture file
// decoded, its quads, offsets and uncut size from the info record, the texture linked into the live list. Owned;
// null when the record fails its checks.
Texture2D* newCatalogueImage(const std::string& path, const ImageInfo& info, int resourceId);

} // namespace brixtest
