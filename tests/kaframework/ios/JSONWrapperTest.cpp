/*
 * Looks up values in a parsed JSON tree by slash-separated path and checks the error codes that
 * come back: 0 for found, 1 for a value of the wrong kind, 2 for a missing member. In the value
 * calls that take an error pointer, the variable is input as well as output, because a code
 * already set skips the lookup. The Or forms ignore the incoming code and return the caller's
 * fallback on failure. The last test feeds the parser text it has to refuse.
 */
#include "kaframework/ios/JSONWrapper.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Error = JSONWrapper::ParseError;

// A parse failure is recorded but does not end the test, since the fatal gtest checks need a
// function that returns void.
JSONWrapper parse(const std::string& text) {
    bool ok = false;
    JSONWrapper wrapper(json::Deserialize(text, &ok));
    EXPECT_TRUE(ok) << text;
    return wrapper;
}

const char kDocument[] = R"({"a": {"b": 5, "f": 1.5, "big": 9000000000, "s": "text", "t": true},
                            "list": [1, "two", {"x": 3}], "": {"e": 7}})";

TEST(JSONWrapper, IntLookupsByPath) {
    const JSONWrapper doc = parse(kDocument);
    // One slash at either end is ignored, so "/a/b/" equals "a/b", while "//e" keeps one slash and
    // goes through the member with the empty name to reach 7. Stepping into a number or a list
    // gives 1, a name absent from an object gives 2, and case matters.
    struct Case {
        const char* path;
        int value;
        Error error;
    } cases[] = {
        {"a/b", 5, 0},   {"/a/b", 5, 0}, {"/a/b/", 5, 0}, {"a/c", 0, 2},    {"a", 0, 1},   {"a/f", 0, 1},
        {"a/big", 0, 1}, {"a/s", 0, 1},  {"a/b/c", 0, 1}, {"list/x", 0, 1}, {"//e", 7, 0}, {"/A/b", 0, 2},
    };
    for (const Case& c : cases) {
        // Reset for each case, because a code left by the previous one would skip the lookup.
        Error error = 0;
        EXPECT_EQ(doc.value<int>(c.path, &error), c.value) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST(JSONWrapper, OtherKindsAreCheckedToo) {
    const JSONWrapper doc = parse(kDocument);
    Error error = 0;
    EXPECT_EQ(doc.value<std::string>("a/s", &error), "text");
    EXPECT_TRUE(doc.value<bool>("a/t", &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(doc.value<std::string>("a/b", &error), "");
    EXPECT_EQ(error, 1);
    // Without this reset the 1 left by the string lookup would skip the next call, and the check
    // for 1 would pass without testing anything.
    error = 0;
    EXPECT_FALSE(doc.value<bool>("a/b", &error));
    EXPECT_EQ(error, 1);
}

TEST(JSONWrapper, AnErrorAlreadySetSkipsTheLookup) {
    const JSONWrapper doc = parse(kDocument);
    Error error = 2;
    EXPECT_FALSE(doc.value<bool>("a/t", &error));
    EXPECT_EQ(doc.value<int>("a/b", &error), 0);
    EXPECT_TRUE(doc.value<JSONWrapper>("a", &error).json().isNull());
    EXPECT_EQ(error, 2);
}

TEST(JSONWrapper, OrFormsLookUpWithAFreshCode) {
    const JSONWrapper doc = parse(kDocument);
    // Starts nonzero to show that the incoming code is neither obeyed nor kept.
    Error error = 1;
    EXPECT_EQ(doc.valueOr("a/s", "fallback", &error), "text");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(doc.valueOr("a/missing", "fallback", &error), "fallback");
    EXPECT_EQ(error, 2);
    EXPECT_EQ(doc.valueOr<int>("a/f", 4), 4);
    EXPECT_EQ(doc.valueOr<bool>("a/t", false), true);

    // One element, so a size of 1 means the fallback and a size of 3 means the real list.
    const std::vector<JSONWrapper> fallback{JSONWrapper(Json::Value(1))};
    EXPECT_EQ(doc.vectorOr<JSONWrapper>("list", fallback, &error).size(), 3u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(doc.vectorOr<JSONWrapper>("a", fallback, &error).size(), 1u);
    EXPECT_EQ(error, 1);
}

TEST(JSONWrapper, ArraysComeWhole) {
    const JSONWrapper doc = parse(kDocument);
    const auto elements = doc.vector<JSONWrapper>("/list/");
    EXPECT_EQ(elements.error, 0);
    ASSERT_EQ(elements.value.size(), 3u);
    Error error = 0;
    EXPECT_EQ(elements.value[2].value<int>("x", &error), 3);
    // The path "/" names the value itself, so it works on a string, which has no members.
    EXPECT_EQ(elements.value[1].value<std::string>("/", &error), "two");

    const auto array = doc.value<json::Array>("list");
    EXPECT_EQ(array.error, 0);
    EXPECT_EQ(array.value.size(), 3u);
    EXPECT_EQ(doc.value<json::Array>("a").error, 1);
    EXPECT_EQ(doc.value<json::Array>("nothing").error, 2);
    EXPECT_TRUE(doc.vector<JSONWrapper>("a/b").value.empty());
}

TEST(JSONWrapper, RootPathIsTheWholeValueOfAnyKind) {
    Error error = 0;
    const JSONWrapper number = parse("42");
    EXPECT_EQ(number.value<JSONWrapper>("/", &error).json().asInt(), 42);
    EXPECT_EQ(number.value<int>("", &error), 42);
    // The code is 1 and not 2 because the root is a number and cannot have members. The two
    // lookups before must succeed, or this one would be skipped.
    EXPECT_EQ(number.value<int>("x", &error), 0);
    EXPECT_EQ(error, 1);
}

TEST(JSONWrapper, DeserializeRefusesBadText) {
    // The last text has balanced brackets but nests 300 arrays, so depth is the one reason to
    // refuse it.
    const std::string bad[] = {"", "{", "{\"a\": }", "[1, 2] trailing", std::string(300, '[') + std::string(300, ']')};
    for (const std::string& text : bad) {
        brixtest::LogCapture log;
        // Starts true so that the parser has to write the failure itself.
        bool ok = true;
        EXPECT_TRUE(json::Deserialize(text, &ok).isNull()) << text;
        EXPECT_FALSE(ok) << text;
        EXPECT_TRUE(log.contains("JSON")) << text;
    }
}

} // namespace
