/*
 * Draws one fixed page of heroes, candy, buttons and panels with the shared drawing functions and
 * saves it as a PNG. Positions are absolute page pixels, laid out in rows from top to bottom, and
 * later shapes cover earlier ones. Small helpers place one hero with its caption, and
 * writeSampleSheet calls them from tables of faces and forms. Captions appear only if loadFont has
 * succeeded beforehand, because the text function draws nothing without a font; the page is
 * written either way.
 */
#include "tools/art/SampleSheet.h"

#include "tools/art/Gobbo.h"
#include "tools/art/Style.h"

#include <cairo.h>

namespace art {

namespace {

using namespace style;

void label(cairo_t* cr, const char* text, double x, double y) {
    style::text(cr, text, x, y, 18, palette::outline.lighter(0.15), false);
}

// Takes the hero by value, so placing it here leaves the caller's pose as it was and one pose can
// serve several cells.
void heroCell(cairo_t* cr, double x, double y, Gobbo g, const char* name) {
    g.x = x;
    g.y = y;
    g.size = 130;
    drawGobbo(cr, g);
    label(cr, name, x, y + 112);
}

} // namespace

bool writeSampleSheet(const std::string& pngPath) {
    // No item below is scaled to these numbers. The lowest panels end at 1180 + 280 = 1460 and the
    // last face is centred at 90 + 150 * 10 = 1590, so moved or added items have to be checked
    // against the edges by hand.
    const int width = 1700, height = 1500;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, 0, 0, width, height);
    fillVertical(cr, palette::sky.lighter(0.55), palette::sky.lighter(0.2), 0, height, false);

    struct Face {
        const char* name;
        GobboEyes eyes;
        GobboMouth mouth;
        // Five doubles in a row are filled by position in the table, so two values swapped there
        // still compile and only the picture shows it.
        double open, lookX, lookY, handsUp, squash;
        bool tears;
    };
    const Face faces[] = {
        {"idle", GobboEyes::Open, GobboMouth::Smile, 0, 0, 0, 0, 0, false},
        {"blink", GobboEyes::Closed, GobboMouth::Smile, 0, 0, 0, 0, 0, false},
        {"open mouth", GobboEyes::Wide, GobboMouth::Open, 0.55, 0, -0.6, 0, 0, false},
        {"wide open", GobboEyes::Open, GobboMouth::Open, 1, 0, -1, 0.3, -0.15, false},
        {"chew", GobboEyes::Happy, GobboMouth::Chew, 0, 0, 0, 0, 0.12, false},
        {"happy", GobboEyes::Happy, GobboMouth::Grin, 0, 0, 0, 1, 0, false},
        {"sad", GobboEyes::Sad, GobboMouth::Sad, 0, 0, 0, 0, 0.1, true},
        {"puzzled", GobboEyes::Puzzled, GobboMouth::Puzzled, 0, 0.6, -0.4, 0, 0, false},
        {"delight", GobboEyes::Stars, GobboMouth::Grin, 0, 0, 0, 0.6, 0, false},
        {"look left", GobboEyes::Open, GobboMouth::Oh, 0, -1, 0.2, 0, 0, false},
        {"landing", GobboEyes::Closed, GobboMouth::Smile, 0, 0, 0, 0, 0.45, false},
    };
    const double cell = 150;
    for (size_t i = 0; i < std::size(faces); ++i) {
        const Face& f = faces[i];
        Gobbo g;
        g.eyes = f.eyes;
        g.mouth = f.mouth;
        g.mouthOpen = f.open;
        g.lookX = f.lookX;
        g.lookY = f.lookY;
        g.handsUp = f.handsUp;
        g.squash = f.squash;
        g.tears = f.tears;
        heroCell(cr, 90 + cell * double(i), 120, g, f.name);
    }

    struct Form {
        const char* name;
        GobboForm form;
    };
    const Form forms[] = {{"plain", GobboForm::Plain},  {"tiny", GobboForm::Tiny}, {"mouse", GobboForm::Mouse},
                          {"bird", GobboForm::Bird},    {"fish", GobboForm::Fish}, {"ghost", GobboForm::Ghost},
                          {"dragon", GobboForm::Dragon}};
    for (size_t i = 0; i < std::size(forms); ++i) {
        Gobbo idle;
        idle.form = forms[i].form;
        if (idle.form == GobboForm::Tiny) {
            idle.size = 90;
        }
        heroCell(cr, 110 + 230 * double(i), 370, idle, forms[i].name);
        // The copy carries the form over, so both rows show the same creature; the empty name
        // below makes text return early, without a caption.
        Gobbo open = idle;
        open.mouth = GobboMouth::Open;
        open.eyes = GobboEyes::Wide;
        open.lookY = -0.8;
        heroCell(cr, 110 + 230 * double(i), 600, open, "");
    }
    // The candy, stars and effects.
    for (int i = 0; i < 3; ++i) {
        // Radius and tilt grow together: 34 at -0.3, 40 at 0 and 46 at 0.3 radians.
        candy(cr, 100 + i * 170, 820, 34 + i * 6, -0.3 + i * 0.3);
    }
    star(cr, 640, 820, 44);
    star(cr, 740, 820, 44, false);
    star(cr, 830, 820, 28, true, 0.2);
    sparkle(cr, 920, 800, 26);
    sparkle(cr, 960, 845, 14, palette::yellow);
    glow(cr, 1040, 820, 50);
    heartPath(cr, 1140, 820, 60);
    fillVertical(cr, palette::rose.lighter(0.2), palette::pink.darker(0.1), 790, 850);
    stroke(cr);
    rope(cr, 1220, 780, 1420, 860, 12);
    rope(cr, 1440, 780, 1620, 780, 8);
    roundedRectPath(cr, 1440, 810, 180, 60, 14);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    candyStripes(cr, 1440, 810, 180, 60);
    cairo_restore(cr);
    stroke(cr);

    // Buttons and panels.
    const Colour buttons[] = {palette::orange, palette::green, palette::sky, palette::pink, palette::purple};
    const Icon icons[] = {Icon::Play, Icon::Restart, Icon::Map, Icon::Shop, Icon::Hint};
    for (int i = 0; i < 5; ++i) {
        glossyButton(cr, 60 + i * 200, 930, 170, 80, buttons[i]);
        // The button is 170 wide, so its middle is 60 + 85 = 145. The icon sits at 966, not 970,
        // since the lip takes 7.2 units of the height of 80 and the raised face is centred a
        // little higher.
        icon(cr, icons[i], 145 + i * 200, 966, 44);
    }
    glossyButton(cr, 1060, 930, 280, 80, palette::green);
    style::text(cr, "Play!", 1200, 965, 44);
    const Icon round[] = {Icon::Pause, Icon::Close, Icon::Music, Icon::Sound, Icon::Gear, Icon::Lock};
    const Colour roundColours[] = {palette::sky,    palette::red,   palette::purple,
                                   palette::purple, palette::stone, palette::stone};
    for (int i = 0; i < 6; ++i) {
        roundButton(cr, 90 + i * 110, 1100, 42, roundColours[i]);
        icon(cr, round[i], 90 + i * 110, 1096, 40);
    }
    const Icon more[] = {Icon::Home, Icon::Back, Icon::Next, Icon::Plus, Icon::Check};
    for (int i = 0; i < 5; ++i) {
        icon(cr, more[i], 760 + i * 80, 1100, 50);
    }

    panel(cr, 60, 1180, 560, 280);
    ribbon(cr, 150, 1160, 380, 64);
    style::text(cr, "Level complete", 340, 1190, 34);
    for (int i = 0; i < 3; ++i) {
        // The middle star is larger and 18 higher, and the third is unfilled, which puts both
        // states of a star side by side.
        star(cr, 220 + i * 120, 1300 - (i == 1 ? 18 : 0), i == 1 ? 52 : 44, i < 2);
    }
    style::text(cr, "Score 1250", 340, 1400, 30, palette::yellow);

    panel(cr, 680, 1180, 420, 280, palette::night.lighter(0.2), palette::purple);
    Gobbo mini;
    mini.x = 800;
    mini.y = 1320;
    mini.size = 120;
    mini.eyes = GobboEyes::Wide;
    mini.mouth = GobboMouth::Open;
    mini.lookX = 0.8;
    mini.lookY = -0.5;
    mini.mouthOpen = 0.7;
    drawGobbo(cr, mini);
    candy(cr, 990, 1250, 30, 0.4);
    // Runs from the panel's top edge to 1225, just past the candy's top at 1250 - 30 = 1220, so no
    // gap shows between them.
    rope(cr, 990, 1180, 990, 1225, 8);

    panel(cr, 1160, 1180, 480, 280, palette::cream, palette::wood);
    Gobbo happy;
    happy.x = 1290;
    happy.y = 1320;
    happy.size = 140;
    happy.eyes = GobboEyes::Happy;
    happy.mouth = GobboMouth::Grin;
    happy.handsUp = 1;
    drawGobbo(cr, happy);
    Gobbo sad;
    sad.x = 1500;
    sad.y = 1330;
    sad.size = 110;
    sad.form = GobboForm::Ghost;
    sad.eyes = GobboEyes::Sad;
    sad.mouth = GobboMouth::Sad;
    sad.tears = true;
    drawGobbo(cr, sad);

    // Drawing errors stick to the context, so one check here covers the calls above, and a failed
    // drawing is not written. Both objects are released on either outcome.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS &&
                    cairo_surface_write_to_png(surface, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace art
