/*
 * Draws game scenes off screen and turns their pixels into PNG files. Pictures::open has to
 * succeed before a frame is drawn: it makes the GL context, sets the engine's screen size and
 * loads the catalogue's art. Both frame methods go through drawn, which reads the finished picture
 * back into a Frame; from there writePng and Sheet need only cairo and no GL. Opening also changes
 * state that the whole process shares: the BRIX_BUNDLE variable, ScreenSizeMgr's sizes and the
 * application's resource manager.
 */
#include "tools/level-tool/LevelPictures.h"

#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "tools/art/Style.h"

#include <GLES2/gl2.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace levelplay {

namespace {

// The size of the GL screen and, scaled by kSheetScale, of a sheet's cells; a frame of another
// size would not fit its cell.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 960;
// The sheet: cells of half-size frames, a name line below each.
constexpr int kSheetColumns = 5;
constexpr double kSheetScale = 0.5;
constexpr int kSheetLabel = 40;
constexpr int kSheetTitle = 70;
constexpr int kSheetGap = 12;

// Premultiplied RGBA rows into a cairo image (premultiplied ARGB words); the caller destroys it.
cairo_surface_t* surfaceOf(const Frame& frame) {
    return art::style::surfaceFromRgba(frame.width, frame.height, frame.rgba.data());
}

} // namespace

Pictures::Pictures() = default;

Pictures::~Pictures() {
    // The loading threads come to rest before anything they may use goes away. The GL context is a
    // member, so it outlives this body and is still there while the fonts are forgotten.
    ResourceMgr::waitForLoadingThreads();
    Pyx2ResourceMgr::forgetCompositeFonts();
    if (font_) {
        art::style::releaseFont();
    }
}

bool Pictures::open(const std::string& bundle) {
    // The font file stands for the whole bundle here: without it nothing else is tried.
    if (!std::filesystem::exists(bundle + "/HandDrawn-Regular.otf")) {
        error = bundle + " holds no built bundle (build the brix_bundle target)";
        return false;
    }
    ::setenv("BRIX_BUNDLE", bundle.c_str(), 1);
    font_ = art::style::loadFont(bundle + "/HandDrawn-Regular.otf");
    context_ = KaPlatform::HeadlessGLContext::create(kScreenWidth, kScreenHeight);
    // The context has to be current before the resources load, since GL calls act on the current
    // context.
    if (!context_ || !context_->makeCurrent()) {
        error = "no headless GL context";
        return false;
    }
    // The resource manager picks its resolution from the physical screen it is made for.
    ScreenSizeMgr::SCREEN = Vector(kScreenWidth, kScreenHeight);
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(kScreenWidth, kScreenHeight);
    ScreenSizeMgr::calculateScreenVariables();
    auto* manager = kaAlloc<Pyx2ResourceMgr>()->init();
    KaF::Application::instance()->resourceManager = manager;
    // Every picture and element tree of the catalogue, what any level may ask for, one at a time (the sounds are
    // not drawn); the pictures first, which the trees' image parts take when they are made.
    const ResRecord* rows = resData();
    int failed = 0;
    for (const int type : {RES_TYPE_IMAGE, RES_TYPE_ELEMENT}) {
        for (int id = 0; id < RES_COUNT; ++id) {
            // A resource's first entry decides its type, so each pass takes just the ids of its
            // own type.
            if (rows[id].entries[0].type != type) {
                continue;
            }
            manager->initLoading();
            manager->addResourceToLoadQueue(id);
            manager->loadImmediately(false);
            failed += manager->getResource(id) ? 0 : 1;
        }
    }
    // Missing art is only warned about and open still succeeds, so levels that do not use it can
    // be drawn.
    if (failed != 0) {
        KaLog::warning("level-tool: %d of the catalogue's pictures and element trees do not load", failed);
    }
    return true;
}

Frame Pictures::firstFrame(GameScene* scene) {
    return drawn(scene, false);
}

Frame Pictures::frameWithHint(GameScene* scene) {
    return drawn(scene, true);
}

Frame Pictures::drawn(GameScene* scene, bool hint) {
    // Quads still held from earlier drawing go out before the clear; left until later, they would
    // land in this picture.
    flushHeldTexturedQuads();
    glBindFramebuffer(GL_FRAMEBUFFER, context_->screenFramebuffer());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_BLEND);
    // The colours are premultiplied by their alpha, so the source is added at full weight;
    // GL_SRC_ALPHA would apply alpha twice and darken soft edges.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, context_->pixelWidth(), context_->pixelHeight());
    KaGLBatch::setDefaultProjectionAndColor();
    scene->draw();
    if (hint) {
        scene->drawHint();
    }
    // Quads the scene left held have to reach the framebuffer before it is read, or they would be
    // absent from the frame.
    flushHeldTexturedQuads();
    glFinish();
    return Frame{context_->pixelWidth(), context_->pixelHeight(), context_->readPixels()};
}

bool writePng(const Frame& frame, const std::string& path) {
    if (frame.width <= 0 || frame.height <= 0) {
        return false;
    }
    cairo_surface_t* picture = surfaceOf(frame);
    const bool ok = cairo_surface_write_to_png(picture, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(picture);
    return ok;
}

void Sheet::add(const std::string& name, Frame frame) {
    cells_.emplace_back(name, std::move(frame));
}

bool Sheet::write(const std::string& path, const std::string& title) const {
    using namespace art::style;
    // A cell takes 320 + 12 = 332 pixels across and 480 + 40 + 12 = 532 down.
    const int cellWidth = int(kScreenWidth * kSheetScale) + kSheetGap;
    const int cellHeight = int(kScreenHeight * kSheetScale) + kSheetLabel + kSheetGap;
    // Rounds up to whole rows: 11 frames give (11 + 4) / 5 = 3. An empty sheet still gets one row
    // below its title.
    const int rows = std::max(1, int((cells_.size() + kSheetColumns - 1) / kSheetColumns));
    const int width = kSheetColumns * cellWidth + kSheetGap, height = kSheetTitle + rows * cellHeight;
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(page);
    setColour(cr, palette::night);
    cairo_paint(cr);
    text(cr, title, width / 2.0, kSheetTitle / 2.0, 34, palette::white);
    for (size_t i = 0; i < cells_.size(); ++i) {
        // Cells fill row by row: i = 7 is column 2 of row 1, at x = 12 + 2 * 332 = 676 and y = 70
        // + 532 = 602.
        const double x = kSheetGap + double(i % kSheetColumns) * cellWidth;
        const double y = kSheetTitle + double(i / kSheetColumns) * cellHeight;
        const Frame& frame = cells_[i].second;
        // An empty frame leaves its place blank but keeps its name and number, so the later cells
        // do not shift.
        if (frame.width > 0) {
            cairo_surface_t* picture = surfaceOf(frame);
            cairo_save(cr);
            // Moving comes before scaling, so x and y stay in page pixels and only the picture
            // shrinks.
            cairo_translate(cr, x, y);
            cairo_scale(cr, kSheetScale, kSheetScale);
            cairo_set_source_surface(cr, picture, 0, 0);
            // The filter belongs to the source pattern, so it can be set only once the picture is
            // the source.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            // Ends the move and the scaling, as the name below is placed in page pixels.
            cairo_restore(cr);
            cairo_surface_destroy(picture);
        }
        text(cr, std::to_string(i + 1) + " " + cells_[i].first, x + kScreenWidth * kSheetScale / 2,
             y + kScreenHeight * kSheetScale + kSheetLabel / 2.0, 18, palette::white, false);
    }
    cairo_destroy(cr);
    // Cairo's calls do nothing on a failed surface, so this status also reports a page that could
    // not be created.
    const bool ok = cairo_surface_write_to_png(page, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(page);
    return ok;
}

} // namespace levelplay
