/*
 * Builds the GL view while the controller is already reachable through instance(), and frees the
 * view before that pointer is cleared.
 */
#include "kaframework/core/RootViewController.h"

#include "kaframework/core/OpenGLView.h"

namespace {
RootViewController* current = nullptr;
}

RootViewController::RootViewController(KaNative::ViewHost& host) {
    current = this;
    viewDidLoad(host);
}

RootViewController::~RootViewController() {
    openglView_.reset();
    // A newer controller's registration stays.
    if (current == this) {
        current = nullptr;
    }
}

RootViewController* RootViewController::instance() {
    return current;
}

void RootViewController::viewDidLoad(KaNative::ViewHost& host) {
    openglView_ = std::make_unique<OpenGLView>(host);
}
