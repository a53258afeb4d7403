// The game's entry: the command line, then the platform's application loop.

#include "BrixVersion.h"
#include "app/CommandLine.h"
#include "app/RemoteServices.h"
#include "common/classes/Local/Helpers/iphone/ThirdPartyHelper.h"
#include "kaframework/core/ApplicationDelegate.h"
#include "kaframework/core/DefaultApplicationFacade.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/platform/sdl/Shell.h"
#include "kaframework/media/SoundMgr.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    CommandLine line = CommandLine::parse(argc, argv);
    switch (line.action) {
    case CommandLine::Action::Help:
        std::printf("%s", CommandLine::usage().c_str());
        return 0;
    case CommandLine::Action::Version:
        std::printf("%s %s\n", BRIX_NAME, BRIX_VERSION);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "brix: %s\nTry 'brix --help'.\n", line.error.c_str());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    // The folders are read from the environment by every part that needs them.
    if (!line.dataFolder.empty()) {
        ::setenv("BRIX_HOME", KaNative::Paths::absolute(line.dataFolder).c_str(), 1);
    }
    if (!line.bundleFolder.empty()) {
        ::setenv("BRIX_BUNDLE", KaNative::Paths::absolute(line.bundleFolder).c_str(), 1);
    }

    ThirdPartyHelper::installLaunchServices();
    SoundMgr::installInApplication();
    KaF::ApplicationFacade::shared = std::make_shared<KaF::DefaultApplicationFacade>();
    KaNative::Shell shell;
    KaNative::ShellOptions options;
    options.width = line.windowWidth;
    options.height = line.windowHeight;
    if (!shell.open(options)) {
        return 1;
    }
    int status = 0;
    {
        RemoteServices remoteServices;
        ApplicationDelegate delegate;
        status = shell.run(delegate);
    }
    shell.close();
    KaF::ApplicationFacade::shared.reset();
    return status;
}
