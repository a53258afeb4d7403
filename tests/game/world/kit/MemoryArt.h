#pragma once
// Element art for the fuzz targets and benchmarks that build shipped levels without the generated bundle.

#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/ResourceProvider.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/MemoryAtlas.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace worldtest {

// The elements' art without files: every image resource is a grid atlas in memory with quads enough for any part
// (uploaded only when drawn; the images of one page of the catalogue's atlases.csv share one), and every
// element-tree resource is read from its description in bundle-src/elements, by the catalogue's list of trees, on its
// first request. Both live as long as the art.
class MemoryArt : public ResourceProvider {
public:
    explicit MemoryArt(const std::string& bundleSources) : folder_(bundleSources + "/elements/") {
        std::ifstream list(bundleSources + "/catalogue/element_trees.csv");
        std::string line;
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            int id = 0;
            char comma = 0;
            std::string name;
            if (fields >> id >> comma && comma == ',' && std::getline(fields, name) && !name.empty()) {
                treeNames_[id] = name;
            }
        }
        // The images the bundle packs into one page share one atlas here too.
        std::ifstream pages(bundleSources + "/catalogue/atlases.csv");
        while (std::getline(pages, line)) {
            const size_t first = line.find(','), last = line.rfind(',');
            if (line.empty() || line[0] == '#' || first == std::string::npos || first == last) {
                continue;
            }
            std::istringstream ids(line.substr(last + 1));
            for (int id = 0; ids >> id;) {
                pageOf_[id] = line.substr(0, first);
            }
        }
    }

    ~MemoryArt() override {
        if (installed() == this) {
            install(nullptr);
        }
        for (auto& [id, tree] : trees_) {
            release(tree);
        }
        for (auto& [id, texture] : textures_) {
            release(texture);
        }
    }
    MemoryArt(const MemoryArt&) = delete;
    MemoryArt& operator=(const MemoryArt&) = delete;

    Texture2D* getTextureResource(int resourceId) override {
        Texture2D*& texture = textures_[resourceId];
        if (texture) {
            return texture;
        }
        Texture2D* grid = brixtest::newGridAtlas(resourceId, 64, 16, {{255, 255, 255, 255}, {90, 90, 90, 255}});
        auto page = pageOf_.find(resourceId);
        if (page == pageOf_.end()) {
            texture = grid;
            return texture;
        }
        Texture2D*& shared = pages_[page->second];
        texture = kaAlloc<Texture2D>()->initSharingPixelsOf(shared ? shared : grid);
        if (!shared) {
            shared = texture;
        }
        texture->setQuadsCapacity(grid->quadsCount);
        for (int i = 0; i < grid->quadsCount; ++i) {
            texture->setQuadAt(&grid->quadRects[static_cast<size_t>(i)], false, i, 1.0f);
        }
        texture->valueTag = resourceId;
        release(grid);
        return texture;
    }

    BaseElement* getElementResource(int resourceId) override {
        auto known = trees_.find(resourceId);
        if (known != trees_.end()) {
            return known->second;
        }
        BaseElement* tree = nullptr;
        auto name = treeNames_.find(resourceId);
        if (name != treeNames_.end()) {
            if (XMLNode* root = worldtest::readXml(folder_ + name->second + ".xml")) {
                tree = ElementFactory::create()->generateElement(root);
                retain(tree);
            }
        }
        trees_[resourceId] = tree;
        return tree;
    }

private:
    std::string folder_;
    std::map<int, std::string> treeNames_;
    std::map<int, Texture2D*> textures_;
    std::map<int, std::string> pageOf_;
    // The first texture made of each page (owned through textures_).
    std::map<std::string, Texture2D*> pages_;
    std::map<int, BaseElement*> trees_;
};

} // namespace worldtest
