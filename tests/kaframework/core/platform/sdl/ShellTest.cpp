// The shell itself, with a delegate that only keeps a journal: what ends it from outside (a hang-up), what it
// does without a display, who paces its loop, and where typing goes.

#include "kaframework/core/platform/sdl/Shell.h"
#include "kaframework/core/platform/QuitRequest.h"
#include "kaframework/core/platform/TextInput.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/GLFence.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WindowEvents.h"
#include "tests/support/Xvfb.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using KaNative::Shell;

namespace {

// Draws a frame on every refresh, and writes down the lifecycle.
class JournalDelegate : public KaNative::ShellDelegate {
public:
    bool didFinishLaunching(KaNative::ViewHost& host) override {
        journal.push_back("launch");
        host.startDisplayLink([&host, this](double) {
            ++frames;
            host.present();
        });
        return true;
    }
    void willResignActive() override { journal.push_back("resign"); }
    void didBecomeActive() override { journal.push_back("become active"); }
    void willTerminate() override { journal.push_back("terminate"); }
    void backButtonPressed() override { journal.push_back("back"); }

    std::vector<std::string> journal;
    int frames = 0;
};

// A text field that writes down what reaches it.
class JournalField : public KaNative::TextInputReceiver {
public:
    explicit JournalField(std::vector<std::string>& journal) : journal_(journal) {}
    void insertText(const std::string& utf8) override { journal_.push_back("text " + utf8); }
    void deleteBackward() override { journal_.push_back("delete"); }
    void insertNewline() override { journal_.push_back("return"); }

private:
    std::vector<std::string>& journal_;
};

// A shell on the offscreen driver, launched and one step on.
class OffscreenShell : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("SDL_VIDEODRIVER", "offscreen");
        ASSERT_TRUE(shell.open({}));
        ASSERT_TRUE(shell.launch(delegate));
        ASSERT_TRUE(shell.step());
    }
    void TearDown() override { shell.close(); }

    brixtest::EnvGuard env;
    Shell shell;
    JournalDelegate delegate;
};

} // namespace

TEST_F(OffscreenShell, AHangUpEndsTheGameTheWayAQuitDoes) {
    // A closed terminal: without a handler of the shell's own the signal would end this process unsaved.
    ::raise(SIGHUP);
    EXPECT_FALSE(shell.step());
    EXPECT_EQ((std::vector<std::string>{"launch", "become active", "resign", "terminate"}), delegate.journal);
    EXPECT_FALSE(shell.displayLost());
}

TEST_F(OffscreenShell, TheGamesQuitRequestEndsItTheWayAQuitDoes) {
    KaNative::QuitRequest::post();
    EXPECT_FALSE(shell.step());
    EXPECT_EQ((std::vector<std::string>{"launch", "become active", "resign", "terminate"}), delegate.journal);
    EXPECT_FALSE(KaNative::QuitRequest::pending()) << "taken";
    EXPECT_FALSE(shell.displayLost());
}

TEST(Shell, WithoutADisplayItOpensNothingAndSaysHowToRunHeadless) {
    brixtest::EnvGuard env;
    env.set("SDL_VIDEODRIVER", nullptr);
    env.set("DISPLAY", nullptr);
    env.set("WAYLAND_DISPLAY", "");
    brixtest::LogCapture log;
    Shell shell;
    EXPECT_FALSE(shell.open({}));
    EXPECT_EQ(Shell::EXIT_NO_DISPLAY, shell.failureStatus());
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_NE(std::string::npos, log.lines()[0].find("There is no display")) << log.lines()[0];
    EXPECT_NE(std::string::npos, log.lines()[0].find("SDL_VIDEODRIVER=offscreen")) << log.lines()[0];
}

// Where the display cannot wait for its refresh, the loop waits out each frame itself.
TEST(Shell, TheLoopPacesItselfWhereTheDisplayHasNoVsync) {
    brixtest::Xvfb server;
    ASSERT_TRUE(server.start());
    const struct {
        const char* driver;
        std::string display;
    } cases[] = {
        {"offscreen", ""},
        // An X server without vsync: it does not take the swap interval.
        {"x11", server.display()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        brixtest::EnvGuard env;
        env.set("SDL_VIDEODRIVER", c.driver);
        env.set("DISPLAY", c.display.c_str());
        brixtest::LogCapture log;
        Shell shell;
        ASSERT_TRUE(shell.open({}));
        EXPECT_STREQ(c.driver, shell.videoDriver());
        EXPECT_TRUE(shell.pacesItself());
        EXPECT_TRUE(log.contains("no vsync: the loop paces itself to 60 Hz"));
        JournalDelegate delegate;
        ASSERT_TRUE(shell.launch(delegate));
        EXPECT_TRUE(shell.step());
        EXPECT_LE(1, delegate.frames);
        shell.close();
    }
}

namespace {

// Frames that keep the software renderer busy far longer than a refresh: one full-window quad whose every pixel
// runs a long loop. Before each present the frame leaves a fence of its own; after the present the delegate notes
// whether the previous frame's fence has signalled, without waiting for it.
class SlowFrames : public KaNative::ShellDelegate {
public:
    bool didFinishLaunching(KaNative::ViewHost& host) override {
        if (!brixtest::GLFence::available() || !buildProgram()) {
            return false;
        }
        host.startDisplayLink([&host, this](double) {
            float width = 0;
            float height = 0;
            host.drawableSize(width, height);
            glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
            glUseProgram(program);
            const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
            glEnableVertexAttribArray(0);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            auto fence = std::make_unique<brixtest::GLFence>();
            host.present();
            if (previous) {
                previousDrawn.push_back(previous->signalled());
            }
            previous = std::move(fence);
        });
        return true;
    }
    void willTerminate() override {
        previous.reset();
        if (program) {
            glDeleteProgram(program);
            program = 0;
        }
    }

    // For each frame after the first: whether the frame before it was drawn once its present returned.
    std::vector<bool> previousDrawn;

private:
    bool buildProgram() {
        const char* vertex = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
        const char* fragment = "precision highp float; void main() { float v = gl_FragCoord.x * 0.001;"
                               " for (int i = 0; i < 30; ++i) { v = fract(sin(v * 12.9898 + float(i)) * 43758.5); }"
                               " gl_FragColor = vec4(v, v, v, 1.0); }";
        program = glCreateProgram();
        const std::pair<GLenum, const char*> stages[] = {{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}};
        for (const auto& [kind, text] : stages) {
            GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glBindAttribLocation(program, 0, "p");
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        return linked == GL_TRUE;
    }

    std::unique_ptr<brixtest::GLFence> previous;
    GLuint program = 0;
};

} // namespace

// Where nothing waits for a refresh, a swap returns before the software renderer has drawn the frame: without
// back-pressure the queued frames (and the memory they hold) grow without bound, and a quit waits for all of them.
// The loop keeps at most the frame just presented in flight.
TEST(Shell, WithoutVsyncEachFrameWaitsUntilThePreviousOneIsDrawn) {
    brixtest::EnvGuard env;
    env.set("SDL_VIDEODRIVER", "offscreen");
    // The renderer's own threads, as the game has them: the test programs otherwise rasterise on the calling thread,
    // at once, and no frame would ever be left behind.
    env.set("LP_NUM_THREADS", "2");
    Shell shell;
    KaNative::ShellOptions options;
    options.width = 640;
    options.height = 360;
    ASSERT_TRUE(shell.open(options));
    ASSERT_TRUE(shell.pacesItself());
    SlowFrames delegate;
    ASSERT_TRUE(shell.launch(delegate));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(shell.step());
    }
    EXPECT_EQ(delegate.previousDrawn, (std::vector<bool>{true, true}));
    KaNative::QuitRequest::post();
    EXPECT_FALSE(shell.step());
    shell.close();
}

TEST_F(OffscreenShell, TypingGoesToTheFocusedFieldAndBackspaceIsTheBackButtonOtherwise) {
    namespace window = brixtest::window;
    EXPECT_FALSE(shell.isTextInputActive()) << "no field has focus: no input method runs";
    delegate.journal.clear();

    JournalField field(delegate.journal);
    KaNative::TextInput::setFocus(&field);
    ASSERT_TRUE(shell.step());
    EXPECT_TRUE(shell.isTextInputActive());
    window::type("Go");
    window::type("\xc3\xa9\xe2\x82\xac");
    window::press(window::Key::Backspace);
    window::press(window::Key::Backspace, true);
    window::press(window::Key::Space);
    window::press(window::Key::Return);
    window::press(window::Key::Return, true);
    window::press(window::Key::Escape);
    ASSERT_TRUE(shell.step());
    EXPECT_EQ((std::vector<std::string>{"text Go", "text \xc3\xa9\xe2\x82\xac", "delete", "delete", "return", "back"}),
              delegate.journal);

    delegate.journal.clear();
    KaNative::TextInput::resign(&field);
    ASSERT_TRUE(shell.step());
    EXPECT_FALSE(shell.isTextInputActive());
    window::type("lost");
    window::press(window::Key::Backspace);
    ASSERT_TRUE(shell.step());
    EXPECT_EQ((std::vector<std::string>{"back"}), delegate.journal);
}
