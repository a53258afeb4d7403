#include "kaframework/core/services/PopupPresenter.h"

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
