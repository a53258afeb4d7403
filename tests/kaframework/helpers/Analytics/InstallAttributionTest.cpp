// The install-attribution client of this platform: the answer it gives at each app launch for a missing, damaged or
// present attribution file, and the proxy that carries it to the game's delegate only while one is set.

#include "kaframework/helpers/Analytics/InstallAttribution.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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
    };
    const std::string path = brixtest::homePath(InstallAttributionImpl::FILE_NAME);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.file) {
            std::ofstream(path) << c.file;
        }
        RecordingDelegate delegate;
        AttributionDelegateProxy proxy;
        proxy.setDelegate(&delegate);
        InstallAttributionImpl* client = InstallAttribution::sharedInstance()->impl();
        client->setDelegate(&proxy);
        brixtest::LogCapture log;
        client->trackAppLaunch();
        EXPECT_EQ(delegate.answers, std::vector<std::string>{c.answer});
        EXPECT_EQ(log.contains(path), c.logged);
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
    proxy.setDelegate(&delegate);
    client->trackAppLaunch();
    proxy.setDelegate(nullptr);
    proxy.conversionDataRequestFailed();
    EXPECT_EQ(delegate.answers, std::vector<std::string>{"data Organic|-"});
    client->setDelegate(nullptr);
}

} // namespace
