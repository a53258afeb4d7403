/*
 * Wraps a test's elements in level XML and loads it into the player's scene, or puts an edited
 * copy of the design document into use, which the bubble test does before loading its level.
 */
#include "tests/game/elements/AirLevelKit.h"

#include "kaframework/ios/XMLNode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace airtest {

std::string levelWith(const std::string& objects) {
    return "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/>"
           "<gobbo_abilities crawl=\"0\" ghost=\"0\" dive=\"0\" scale=\"0\" cloud=\"0\" pump=\"0\"/>"
           "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">" +
           playtest::withHeroAndCandy(objects) + "</layer></level>";
}

bool loadLevel(playtest::Player& player, const std::string& objects) {
    XMLNode* level = worldtest::parseXml(levelWith(objects));
    return level && player.scene->loadMap(level);
}

bool useDesignWith(const std::string& shipped, const std::string& replacement) {
    std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string document = text.str();
    // An unopened file reads as empty text, so a non-empty search fails here too; only the first
    // match is replaced.
    const size_t at = document.find(shipped);
    if (at == std::string::npos) {
        return false;
    }
    document.replace(at, shipped.size(), replacement);
    // Named by the replacement alone: repeating one overwrites its file.
    const std::string path =
        ::testing::TempDir() + "air_design_" + std::to_string(std::hash<std::string>{}(replacement)) + ".xml";
    // The temporary stream closes at this statement's end, flushing the file before it is loaded.
    std::ofstream(path) << document;
    return worldtest::useDesignDocument(path);
}

} // namespace airtest
