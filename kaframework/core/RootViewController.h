#pragma once
// RootViewController: holds the GL view that fills the window; the one controller every other platform
// screen would be shown over. The application delegate makes it at launch and keeps it for the process.

#include <memory>

class OpenGLView;

namespace KaNative {
class ViewHost;
}

class RootViewController {
public:
    // Becomes the class-level instance, then builds the GL view (which reports launch and draws a frame).
    explicit RootViewController(KaNative::ViewHost& host);
    // Frees the GL view and clears the class-level instance.
    ~RootViewController();
    RootViewController(const RootViewController&) = delete;
    RootViewController& operator=(const RootViewController&) = delete;

    // The controller that last finished its set-up; null once it is freed.
    static RootViewController* instance();

    OpenGLView* openglView() const { return openglView_.get(); }

private:
    void viewDidLoad(KaNative::ViewHost& host);

    std::unique_ptr<OpenGLView> openglView_;
};
