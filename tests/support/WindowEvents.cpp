/*
 * Builds SDL events from plain enums and numbers and puts them in SDL's own queue, so the shell
 * meets them where real input arrives. Each event starts zeroed, and fields not set here, such as
 * the window id, stay 0. Resizing is the exception: it acts on the window directly.
 */
#include "tests/support/WindowEvents.h"

#include <SDL2/SDL.h>

namespace brixtest::window {

namespace {

void push(SDL_Event& e) {
    // SDL copies the event into its queue, so the caller's local one may go.
    SDL_PushEvent(&e);
}

} // namespace

void post(Change change) {
    // Indexed by the value of Change, so both lists must keep the same order: Shown is 3 and picks
    // SDL_WINDOWEVENT_SHOWN.
    static const SDL_WindowEventID kinds[] = {
        SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN,
        SDL_WINDOWEVENT_MINIMIZED,  SDL_WINDOWEVENT_RESTORED,     SDL_WINDOWEVENT_MOVED};
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(kinds[static_cast<int>(change)]);
    push(e);
}

void press(Key key, bool repeat) {
    // In the order of Key. Only the key going down is posted, with no release after it.
    static const SDL_Keycode codes[] = {SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_SPACE, SDLK_RETURN};
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = codes[static_cast<int>(key)];
    e.key.repeat = repeat ? 1 : 0;
    push(e);
}

void type(const std::string& utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // copy() writes no terminator; the zeroed event and the byte held back supply it.
    utf8.copy(e.text.text, sizeof(e.text.text) - 1);
    push(e);
}

void mouse(Phase phase, int x, int y) {
    SDL_Event e{};
    if (phase == Phase::Move) {
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.type = phase == Phase::Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    push(e);
}

void finger(Phase phase, long long id, float x, float y) {
    SDL_Event e{};
    e.type = phase == Phase::Down ? SDL_FINGERDOWN : (phase == Phase::Move ? SDL_FINGERMOTION : SDL_FINGERUP);
    e.tfinger.touchId = 1;
    // The id ties a touch together: its Down, Move and Up must carry the same one.
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    push(e);
}

void quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
}

bool resizeCurrentWindow(int width, int height) {
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    // An inactive shell keeps no context current: its window is then the first one there is.
    for (Uint32 id = 1; !w && id <= 16; ++id) {
        w = SDL_GetWindowFromID(id);
    }
    if (!w) {
        return false;
    }
    SDL_SetWindowSize(w, width, height);
    return true;
}

} // namespace brixtest::window
