#include "kaframework/core/services/PopupPresenter.h"

#include "kaframework/ios/ProcessHooks.h"

namespace KaF {
namespace {

PopupPresenter* installed = nullptr;

} // namespace

PopupPresenter* popupPresenter() {
    return installed;
}

void setPopupPresenter(PopupPresenter* presenter) {
    installed = presenter;
}

} // namespace KaF

PROCESS_HOOK_RESET(ProcessHook::PopupPresenter, [] { KaF::setPopupPresenter(nullptr); })
