#include "tests/game/screens/map/MapViewTestSupport.h"

#include "common/classes/Local/General/State/BrixPreferences.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/resources/ResourceRecords.h"
#include "game/screens/GameServices.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/TextElement.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestResources.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace mapviewtest {

namespace {

const ResEntry* entryOf(int resourceId, int resolution) {
    if (resourceId < 0 || resourceId >= RES_COUNT) {
        return nullptr;
    }
    const ResRecord& row = resData()[resourceId];
    for (int v = 0; v < row.count; ++v) {
        if (row.entries[v].resolution == resolution || row.entries[v].resolution == RESOLUTION_ANY) {
            return &row.entries[v];
        }
    }
    return nullptr;
}

} // namespace

std::string testBundle() {
    return BRIX_TEST_BUNDLE;
}

BaseElement* treeOfFixture(const std::string& relativePath) {
    const std::string path = brixtest::fixturePath(relativePath);
    KaData* bytes = KaData::dataWithContentsOfFile(KaString::createWithUtf8(path.c_str()));
    if (!bytes) {
        ADD_FAILURE() << "no element tree file " << path;
        return nullptr;
    }
    XMLDocument* document = kaAlloc<XMLDocument>();
    BaseElement* tree =
        document->parseData(bytes) ? ElementFactory::create()->generateElement(document->root) : nullptr;
    release(document);
    EXPECT_NE(nullptr, tree) << path;
    return tree;
}

std::string mapBundle() {
    namespace fs = std::filesystem;
    const fs::path dir = brixtest::homePath("map-bundle");
    std::error_code error;
    fs::create_directories(dir, error);
    // The catalogue's file names of the replaced trees.
    const std::map<std::string, std::string> replaced = {
        {"map_level.pb", "map-view/map_level.xml"},
        {"map_corner.pb", "map-view/map_corner.xml"},
        {"map_cartoons.pb", "map-view/map_cartoons.xml"},
        {"map_gobbo.pb", "map-view/map_gobbo.xml"},
    };
    for (const fs::directory_entry& entry : fs::directory_iterator(testBundle(), error)) {
        const std::string name = entry.path().filename().string();
        if (replaced.count(name) == 0) {
            fs::create_symlink(entry.path(), dir / name, error);
            if (error) {
                ADD_FAILURE() << "cannot link " << name << ": " << error.message();
                return "";
            }
        }
    }
    for (const auto& [name, fixture] : replaced) {
        std::ifstream in(brixtest::fixturePath(fixture));
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const elementconvert::Result tree = elementconvert::convertXmlText(xml, false);
        if (!tree.ok) {
            ADD_FAILURE() << fixture << ": " << (tree.problems.empty() ? "unreadable" : tree.problems.front());
            return "";
        }
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(tree.bytes.data(), static_cast<std::streamsize>(tree.bytes.size()));
        if (!out) {
            ADD_FAILURE() << "cannot write " << name;
            return "";
        }
    }
    return dir.string();
}

MapViewCatalogue::MapViewCatalogue(std::string bundle)
    : bundle_(std::move(bundle)), previous_(ResourceProvider::installed()) {
    ResourceProvider::install(this);
}

MapViewCatalogue::~MapViewCatalogue() {
    ResourceProvider::install(previous_);
    for (auto& [id, tree] : trees_) {
        release(tree);
    }
    for (auto& [id, t] : textures_) {
        release(t);
    }
}

Texture2D* MapViewCatalogue::getTextureResource(int resourceId) {
    if (auto found = textures_.find(resourceId); found != textures_.end()) {
        return found->second;
    }
    const ResEntry* entry = entryOf(resourceId, RESOLUTION_640x960);
    const ImageInfo* info = entry ? imageInfoOf(*entry) : nullptr;
    if (!info || !entry->path) {
        return previous_ ? previous_->getTextureResource(resourceId) : nullptr;
    }
    Texture2D* t = brixtest::newCatalogueImage(bundle_ + "/" + entry->path->getUtf8(), *info, resourceId);
    if (t) {
        textures_[resourceId] = t;
    }
    return t;
}

BaseElement* MapViewCatalogue::getElementResource(int resourceId) {
    if (auto found = trees_.find(resourceId); found != trees_.end()) {
        return found->second;
    }
    auto file = treeFiles.find(resourceId);
    if (file == treeFiles.end()) {
        return previous_ ? previous_->getElementResource(resourceId) : nullptr;
    }
    BaseElement* tree = treeOfFixture(file->second);
    if (tree) {
        retain(tree);
        trees_[resourceId] = tree;
    }
    return tree;
}

void MapViewTest::SetUp() {
    widgettest::WidgetTest::SetUp();
    brixtest::forgetProcessState();
    prefs = kaAlloc<BrixPreferences>()->init();
    resources = std::make_unique<MapViewCatalogue>(testBundle());
    resources->treeFiles[41] = "map-view/map_gobbo.xml";
    takeSounds();
}

void MapViewTest::TearDown() {
    root()->removeAllChildren();
    KaAutoReleasePool::instance()->clearPool(true);
    resources.reset();
    release(prefs);
    prefs = nullptr;
    brixtest::forgetProcessState();
    widgettest::WidgetTest::TearDown();
}

RecordingGameServices* MapViewTest::gameServices() {
    return static_cast<RecordingGameServices*>(GameServices::instance());
}

std::vector<int> MapViewTest::takeSounds() {
    std::vector<int> ids;
    for (const widgettest::PlayedSound& s : sounds()->played) {
        ids.push_back(s.id);
    }
    sounds()->played.clear();
    return ids;
}

bool MapViewTest::tapElement(BaseElement* element) {
    if (!element) {
        ADD_FAILURE() << "nothing to tap";
        return false;
    }
    frame();
    return tap(element->drawX + element->width / 2, element->drawY + element->height / 2);
}

std::string MapViewTest::shownText(BaseElement* holder) {
    BaseElement* text = holder ? holder->getChild(0) : nullptr;
    if (!text) {
        return "<none>";
    }
    std::string out;
    for (char32_t c : static_cast<KaF::TextElement*>(text)->text.plainText()) {
        out += static_cast<char>(c);
    }
    return out;
}

} // namespace mapviewtest
