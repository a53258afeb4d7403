// contact-sheet BUNDLE_DIR OUT_DIR [--large]: every image atlas of the catalogue with its quads outlined and
// numbered, every element tree's first frame and a later one, and every particle effect at three moments, loaded from
// the bundle through the game's resource manager and drawn by the engine in a headless GL context, set out on PNG pages
// (atlases-N.png, trees-N.png, effects-N.png) for a person to review. --large uses the 1536 x 2048 variants.
// Exit status: 0 written, 1 no GL context or a page could not be written, 2 usage.

#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/resources/ResourceCatalogue.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tools/art/Style.h"

#include <GLES2/gl2.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace art::style;

constexpr int kPageWidth = 1800;
constexpr int kColumns = 4;
constexpr int kRows = 4;
// 1800 / 4 gives square cells of 450 pixels; with the 90 pixel title band above four rows a page
// is 1890 high.
constexpr double kCell = kPageWidth / double(kColumns);
constexpr double kLabel = 44;
constexpr int kTreeScreenWidth = 320; // trees and effects drawn on a half-size 640 x 960 screen
constexpr double kLaterMoment = 1.0;  // seconds of timeline 0 at most, before a tree's second picture

// One rendered picture: premultiplied RGBA rows from the top.
struct Shot {
    int width = 0, height = 0;
    // place() passes this buffer on with width and height but no row stride, so the two sizes must
    // describe it exactly.
    std::vector<uint8_t> rgba;
};

// Owns the one GL context that every picture is drawn in. A picture takes three steps in order:
// screen() to size and clear, the caller's own drawing, then read() to copy the pixels out.
class Renderer {
public:
    // Answers false when the context cannot be made or made current. screen() and read() use
    // context_ without checking it, so this must have succeeded first.
    bool open(int width, int height) {
        context_ = KaPlatform::HeadlessGLContext::create(width, height);
        return context_ && context_->makeCurrent();
    }

    // A screen of width x height pixels showing designWidth x designHeight design units.
    void screen(int width, int height, float designWidth, float designHeight) {
        // Quads still held in the batch belong to the old size, so they are flushed before the
        // context is resized.
        if (context_->pixelWidth() != width || context_->pixelHeight() != height) {
            flushHeldTexturedQuads();
            context_->resize(width, height);
        }
        // Both sizes must be set before calculateScreenVariables(), which works from them.
        ScreenSizeMgr::SCREEN = Vector(designWidth, designHeight);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(float(width), float(height));
        ScreenSizeMgr::calculateScreenVariables();
        // Anything left over from the previous picture goes out before the clear below, so it
        // cannot land on the new one.
        flushHeldTexturedQuads();
        glBindFramebuffer(GL_FRAMEBUFFER, context_->screenFramebuffer());
        // Clearing to fully transparent lets the checkerboard that place() paints show through
        // wherever nothing is drawn.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Colours are premultiplied, so the source factor is one; multiplying by source alpha
        // again would darken soft edges.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, width, height);
        KaGLBatch::setDefaultProjectionAndColor();
    }

    // Textured quads are batched, so without the flush the last ones drawn would be absent from
    // the pixels read back.
    Shot read() {
        flushHeldTexturedQuads();
        glFinish();
        return Shot{context_->pixelWidth(), context_->pixelHeight(), context_->readPixels()};
    }

private:
    std::unique_ptr<KaPlatform::HeadlessGLContext> context_;
};

// Pages of labelled cells, written as they fill.
class Pages {
public:
    Pages(std::string folder, std::string name, std::string title)
        : folder_(std::move(folder)), name_(std::move(name)), title_(std::move(title)) {}
    // Writes the last, usually part-filled page. If no cell was ever asked for there is no page,
    // and nothing is written.
    ~Pages() { flush(); }

    // The next cell's cairo context, its box (x, y, w, h) for the picture below the label.
    cairo_t* cell(const std::string& label, double& x, double& y, double& w, double& h) {
        // A page is begun on the first call and again once all 16 cells are used. The context
        // handed out belongs to this object and stays valid only until the page is flushed, so
        // callers must not destroy it or keep it past the next call.
        if (!cr_ || index_ == kColumns * kRows) {
            flush();
            startPage();
        }
        // Cells fill row by row: index 5 is column 1, row 1, so its corner is at (450, 90 + 450 =
        // 540).
        const double cx = (index_ % kColumns) * kCell, cy = 90 + (index_ / kColumns) * kCell;
        ++index_;
        roundedRectPath(cr_, cx + 8, cy + 8, kCell - 16, kCell - 16, 14);
        fillFlat(cr_, palette::white.alpha(0.85), false);
        text(cr_, label, cx + kCell / 2, cy + 30, 20, palette::outline, false);
        x = cx + 16;
        y = cy + kLabel + 8;
        // The picture box comes to 450 - 32 = 418 wide and 450 - 44 - 24 = 382 high.
        w = kCell - 32;
        h = kCell - kLabel - 24;
        return cr_;
    }

    bool ok() const { return ok_; }

private:
    void startPage() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, int(90 + kRows * kCell));
        cr_ = cairo_create(surface_);
        cairo_rectangle(cr_, 0, 0, kPageWidth, 90 + kRows * kCell);
        fillVertical(cr_, palette::sky.lighter(0.6), palette::sky.lighter(0.35), 0, 90 + kRows * kCell, false);
        text(cr_, title_ + " - page " + std::to_string(page_ + 1), kPageWidth / 2.0, 45, 34, palette::white);
        index_ = 0;
    }

    // Does nothing when no page is open, which lets the first cell() call and the destructor use
    // it without a check.
    void flush() {
        if (!cr_) {
            return;
        }
        // page_ is raised before it is used, so the number in the file name matches the page_ + 1
        // shown in that page's title.
        const std::string path = folder_ + "/" + name_ + "-" + std::to_string(++page_) + ".png";
        // The write stands left of && so that it is still tried after an earlier page failed,
        // while ok_ stays false once any page has failed.
        ok_ = cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS && ok_;
        std::printf("%s\n", path.c_str());
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        // A null context is what tells cell() to start a new page and flush() that there is
        // nothing to write.
        cr_ = nullptr;
        surface_ = nullptr;
    }

    std::string folder_, name_, title_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    int index_ = 0;
    int page_ = 0;
    bool ok_ = true;
};

// Squares are 12 pixels and may overshoot the box: a width of 50 takes five, covering 60. The clip
// trims the excess, and the save and restore keep it from affecting later drawing.
void checkerboard(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    for (int j = 0; j * 12 < h; ++j) {
        for (int i = 0; i * 12 < w; ++i) {
            cairo_rectangle(cr, x + i * 12, y + j * 12, 12, 12);
            setColour(cr, (i + j) % 2 ? hex(0xDDDDE6) : hex(0xF4F4F8));
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// Paints a shot scaled into the box (centred), answering the scale used and the picture's top-left.
double place(cairo_t* cr, const Shot& shot, double x, double y, double w, double h, double& px, double& py) {
    // The limit of 1.0 means small pictures are never enlarged. A 1024 x 512 shot in a 418 x 382
    // box gets min(0.408, 0.746, 1) = 0.408, becomes 418 x 209, and is centred with about 86
    // pixels above it.
    const double scale = std::min({w / shot.width, h / shot.height, 1.0});
    px = x + (w - shot.width * scale) / 2;
    py = y + (h - shot.height * scale) / 2;
    cairo_surface_t* picture = surfaceFromRgba(shot.width, shot.height, shot.rgba.data());
    checkerboard(cr, px, py, shot.width * scale, shot.height * scale);
    cairo_save(cr);
    cairo_translate(cr, px, py);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    // The filter belongs to the current source pattern, so it has to be set after the surface
    // becomes the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
    return scale;
}

Pyx2ResourceMgr* manager() {
    // The unchecked cast relies on main() having installed a Pyx2ResourceMgr before anything here
    // runs.
    return static_cast<Pyx2ResourceMgr*>(KaF::Application::instance()->resourceManager);
}

// Queues a single resource, loads it at once and answers whether the manager now holds it. Callers
// that get false write a notice in the cell and carry on.
bool load(int id) {
    manager()->initLoading();
    manager()->addResourceToLoadQueue(id);
    manager()->loadImmediately(false);
    return manager()->getResource(id) != nullptr;
}

void atlases(Renderer& gl, const std::string& out, bool large) {
    Pages pages(out, "atlases", std::string("Image atlases") + (large ? " (1536 x 2048)" : " (640 x 960)"));
    const ResRecord* rows = resData();
    for (int id = 0; id < RES_COUNT; ++id) {
        const ResEntry& entry = rows[id].entries[0];
        if (entry.type != RES_TYPE_IMAGE || !entry.path) {
            continue;
        }
        std::string stem = entry.path->getUtf8();
        // Cuts the label from the size suffix onwards; when there is no suffix, find() gives npos
        // and the whole path is kept.
        stem = stem.substr(0, stem.find("_640_960"));
        double x, y, w, h;
        // The cell is taken before loading, so an atlas that fails still has a labelled place on
        // the page.
        cairo_t* cr = pages.cell(std::to_string(id) + " " + stem, x, y, w, h);
        if (!load(id)) {
            text(cr, "does not load", x + w / 2, y + h / 2, 28, palette::red);
            continue;
        }
        auto* texture = static_cast<Texture2D*>(manager()->getResource(id));
        const double unit = large ? 2 : 1; // atlas pixels per design unit
        // Rounds to the nearest pixel and keeps at least one: a drawWidth of 100.3 with --large
        // gives 200.6 + 0.5, cut to 201.
        const int width = std::max(1, int(texture->drawWidth * unit + 0.5));
        const int height = std::max(1, int(texture->drawHeight * unit + 0.5));
        // Dividing the rounded size by unit keeps the mapping exact, one atlas pixel to one screen
        // pixel.
        gl.screen(width, height, float(width / unit), float(height / unit));
        texture->drawAtPoint(Vector(0, 0), false);
        double px, py;
        const double scale = place(cr, gl.read(), x, y, w, h, px, py);
        for (int q = 0; q < texture->quadsCount; ++q) {
            const Rectangle& r = texture->quadRects[size_t(q)];
            // A turned quad lies on its side in the atlas, so its width and height change places
            // for the outline.
            const bool turned = texture->quadRotated[size_t(q)] != 0;
            const double qw = (turned ? r.height : r.width) * unit, qh = (turned ? r.width : r.height) * unit;
            cairo_rectangle(cr, px + r.x * scale, py + r.y * scale, qw * scale, qh * scale);
            stroke(cr, 1.2, palette::red.alpha(0.8));
            // The number is half the quad's shorter side as shown, held between 7 and 18: a shown
            // side of 10 gives 5, raised to 7, and one of 60 gives 30, lowered to 18.
            const double size = std::clamp(std::min(qw, qh) * scale * 0.5, 7.0, 18.0);
            text(cr, std::to_string(q), px + (r.x + qw / 2) * scale, py + (r.y + qh / 2) * scale, size, palette::white);
        }
        manager()->freeResource(id);
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

// The element of a 640 x 960 screen that holds a picture centred on it.
BaseElement* stage(BaseElement* content) {
    BaseElement* root = BaseElement::create();
    root->width = 640;
    root->height = 960;
    content->setAnchors(18, 18);
    root->addChild(content);
    return root;
}

void trees(Renderer& gl, const std::string& out) {
    // The trees' pictures come from the atlases: load them all first.
    const ResRecord* rows = resData();
    // atlases() freed each image after drawing it, so they are queued again here, this time
    // together and kept.
    manager()->initLoading();
    for (int id = 0; id < RES_COUNT; ++id) {
        if (rows[id].entries[0].type == RES_TYPE_IMAGE && rows[id].entries[0].path) {
            manager()->addResourceToLoadQueue(id);
        }
    }
    manager()->loadImmediately(false);
    Pages pages(out, "trees", "Element trees: first frame, and timeline 0 half-way (at most 1 s)");
    for (int id = 0; id < RES_COUNT; ++id) {
        const ResEntry& entry = rows[id].entries[0];
        if (entry.type != RES_TYPE_ELEMENT) {
            continue;
        }
        double x, y, w, h;
        cairo_t* cr = pages.cell(std::to_string(id) + " " + entry.path->getUtf8(), x, y, w, h);
        if (!load(id)) {
            text(cr, "does not load", x + w / 2, y + h / 2, 28, palette::red);
            continue;
        }
        // The picture is made from a clone because stage() changes its anchors and the updates
        // below move it on, which should not touch the manager's own tree.
        auto* tree = static_cast<BaseElement*>(manager()->getResource(id))->clone(true, true, true);
        // The class name decides whether the cast is valid. Other trees leave this null and get
        // only the first pane.
        auto* animation =
            std::strcmp(tree->className(), "FlashAnimation") == 0 ? static_cast<FlashAnimation*>(tree) : nullptr;
        if (animation) {
            animation->setToInitialStateOfTimeline(0);
        }
        BaseElement* root = stage(tree);
        double px, py;
        for (int pane = 0; pane < 2; ++pane) {
            if (pane == 1) {
                // Many trees start empty and let their parts pop in: a later moment shows what they hold.
                if (!animation) {
                    break;
                }
                Timeline* clip = animation->getTimeline(0);
                // Half the clip, capped at one second: a 1.2 s clip is shown at 0.6 s, a 3 s clip
                // at 1 s, and a missing clip counts as 1 s.
                const double moment = std::min(kLaterMoment, clip ? clip->getLength() / 2.0 : kLaterMoment);
                animation->playTimeline(0);
                // Time advances in frames of 1/60 s, so 0.6 s takes 36 updates. The small
                // tolerance stops rounding in the sum from adding one more.
                for (double elapsed = 0; elapsed + 1e-9 < moment; elapsed += 1.0 / 60) {
                    root->update(1.0f / 60);
                }
            }
            gl.screen(kTreeScreenWidth, kTreeScreenWidth * 3 / 2, 640, 960);
            // A zero step runs an update without advancing time; for the first pane it is the only
            // update before drawing.
            root->update(0);
            root->draw();
            // Each pane gets half the box less a 4 pixel gap: 418 / 2 - 4 = 205 wide, the second
            // starting 209 further right.
            place(cr, gl.read(), x + pane * w / 2, y, w / 2 - 4, h, px, py);
        }
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

void effects(Renderer& gl, const std::string& out) {
    Pages pages(out, "effects", "Particle effects at 0.1 s, 0.35 s and 0.8 s");
    const double moments[3] = {0.1, 0.35, 0.8};
    for (int i = 0; i < FxFactory::kFxCount; ++i) {
        // The cast needs the effect names to run from 0 to kFxCount - 1 without gaps.
        const auto name = static_cast<FxFactory::Fxname>(i);
        const std::string file = FxFactory::shared()->paths[name];
        double x, y, w, h;
        cairo_t* cr = pages.cell(file, x, y, w, h);
        auto* effect = FxFactory::shared()->createCenteredFx(name, nullptr, nullptr, true);
        BaseElement* root = stage(effect);
        // Kept outside the loop because one effect plays on through all three pictures; the
        // moments must therefore be in rising order. They fall after 6, 21 and 48 updates in
        // total.
        double elapsed = 0;
        for (int m = 0; m < 3; ++m) {
            while (elapsed + 1e-9 < moments[m]) {
                root->update(1.0f / 60);
                elapsed += 1.0 / 60;
            }
            gl.screen(kTreeScreenWidth, kTreeScreenWidth, 640, 640);
            // Replaces the transparent clear made by screen() with an opaque dark one, so effects
            // are seen against it and not the checkerboard.
            glClearColor(0.12f, 0.13f, 0.25f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            root->draw();
            double px, py;
            place(cr, gl.read(), x + m * w / 3, y, w / 3 - 4, h, px, py);
        }
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

} // namespace

int main(int argc, char** argv) {
    // A fourth argument is accepted only if it is exactly --large, which is why argc alone decides
    // large further down.
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--large") != 0)) {
        std::fprintf(stderr, "usage: contact-sheet BUNDLE_DIR OUT_DIR [--large]\n");
        return 2;
    }
    const std::string bundle = argv[1], out = argv[2];
    const bool large = argc == 4;
    ::setenv("BRIX_BUNDLE", bundle.c_str(), 1);
    if (!loadFont(bundle + "/HandDrawn-Regular.otf")) {
        std::fprintf(stderr, "contact-sheet: %s/HandDrawn-Regular.otf is missing: build brix_bundle first\n",
                     bundle.c_str());
        return 1;
    }
    Renderer gl;
    // The context must be current before resources load, since textures are created in it. The
    // size here is only a start; screen() changes it for each picture.
    if (!gl.open(640, 960)) {
        std::fprintf(stderr, "contact-sheet: no headless GL context (see the log)\n");
        return 1;
    }
    // The resource manager picks its resolution from the physical screen it is made for.
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    ScreenSizeMgr::PHYSICAL_SCREEN = large ? Vector(1536, 2048) : Vector(640, 960);
    ScreenSizeMgr::calculateScreenVariables();
    KaF::Application* app = KaF::Application::instance();
    // Made after the screen sizes are set and before the first call to manager().
    app->resourceManager = kaAlloc<Pyx2ResourceMgr>()->init();
    atlases(gl, out, large);
    trees(gl, out);
    // Runs after trees() because it loads no atlases itself, and trees() leaves them loaded.
    effects(gl, out);
    // Resources are let go while gl is still in scope, so the GL context outlives them.
    KaF::Application::destroyInstance();
    Pyx2ResourceMgr::forgetCompositeFonts();
    KaAutoReleasePool::instance()->clearPool(true);
    releaseFont();
    return 0;
}
