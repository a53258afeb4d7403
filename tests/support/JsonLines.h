#pragma once
// Reads a file of JSON lines (one document per line, as the analytics services write them); a line that does not
// parse fails the test and reads as null.

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace brixtest {

inline std::vector<Json::Value> readJsonLines(const std::string& path) {
    std::vector<Json::Value> lines;
    std::ifstream in(path);
    std::string text;
    Json::CharReaderBuilder builder;
    while (std::getline(in, text)) {
        Json::Value value;
        std::string errors;
        std::istringstream line(text);
        EXPECT_TRUE(Json::parseFromStream(builder, line, &value, &errors)) << path << ": " << text;
        lines.push_back(value);
    }
    return lines;
}

} // namespace brixtest
