// The game's entry: the command line, then the platform's application loop.

#include "BrixVersion.h"
#include "app/CommandLine.h"
#include "common/classes/Local/Helpers/iphone/ThirdPartyHelper.h"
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
#include "kaframework/core/platform/sdl/Shell.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/widgets/WidgetPopupPresenter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

// Pictures are decoded into large blocks that go again (uploaded, or parked while they wait): with a fixed
// threshold each such block is a mapping of its own, returned to the system when freed. The allocator's moving
// threshold would soon put them in the heap, where the freed blocks stay resident.
constexpr int LARGE_BLOCK_BYTES = 256 * 1024;

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES);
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
    shell.close();
    KaF::ApplicationFacade::shared.reset();
    return status;
}
