// close-button OUTPUT.png [SIZE]: the cartoon player's close button, a plain bundle picture (the player loads it by
// name, not from an atlas): the red round button of the style with the white close cross. SIZE defaults to 120.
// Exit status: 0 written, 1 not written, 2 usage.

#include "tools/art/Style.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: close-button OUTPUT.png [SIZE]\n");
        return 2;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : 120;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "close-button: size %d is outside 16..1024\n", size);
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const double c = size / 2.0;
    const double r = size * 0.4;
    art::style::roundButton(cr, c, c - size * 0.03, r, art::style::palette::red);
    art::style::icon(cr, art::style::Icon::Close, c, c - size * 0.03, r * 1.0);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, argv[1]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) {
        std::fprintf(stderr, "close-button: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
