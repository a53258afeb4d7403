// The install's source as the game learns it at each activation: the attribution file missing, damaged or present,
// answers that lack what they need, failures, and an answer after the source was stored.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "game/analytics/AttributionConsumer.h"
#include "game/analytics/GameAnalytics.h"
#include "tests/game/analytics/AnalyticsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace analyticstest;

// Starts the services and the processor before attribution is set up, so that a source learned
// from an answer can be reported. posts counts the SourceTracked events across the whole test
// unless a test resets it.
class Attribution : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        startServices();
        GameAnalytics::createProcessor();
        GameAnalytics::setupAttribution();
        tracked = sharedEventBus().subscribe<Events::SourceTracked>([this](Events::SourceTracked) { ++posts; });
    }
    void writeFile(const char* text) {
        const std::string path = brixtest::homePath(InstallAttributionImpl::FILE_NAME);
        // Removed first, so a null text leaves no file at all, and a file that wasn't there is no
        // error.
        std::filesystem::remove(path);
        if (text) {
            // The stream is a temporary and closes at the end of this statement, so the text is
            // complete on disk before a launch is reported.
            std::ofstream(path) << text;
        }
    }

    int posts = 0;
    SubscriptionHandle tracked;
};

TEST_F(Attribution, TheFirstAnswerThatNamesTheSourceIsStoredAndReported) {
    struct Case {
        const char* what;
        const char* file; // null: none
        const char* stored;
        const char* logged; // null: nothing
    };
    // An organic install is stored as such even if a media source is given, and a missing file
    // counts as organic. A non-organic answer needs its media source, and an answer without a
    // status is refused even though it names one. A refused answer stores nothing, posts nothing
    // and sends nothing, but is logged.
    const Case cases[] = {
        {"no file: organic", nullptr, "Organic", nullptr},
        {"organic", R"({"install_status": "Organic", "media_source": "ignored"})", "Organic", nullptr},
        {"a campaign", R"({"install_status": "Non-organic", "media_source": "spring_promo"})", "spring_promo", nullptr},
        {"damaged", R"({"install_status": "Non-org)", "", "attribution.json"},
        {"no media source", R"({"install_status": "Non-organic"})", "", "without a media source"},
        {"no install status", R"({"media_source": "spring_promo"})", "", "no install status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stored source blocks later answers, so each case has to begin without one.
        CommonProps::COMMON_MEDIA_SOURCE.set("");
        posts = 0;
        // Called for its side effect: it skips the lines sent so far, so that the next call
        // returns only this case's.
        lines.fresh(SECOND);
        writeFile(c.file);
        // A new capture for each case, so a message from an earlier one can't satisfy the check.
        brixtest::LogCapture log;
        reportAppLaunchAndLand();
        EXPECT_EQ(CommonProps::COMMON_MEDIA_SOURCE.get(), c.stored);
        const bool stored = *c.stored != '\0';
        EXPECT_EQ(posts, stored ? 1 : 0);
        const std::vector<Json::Value> sent = lines.fresh(SECOND);
        if (stored) {
            // The event already carries the new source among the player's state.
            ASSERT_EQ(names(sent), std::vector<std::string>{"LAUNCH_SOURCE_TRACKED"});
            EXPECT_EQ(sent[0]["params"]["media_source"], c.stored);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

TEST_F(Attribution, OnceStoredLaterAnswersAndFailuresChangeNothing) {
    writeFile(R"({"install_status": "Non-organic", "media_source": "spring_promo"})");
    reportAppLaunchAndLand();
    ASSERT_EQ(CommonProps::COMMON_MEDIA_SOURCE.get(), "spring_promo");
    // Another campaign, a damaged file and no file at all. The last would be stored as organic on
    // a first launch, so it shows that the stored source is respected and not just that bad
    // answers are dropped.
    for (const char* file :
         {R"({"install_status": "Non-organic", "media_source": "autumn"})", "[", (const char*)nullptr}) {
        writeFile(file);
        reportAppLaunchAndLand();
    }
    // The failure is told to the consumer directly, without a launch or a file.
    GameAnalytics::attributionConsumer().onConversionDataFailure();
    EXPECT_EQ(CommonProps::COMMON_MEDIA_SOURCE.get(), "spring_promo");
    // The one post is from the first launch.
    EXPECT_EQ(posts, 1);
}

} // namespace
