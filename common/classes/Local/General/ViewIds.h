#pragma once
// The root controller's top-level screens: the ids that Pyx2View::id() answers and that ScreenFlow::loadView and
// registerView and View::showView take.

enum ViewId {
    VIEW_STARTUP = 0,
    VIEW_COPPA = 1,
    VIEW_GAME = 2,
    VIEW_LOADING = 3,
    VIEW_SIMPLE_LOADING = 4,
    VIEW_LEVEL_PICKER = 5,
    VIEW_CARTOONS = 7,
    VIEW_MAP = 8,
};
