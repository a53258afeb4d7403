// The log's levels: which lines a level lets through to standard error and the sink, the names BRIX_LOG_LEVEL
// takes, and the level a fresh process (or the hooks' reset) reads from it.

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The lines that reach the sink while alive, each with its level's initial.
class Lines {
public:
    Lines() {
        KaLog::setEchoToStderr(false);
        KaLog::setSink([this](KaLog::Level level, const std::string& line) {
            static const char initials[] = {'D', 'I', 'W', 'E'};
            seen.push_back(std::string(1, initials[static_cast<int>(level)]) + " " + line);
        });
    }
    ~Lines() {
        KaLog::setSink(nullptr);
        KaLog::setEchoToStderr(true);
    }
    std::vector<std::string> seen;
};

void logOneOfEach() {
    KaLog::debug("d%d", 1);
    KaLog::info("i%d", 2);
    KaLog::warning("w%d", 3);
    KaLog::error("e%d", 4);
}

// Sets or clears BRIX_LOG_LEVEL and puts the log back as a fresh process would have it.
void restartWith(const char* value) {
    if (value) {
        ::setenv("BRIX_LOG_LEVEL", value, 1);
    } else {
        ::unsetenv("BRIX_LOG_LEVEL");
    }
    resetProcessHooks();
}

class KaLogLevels : public ::testing::Test {
protected:
    void TearDown() override { restartWith(nullptr); }
};

} // namespace

TEST_F(KaLogLevels, ALevelLetsThroughItselfAndWhatIsMoreSevere) {
    const struct {
        KaLog::Level level;
        std::vector<std::string> expected;
    } cases[] = {
        {KaLog::Level::Debug, {"D d1", "I i2", "W w3", "E e4"}},
        {KaLog::Level::Info, {"I i2", "W w3", "E e4"}},
        {KaLog::Level::Warning, {"W w3", "E e4"}},
        {KaLog::Level::Error, {"E e4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        Lines lines;
        KaLog::setLevel(c.level);
        logOneOfEach();
        EXPECT_EQ(c.expected, lines.seen);
        EXPECT_EQ(c.level == KaLog::Level::Debug, KaLog::isEnabled(KaLog::Level::Debug));
    }
}

TEST_F(KaLogLevels, DebugLinesAreOffUnlessTheEnvironmentAsksForThem) {
    const struct {
        const char* value;
        KaLog::Level level;
        bool complaint;
    } cases[] = {
        {nullptr, KaLog::Level::Info, false},      {"", KaLog::Level::Info, false},
        {"debug", KaLog::Level::Debug, false},     {"DEBUG", KaLog::Level::Debug, false},
        {"warning", KaLog::Level::Warning, false}, {"error", KaLog::Level::Error, false},
        {"verbose", KaLog::Level::Info, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        restartWith(c.value);
        EXPECT_EQ(c.level, KaLog::level());
        Lines lines;
        KaLog::debug("trace");
        KaLog::error("fault");
        std::vector<std::string> expected;
        if (c.complaint) {
            // Said once, with the value, and the log goes on at info.
            expected.push_back("W BRIX_LOG_LEVEL='verbose' is not debug, info, warning or error: logging at info");
        }
        if (c.level == KaLog::Level::Debug) {
            expected.push_back("D trace");
        }
        expected.push_back("E fault");
        EXPECT_EQ(expected, lines.seen);
    }
}

TEST_F(KaLogLevels, NamesAreTheFourLevelsOnly) {
    KaLog::Level level = KaLog::Level::Error;
    EXPECT_TRUE(KaLog::levelNamed("Info", level));
    EXPECT_EQ(KaLog::Level::Info, level);
    for (const char* other : {"", "inf", "debug2", "trace", "0"}) {
        level = KaLog::Level::Error;
        EXPECT_FALSE(KaLog::levelNamed(other, level)) << other;
        EXPECT_EQ(KaLog::Level::Error, level) << "untouched";
    }
    EXPECT_FALSE(KaLog::levelNamed(nullptr, level));
}
