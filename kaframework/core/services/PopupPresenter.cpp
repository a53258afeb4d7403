#include "kaframework/core/services/PopupPresenter.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/ProcessHooks.h"

namespace KaF {
namespace {

PopupPresenter* installed = nullptr;

// The indexes of the "progress cannot be saved" message in the engine's strings.
constexpr int SAVE_FAILED_TITLE = 644;
constexpr int SAVE_FAILED_TEXT = 645;

} // namespace

PopupPresenter* popupPresenter() {
    return installed;
}

void setPopupPresenter(PopupPresenter* presenter) {
    installed = presenter;
    if (!presenter) {
        Preferences::setSaveFailureNotice(nullptr);
        return;
    }
    // A save may fail on any thread: the popup waits for the main thread.
    Preferences::setSaveFailureNotice([] {
        KaNative::MainThreadQueue::post([] {
            if (installed) {
                installed->showMessagePopup(saveFailedTitleId(), saveFailedTextId());
            }
        });
    });
}

int saveFailedTitleId() {
    return stringIdOf(SAVE_FAILED_TITLE);
}

int saveFailedTextId() {
    return stringIdOf(SAVE_FAILED_TEXT);
}

} // namespace KaF

PROCESS_HOOK_RESET(ProcessHook::PopupPresenter, [] { KaF::setPopupPresenter(nullptr); })
