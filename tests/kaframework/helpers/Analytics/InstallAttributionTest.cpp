// The install-attribution client of this platform: the answer it gives at each app launch for a missing, damaged,
// present or blocking (a FIFO) attribution file, always later through the main-thread queue, never while the launch
// call waits; and the proxy that carries it to the game's delegate only while one is set.

#include "kaframework/helpers/Analytics/InstallAttribution.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Each answer as one line: "data <status>|<source>" or "failure".
class RecordingDelegate : public AttributionDelegate {
public:
    void onConversionDataReceived(KaDictionary* data) override {
        answers.push_back("data " + entry(data, InstallAttributionImpl::INSTALL_STATUS) + "|" +
                          entry(data, InstallAttributionImpl::MEDIA_SOURCE));
    }
    void onConversionDataFailure() override { answers.push_back("failure"); }
    std::vector<std::string> answers;

private:
    static std::string entry(KaDictionary* data, const char* key) {
        KaObject* value = data->stringForKey(KaString::createWithAscii(key));
        return value ? static_cast<KaString*>(value)->getUtf8() : "-";
    }
};

// The reader done, its answer delivered.
void answerLanded() {
    InstallAttributionImpl::waitForReader();
    KaNative::MainThreadQueue::deliver(0);
}

TEST(InstallAttribution, EachLaunchAnswersWhatTheAttributionFileSays) {
    struct Case {
        const char* name;
        const char* file; // null: no file
        const char* answer;
        bool logged;
    };
    // A good answer, padded past the bound.
    const std::string large =
        R"({"install_status": "Organic"})" + std::string(InstallAttributionImpl::MAX_FILE_SIZE, ' ');
    const Case cases[] = {
        {"no file: an organic install", nullptr, "data Organic|-", false},
        {"organic", R"({"install_status": "Organic"})", "data Organic|-", false},
        {"from a campaign", R"({"install_status": "Non-organic", "media_source": "spring_promo"})",
         "data Non-organic|spring_promo", false},
        {"not JSON", "{\"install_status\": ", "failure", true},
        {"not an object", R"(["Organic"])", "failure", true},
        {"past its bound, unread", large.c_str(), "failure", true},
        // Made below: a FIFO would hold a reader that opened it until a writer came.
        {"a FIFO, refused unread", "", "failure", true},
    };
    const std::string path = brixtest::homePath(InstallAttributionImpl::FILE_NAME);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.file && *c.file == '\0') {
            ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
        } else if (c.file) {
            std::ofstream(path) << c.file;
        }
        RecordingDelegate delegate;
        AttributionDelegateProxy proxy;
        proxy.setDelegate(&delegate);
        InstallAttributionImpl* client = InstallAttribution::sharedInstance()->impl();
        client->setDelegate(&proxy);
        brixtest::LogCapture log;
        client->trackAppLaunch();
        EXPECT_TRUE(delegate.answers.empty()) << "the launch call answers nothing itself";
        answerLanded();
        EXPECT_EQ(delegate.answers, std::vector<std::string>{c.answer});
        EXPECT_EQ(log.contains(path), c.logged);
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(path) != std::string::npos; }),
                  c.logged ? 1 : 0)
            << "one line";
        // The install's own record stays as it was, damaged or not.
        EXPECT_EQ(std::filesystem::exists(path), c.file != nullptr);
        client->setDelegate(nullptr);
    }
}

TEST(InstallAttribution, AnswersReachNoOneWithoutADelegate) {
    RecordingDelegate delegate;
    AttributionDelegateProxy proxy;
    InstallAttributionImpl* client = InstallAttribution::sharedInstance()->impl();
    // No proxy yet: the launch is not even read.
    client->trackAppLaunch();
    client->setDelegate(&proxy);
    client->trackAppLaunch();
    answerLanded();
    proxy.setDelegate(&delegate);
    client->trackAppLaunch();
    // A launch told while the read runs is answered by that read, once.
    client->trackAppLaunch();
    answerLanded();
    // The proxy is let go before the answer lands: it is dropped.
    client->trackAppLaunch();
    client->setDelegate(nullptr);
    answerLanded();
    client->setDelegate(&proxy);
    proxy.setDelegate(nullptr);
    proxy.conversionDataRequestFailed();
    EXPECT_EQ(delegate.answers, std::vector<std::string>{"data Organic|-"});
    client->setDelegate(nullptr);
}

} // namespace
