#include "kaframework/core/platform/sdl/Shell.h"

#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/core/platform/QuitRequest.h"
#include "kaframework/core/platform/TextInput.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/MainThread.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace KaNative {
namespace {

enum TouchPhase { BEGAN, MOVED, ENDED, CANCELLED };

// Closing the display unloads the GL driver module, and with it the only pointers to what the driver keeps for
// the process (compiled shader caches): that memory would be stranded and reported as leaked at exit. The
// driver modules loaded with the context are kept until the process ends.
void keepGLDriverLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/")) {
                static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            }
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers) {
        // NOLOAD takes no new reference: it only marks the loaded module as never to be unloaded.
        if (!dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
            KaLog::warning("The GL driver %s could not be kept loaded: %s", driver.c_str(), dlerror());
        }
    }
}

constexpr int IDLE_WAIT_MS = 250;
constexpr const char* HEADLESS_HINT = "To run without a display: SDL_VIDEODRIVER=offscreen brix";

// A closed terminal (SIGHUP) ends the game as SIGTERM does; the handler only raises the flag the loop reads.
volatile sig_atomic_t hangUpReceived = 0;
struct sigaction previousHangUp;
bool hangUpWatched = false;

void onHangUp(int) {
    hangUpReceived = 1;
}

// Raised from inside Xlib when the connection to the X server broke. Xlib's own way out is exit(1) on the
// spot, with nothing saved: its exit handler returns instead, and the loop ends the game the usual way.
std::atomic<bool> displayConnectionBroken{false};
XIOErrorHandler previousIOErrorHandler = nullptr;
bool displayConnectionWatched = false;

int onDisplayIOError(Display*) {
    displayConnectionBroken = true;
    return 0;
}

void onDisplayIOErrorExit(Display*, void*) {
    displayConnectionBroken = true;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value != '\0';
}

bool headlessDriver(const char* name) {
    return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

// Mesa's software renderer presents on X with plain image copies: it takes the swap interval and never waits for
// a refresh (Xvfb, a machine without a GPU).
bool softwareOnX11(const char* driver) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (std::strcmp(driver, "x11") != 0 || !renderer) {
        return false;
    }
    return std::strncmp(renderer, "llvmpipe", 8) == 0 || std::strncmp(renderer, "softpipe", 8) == 0 ||
           std::strstr(renderer, "Software Rasterizer") != nullptr;
}

// EGL_KHR_fence_sync, looked up once a context is current.
PFNEGLCREATESYNCKHRPROC createFence = nullptr;
PFNEGLCLIENTWAITSYNCKHRPROC waitForFence = nullptr;
PFNEGLDESTROYSYNCKHRPROC destroyFence = nullptr;
// A frame that takes longer than this is no longer waited for (a fence that never signals must not freeze the game).
constexpr EGLTimeKHR FRAME_FENCE_TIMEOUT_NS = 2'000'000'000;

// The current context's display when it offers fences, else null.
EGLDisplay displayWithFences() {
    EGLDisplay display = eglGetCurrentDisplay();
    if (display == EGL_NO_DISPLAY) {
        return nullptr;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_KHR_fence_sync")) {
        return nullptr;
    }
    createFence = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    waitForFence = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
    destroyFence = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    return createFence && waitForFence && destroyFence ? display : nullptr;
}

uint64_t fingerKey(SDL_TouchID device, SDL_FingerID finger) {
    uint64_t key = static_cast<uint64_t>(device) * 1000003u ^ static_cast<uint64_t>(finger);
    return key | (uint64_t(1) << 63);
}

} // namespace

Shell::~Shell() {
    close();
}

bool Shell::open(const ShellOptions& options) {
    // Touches are ours to map: no mouse events made from fingers or fingers made from the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    failureStatus_ = EXIT_DISPLAY_FAILED;
    const bool driverChosen = isSet("SDL_VIDEODRIVER");
    // SDL would try every driver in turn (one prints a puzzling line about XDG_RUNTIME_DIR) and settle on one
    // that shows nothing: a game nobody can see is no game.
    if (!driverChosen && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        failureStatus_ = EXIT_NO_DISPLAY;
        KaLog::error("There is no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set. %s",
                     HEADLESS_HINT);
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (!driverChosen) {
            failureStatus_ = EXIT_NO_DISPLAY;
        }
        KaLog::error("Could not open the display (DISPLAY=%s): %s. %s", isSet("DISPLAY") ? std::getenv("DISPLAY") : "",
                     SDL_GetError(), HEADLESS_HINT);
        return false;
    }
    sdlStarted_ = true;
    if (!driverChosen && headlessDriver(videoDriver())) {
        failureStatus_ = EXIT_NO_DISPLAY;
        KaLog::error("No display could be opened: only the invisible %s driver is left. %s", videoDriver(),
                     HEADLESS_HINT);
        close();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        KaLog::error("Could not open the window (%s driver): %s", videoDriver(), SDL_GetError());
        close();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        KaLog::error("Could not create the OpenGL ES 2.0 context: %s", SDL_GetError());
        close();
        return false;
    }
    keepGLDriverLoaded();
    // Headless drivers present nowhere and cannot wait for a refresh, and neither does the software renderer on X,
    // though it takes the interval: the loop paces itself there.
    vsync_ = !headlessDriver(videoDriver()) && SDL_GL_SetSwapInterval(1) == 0 && SDL_GL_GetSwapInterval() == 1 &&
             !softwareOnX11(videoDriver());
    eglDisplay_ = vsync_ ? nullptr : displayWithFences();
    int windowWidth = 0;
    int pixelWidth = 0;
    int ignored = 0;
    SDL_GetWindowSize(window_, &windowWidth, &ignored);
    SDL_GL_GetDrawableSize(window_, &pixelWidth, &ignored);
    Device::setScreenScale(windowWidth > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(windowWidth) : 1.0f);
    KaLog::info("Window %dx%d on the %s video driver, %s, %s", options.width, options.height, videoDriver(),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                vsync_ ? "paced by vsync" : "no vsync: the loop paces itself to 60 Hz");
    watchTheDisplayConnection();
    if (!hangUpWatched) {
        struct sigaction action {};
        action.sa_handler = onHangUp;
        sigemptyset(&action.sa_mask);
        hangUpReceived = 0;
        hangUpWatched = ::sigaction(SIGHUP, &action, &previousHangUp) == 0;
    }
    return true;
}

void Shell::watchTheDisplayConnection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) {
        return;
    }
    displayConnectionBroken = false;
    // SDL loaded the same libX11 we link: the handlers reach its connection.
    previousIOErrorHandler = XSetIOErrorHandler(onDisplayIOError);
    XSetIOErrorExitHandler(info.info.x11.display, onDisplayIOErrorExit, nullptr);
    displayConnectionWatched = true;
}

void Shell::checkOutsideEvents() {
    if (QuitRequest::take()) {
        KaLog::info("The game asked to quit: saving and quitting");
        terminate();
    }
    if (hangUpReceived) {
        hangUpReceived = 0;
        KaLog::info("The terminal hung up: saving and quitting");
        terminate();
    }
    if (displayConnectionBroken && !displayLost_) {
        displayLost_ = true;
        KaLog::error("Lost the connection to the display: saving what can be saved and quitting");
        terminate();
    }
}

void Shell::close() {
    displayLink_ = nullptr;
    if (hangUpWatched) {
        ::sigaction(SIGHUP, &previousHangUp, nullptr);
        hangUpWatched = false;
    }
    if (displayLost_) {
        // Every call into the broken connection would fail again: the process ends, and takes it all along.
        window_ = nullptr;
        context_ = nullptr;
        sdlStarted_ = false;
    }
    if (displayConnectionWatched) {
        XSetIOErrorHandler(previousIOErrorHandler);
        displayConnectionWatched = false;
    }
    if (context_) {
        dropFrameFence();
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (sdlStarted_) {
        SDL_Quit();
        sdlStarted_ = false;
        // SDL opened EGL itself; we link it too, so EGL stays loaded until the process ends (the driver is kept
        // by keepGLDriverLoaded). The thread's EGL state would otherwise outlive us as a leak.
        eglReleaseThread();
    }
}

const char* Shell::videoDriver() const {
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "no";
}

bool Shell::launch(ShellDelegate& delegate) {
    delegate_ = &delegate;
    terminated_ = false;
    if (!delegate.didFinishLaunching(*this)) {
        KaLog::error("The application did not finish launching");
        return false;
    }
    NotificationCenter::defaultCenter().post(AppNotification::DidFinishLaunching);
    becomeActive();
    return true;
}

int Shell::run(ShellDelegate& delegate) {
    if (!launch(delegate)) {
        return 1;
    }
    while (step()) {
    }
    return displayLost_ ? 1 : 0;
}

bool Shell::step() {
    if (terminated_) {
        return false;
    }
    // Its events, update and draw: the main thread waits for no other thread of ours in here.
    MainThread::Frame frame;
    followTextFocus();
    SDL_Event event;
    if (!displayLink_ && SDL_WaitEventTimeout(&event, IDLE_WAIT_MS)) {
        handleEvent(&event);
    }
    while (!terminated_ && SDL_PollEvent(&event)) {
        handleEvent(&event);
    }
    checkOutsideEvents();
    if (terminated_) {
        return false;
    }
    watchTheClock();
    if (displayLink_) {
        double start = timestamp();
        // A copy: the frame may stop the link.
        std::function<void(double)> link = displayLink_;
        link(start);
        // A field that took the focus in this frame gets the next frame's keys.
        followTextFocus();
        paceFrame(start);
    }
    // The frame's own calls may be the ones that found the display gone.
    checkOutsideEvents();
    return !terminated_;
}

void Shell::watchTheClock() {
    if (clockWatch_.observe(TimeChangeWatch::now()) && delegate_) {
        delegate_->significantTimeChange();
    }
}

void Shell::paceFrame(double frameStart) {
    if (vsync_) {
        return;
    }
    double left = FALLBACK_REFRESH - (timestamp() - frameStart);
    if (left > 0.001) {
        SDL_Delay(static_cast<Uint32>(left * 1000.0));
    }
}

void Shell::handleEvent(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        terminate();
        break;
    case SDL_APP_LOWMEMORY:
        if (delegate_) {
            delegate_->didReceiveMemoryWarning();
        }
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(e.window.event);
        break;
    case SDL_KEYDOWN:
        if (TextInputReceiver* field = TextInput::focused(); field && e.key.keysym.sym != SDLK_ESCAPE) {
            typeKey(*field, e.key.keysym.sym, e.key.repeat != 0);
        } else if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE) &&
                   delegate_) {
            delegate_->backButtonPressed();
        }
        break;
    case SDL_TEXTINPUT:
        if (TextInputReceiver* field = TextInput::focused()) {
            // At most the event's buffer, even when it arrives without its terminating zero.
            field->insertText(std::string(e.text.text, strnlen(e.text.text, sizeof(e.text.text))));
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
            mouseDown_ = true;
            deliverTouch(BEGAN, MOUSE_TOUCH, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && mouseDown_) {
            deliverTouch(MOVED, MOUSE_TOUCH, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
            mouseDown_ = false;
            deliverTouch(ENDED, MOUSE_TOUCH, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Finger positions are fractions of the window; the mouse's are window points.
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        int phase = e.type == SDL_FINGERDOWN ? BEGAN : (e.type == SDL_FINGERMOTION ? MOVED : ENDED);
        deliverTouch(phase, fingerKey(e.tfinger.touchId, e.tfinger.fingerId), e.tfinger.x * static_cast<float>(w),
                     e.tfinger.y * static_cast<float>(h));
        break;
    }
    default:
        break;
    }
}

void Shell::handleWindowEvent(int kind) {
    switch (kind) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        resignActive();
        break;
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        resignActive();
        enterBackground();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        enterForeground();
        becomeActive();
        break;
    case SDL_WINDOWEVENT_CLOSE:
        terminate();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Also while inactive, when no frame would come to notice it and the new part of the window stays black.
        if (delegate_) {
            delegate_->drawableSizeChanged();
        }
        break;
    default:
        break;
    }
}

void Shell::typeKey(TextInputReceiver& field, int key, bool repeat) {
    switch (key) {
    case SDLK_BACKSPACE:
        // Held down, it keeps deleting.
        field.deleteBackward();
        break;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        if (!repeat) {
            field.insertNewline();
        }
        break;
    default:
        // Characters come as text input events.
        break;
    }
}

void Shell::followTextFocus() {
    const bool wanted = TextInput::focused() != nullptr;
    if (!sdlStarted_ || wanted == (SDL_IsTextInputActive() == SDL_TRUE)) {
        return;
    }
    if (wanted) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

bool Shell::isTextInputActive() const {
    return sdlStarted_ && SDL_IsTextInputActive() == SDL_TRUE;
}

void Shell::deliverTouch(int phase, uint64_t key, float x, float y) {
    if (!touchReceiver_ || !window_) {
        return;
    }
    // Window points to drawable pixels (they differ on high-density screens).
    int windowWidth = 0;
    int windowHeight = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(window_, &pixelWidth, &pixelHeight);
    float sx = windowWidth > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(windowWidth) : 1.0f;
    float sy = windowHeight > 0 ? static_cast<float>(pixelHeight) / static_cast<float>(windowHeight) : 1.0f;
    std::vector<TouchPoint> touches{{key, x * sx, y * sy}};
    switch (phase) {
    case BEGAN:
        touchReceiver_->touchesBegan(touches);
        break;
    case MOVED:
        touchReceiver_->touchesMoved(touches);
        break;
    case ENDED:
        touchReceiver_->touchesEnded(touches);
        break;
    default:
        touchReceiver_->touchesCancelled(touches);
        break;
    }
}

void Shell::resignActive() {
    if (!active_) {
        return;
    }
    active_ = false;
    // A held mouse button does not outlive the focus.
    if (mouseDown_) {
        mouseDown_ = false;
        if (touchReceiver_) {
            touchReceiver_->touchesCancelled({{MOUSE_TOUCH, 0.0f, 0.0f}});
        }
    }
    if (delegate_) {
        delegate_->willResignActive();
    }
    NotificationCenter::defaultCenter().post(AppNotification::WillResignActive);
}

void Shell::becomeActive() {
    if (active_ || terminated_) {
        return;
    }
    active_ = true;
    if (delegate_) {
        delegate_->didBecomeActive();
    }
    NotificationCenter::defaultCenter().post(AppNotification::DidBecomeActive);
}

void Shell::enterBackground() {
    if (background_) {
        return;
    }
    background_ = true;
    if (delegate_) {
        delegate_->didEnterBackground();
    }
    NotificationCenter::defaultCenter().post(AppNotification::DidEnterBackground);
}

void Shell::enterForeground() {
    if (!background_) {
        return;
    }
    background_ = false;
    if (delegate_) {
        delegate_->willEnterForeground();
    }
    NotificationCenter::defaultCenter().post(AppNotification::WillEnterForeground);
}

void Shell::terminate() {
    if (terminated_) {
        return;
    }
    // Leaving from the foreground passes through resign-active, as a phone app does before it is ended.
    resignActive();
    terminated_ = true;
    if (delegate_) {
        delegate_->willTerminate();
    }
    NotificationCenter::defaultCenter().post(AppNotification::WillTerminate);
}

bool Shell::makeContextCurrent() {
    return window_ && context_ && SDL_GL_MakeCurrent(window_, context_) == 0;
}

void Shell::clearCurrentContext() {
    if (window_) {
        SDL_GL_MakeCurrent(window_, nullptr);
    }
}

void Shell::drawableSize(float& width, float& height) {
    int w = 0;
    int h = 0;
    if (window_) {
        SDL_GL_GetDrawableSize(window_, &w, &h);
    }
    width = static_cast<float>(w);
    height = static_cast<float>(h);
}

// The window's own framebuffer carries the colour and the 8-bit stencil: it is sized by the window
// system, so there is nothing to allocate here.
bool Shell::createRenderbuffers(int, int) {
    return window_ != nullptr;
}

void Shell::destroyRenderbuffers() {}

void Shell::bindFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Shell::present() {
    if (!window_) {
        return;
    }
    SDL_GL_SwapWindow(window_);
    if (!vsync_) {
        waitForPreviousFrame();
    }
}

void Shell::waitForPreviousFrame() {
    if (!eglDisplay_) {
        glFinish();
        return;
    }
    if (frameFence_ &&
        waitForFence(eglDisplay_, frameFence_, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, FRAME_FENCE_TIMEOUT_NS) == EGL_FALSE) {
        KaLog::warning("The previous frame's fence could not be waited for (EGL error 0x%x); frames are finished "
                       "one by one from now on",
                       eglGetError());
        dropFrameFence();
        eglDisplay_ = nullptr;
        glFinish();
        return;
    }
    dropFrameFence();
    frameFence_ = createFence(eglDisplay_, EGL_SYNC_FENCE_KHR, nullptr);
    if (!frameFence_ || frameFence_ == EGL_NO_SYNC_KHR) {
        frameFence_ = nullptr;
        eglDisplay_ = nullptr;
        KaLog::warning("No fence after the frame (EGL error 0x%x); frames are finished one by one from now on",
                       eglGetError());
        glFinish();
    }
}

void Shell::dropFrameFence() {
    if (frameFence_ && eglDisplay_) {
        destroyFence(eglDisplay_, frameFence_);
    }
    frameFence_ = nullptr;
}

void Shell::startDisplayLink(std::function<void(double)> target) {
    displayLink_ = std::move(target);
}

void Shell::stopDisplayLink() {
    displayLink_ = nullptr;
}

double Shell::timestamp() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

} // namespace KaNative
