#pragma once
// PopupHelper: the game's small question popups, built and shown at once over the current screen, and the support
// mail. The cloud-saving question shown after a won level when newer progress waits in the cloud: accepting turns
// cloud saving on and applies the waiting progress and purchases; declining or closing it turns cloud saving off.
// The rate-the-game question after the last boss of a page: rate opens the review page, support the mail. Main
// thread only.

#include <functional>
#include <string>

class KaString;

// The product's two social addresses (its page and its account), opened by the end-game popup.
namespace CommonURLs {
extern const char* const SOCIAL_PAGE;
extern const char* const SOCIAL_ACCOUNT;
} // namespace CommonURLs

class PopupHelper {
public:
    // Asks the platform for notifications; the root controller installs it. A process-wide hook.
    static std::function<void()> registerForRemoteNotification;

    // Strings of the question (indexes of the strings resource).
    static constexpr int CLOUD_TITLE = 40;
    static constexpr int CLOUD_MESSAGE = 41;
    static constexpr int ACCEPT = 9;
    static constexpr int DECLINE = 10;

    static void createCloudNotificationPopup();

    static constexpr int BOWL_NOTIFICATION = 620;
    // Accept stores "COMMON_ACCEPTED_BOWL_NOTIFICATION" (not saved) and asks for notifications once.
    static void createBowlNotification();

    static constexpr int RATE_MESSAGE = 622;
    static constexpr int RATE = 623;
    static constexpr int SUPPORT = 624;
    // Rate stores "COMMON_ALREADY_RATED" (not saved) and opens the review page.
    static void createRateMe();

    // Where the support mail goes.
    static constexpr const char* SUPPORT_ADDRESS = "brix-support@example.org";
    // The mail's subject and body for the version, the machine and the system.
    static std::string supportSubject(const std::string& version);
    static std::string supportBody(const std::string& machine, const std::string& system);
    // The "mailto:" link of the support mail, subject and body percent-encoded.
    static std::string supportLink(const std::string& subject, const std::string& body);
    // Opens the support mail about this installation.
    static void supportRequest();

    // A level file that cannot be read or built.
    static constexpr int LEVEL_UNREADABLE = 42;
    // A short message over the current screen, closed by its close button.
    static void showNotice(int stringIndex);
    // The same with one button of the given text that closes it.
    static void showNoticeWithButton(int stringIndex, int buttonText);
};
