#pragma once
// The tests' own resource catalogue: textures and element trees by resource id, installed as the resource provider
// while alive (the one it replaced comes back after). It keeps one count of everything it holds until it goes. A
// loader, when given, makes a texture on its first request, as the resource manager loads on demand; a tree source
// reads an element tree from its XML description on its first request. An id it has nothing for answers null, or,
// when it was made to fall through, what the provider it replaced answers.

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
    // What an id it has nothing for answers.
    enum Unknown { NOTHING, PREVIOUS };

    explicit TestResources(Loader loader = nullptr, Unknown unknown = NOTHING);
    ~TestResources() override;
    TestResources(const TestResources&) = delete;
    TestResources& operator=(const TestResources&) = delete;

    Texture2D* getTextureResource(int resourceId) override;
    BaseElement* getElementResource(int resourceId) override;

    // Takes over the texture's count (a texture already under the id is released).
    void addTexture(int resourceId, Texture2D* owned);
    // Keeps the tree (retained) as the element-tree resource id.
    void addElementTree(int resourceId, BaseElement* root);
    // Trees read on their first request from folder/<name>.xml, by resource id; a description that does not read
    // fails the test and answers null.
    void addTreeSource(const std::string& folder, const std::map<int, std::string>& names);

    // The provider it replaced.
    ResourceProvider* previous() const { return previous_; }

private:
    Loader loader_;
    Unknown unknown_;
    std::map<int, Texture2D*> textures_;
    std::map<int, BaseElement*> trees_;
    std::map<int, std::string> treeFiles_;
    ResourceProvider* previous_;
};

// What the resource manager does for an image entry of the catalogue, at the normal scale 1: the picture file
// decoded, its quads, offsets and uncut size from the info record, the texture linked into the live list. Owned;
// null when the record fails its checks.
Texture2D* newCatalogueImage(const std::string& path, const ImageInfo& info, int resourceId);
// A loader of the catalogue's image resources, each the 640 x 960 variant of its picture in the bundle folder;
// null for an id that is no image.
TestResources::Loader catalogueImages(std::string bundle);

// An element tree read from its XML description (a path ending in ".xml") or its serialized form; autoreleased,
// null (a failure of the test) when it does not read.
BaseElement* readElementTree(const std::string& path);

} // namespace brixtest
