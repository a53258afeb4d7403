// The game's entry: the command line, then the platform's application loop.

#include "BrixVersion.h"
#include "app/CommandLine.h"
#include "app/LinkHandOver.h"
#include "common/classes/Local/Helpers/iphone/ThirdPartyHelper.h"
#include "game/promotion/SponsorshipManager.h"
#include "game/screens/cartoons/CartoonScreens.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/MapOverlays.h"
#include "game/screens/popups/AchievementNotifications.h"
#include "game/screens/promotion/PromotionScreens.h"
#include "game/screens/root/BrixApplication.h"
#include "game/screens/root/GameScreens.h"
#include "game/screens/settings/SettingsController.h"
#include "game/screens/store/StoreScreens.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ApplicationDelegate.h"
#include "kaframework/core/DefaultApplicationFacade.h"
#include "kaframework/core/platform/DataFolderLock.h"
#include "kaframework/core/platform/HeapSettings.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/platform/sdl/Shell.h"
#include "kaframework/helpers/Analytics/AnalyticsServices.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/UpdateTickProvider.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/widgets/WidgetPopupPresenter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Links of the game's own scheme, the one it was started with and those handed over by later starts, opened on the
// main thread's tick once the game is up.
class LinkPump : public UpdateTickProviderListener {
public:
    LinkPump(LinkListener& listener, std::string startLink) : listener_(listener) {
        if (!startLink.empty()) {
            links_.push_back(std::move(startLink));
        }
    }
    void update(float) override {
        listener_.poll(links_);
        for (const std::string& link : links_) {
            openBonusLink(link);
        }
        links_.clear();
    }

private:
    LinkListener& listener_;
    std::vector<std::string> links_;
};

// The link checked for its form; what is not one of the game's links is said once and dropped.
std::string acceptedLink(const std::string& link) {
    SponsorshipManager::BonusLink parts;
    std::string why;
    if (!link.empty() && !SponsorshipManager::parseBonusLink(link, parts, why)) {
        KaLog::warning("link: ignored: %s", why.c_str());
        return {};
    }
    return link;
}

} // namespace

int main(int argc, char** argv) {
    KaNative::HeapSettings::apply();
    // A closed output pipe (brix | head) is no reason to die unsaved: a failed write is just a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    CommandLine line = CommandLine::parse(argc, argv);
    switch (line.action) {
    case CommandLine::Action::Help:
        return CommandLine::print(CommandLine::usage());
    case CommandLine::Action::Version:
        return CommandLine::print(std::string(BRIX_NAME) + " " + BRIX_VERSION + "\n");
    case CommandLine::Action::Error:
        std::fprintf(stderr, "brix: %s\nTry 'brix --help'.\n", line.error.c_str());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    // The folders are read from the environment by every part that needs them.
    const std::string problem = line.prepareFolders();
    if (!problem.empty()) {
        std::fprintf(stderr, "brix: %s\n", problem.c_str());
        return 2;
    }

    // A game that runs already with this data folder takes the link; this start then ends.
    std::string why;
    const std::string socket =
        LinkHandOver::socketPath(std::getenv("XDG_RUNTIME_DIR"), KaNative::Paths::dataFolder(), why);
    const std::string link = acceptedLink(line.link);
    if (!line.link.empty() && !socket.empty()) {
        std::string failure;
        switch (LinkHandOver::handOver(socket, link, failure)) {
        case LinkHandOver::Delivery::Delivered:
            KaLog::info("%s", link.empty() ? "link: a game runs already" : "link: handed to the game that runs");
            return 0;
        case LinkHandOver::Delivery::Failed:
            std::fprintf(stderr, "brix: %s\n", failure.c_str());
            return 1;
        case LinkHandOver::Delivery::NoGame:
            break;
        }
    }
    // One game per data folder: a second one would write its older record over the first one's at its quit.
    KaNative::DataFolderLock folderLock;
    const std::string folder = KaNative::Paths::dataFolder();
    if (!folder.empty()) {
        std::string holder;
        switch (folderLock.acquire(folder, holder)) {
        case KaNative::DataFolderLock::Outcome::Held:
            break;
        case KaNative::DataFolderLock::Outcome::InUse:
            std::fprintf(stderr, "brix: the data folder %s is in use by another game%s%s%s\n", folder.c_str(),
                         holder.empty() ? "" : " (", holder.c_str(), holder.empty() ? "" : ")");
            return 2;
        case KaNative::DataFolderLock::Outcome::Failed:
            // A folder that cannot hold the lock cannot be written in either; the game says so when it saves.
            KaLog::warning("data folder: not locked against a second game (%s)", holder.c_str());
            break;
        }
    }
    LinkListener listener;
    if (socket.empty()) {
        // Usual without a desktop session: not worth a line at every start.
        KaLog::debug("link: links of later starts do not reach this game: %s", why.c_str());
    } else if (!listener.listen(socket, why)) {
        KaLog::info("link: links of later starts do not reach this game: %s", why.c_str());
    }
    LinkPump pump(listener, link);
    UpdateTickProvider::instance()->addListener(&pump);

    ThirdPartyHelper::installLaunchServices();
    SoundMgr::installInApplication();
    KaF::ApplicationFacade::shared = std::make_shared<KaF::DefaultApplicationFacade>();
    KaF::Application::setFactory([] { return std::make_unique<BrixApplication>(); });
    installGameScreens();
    installMapScreen();
    installSettingsScreen();
    installMapOverlays();
    installStore();
    installPromotionScreens();
    installCartoonScreens();
    installAchievementNotifications();
    KaNative::Shell shell;
    KaNative::ShellOptions options;
    options.width = line.windowWidth;
    options.height = line.windowHeight;
    if (!shell.open(options)) {
        UpdateTickProvider::instance()->removeListener(&pump);
        return shell.failureStatus();
    }
    int status = 0;
    {
        // Engine alerts and message popups are drawn as the game's own popups.
        WidgetPopupPresenter popupPresenter;
        KaF::setPopupPresenter(&popupPresenter);
        ApplicationDelegate delegate;
        status = shell.run(delegate);
        KaF::setPopupPresenter(nullptr);
    }
    UpdateTickProvider::instance()->removeListener(&pump);
    shell.close();
    // The quit handed the session's last events to the analytics' writers; with the window gone they are waited for.
    AnalyticsServices::finish();
    KaF::ApplicationFacade::shared.reset();
    return status;
}
