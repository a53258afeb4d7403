#pragma once
// Draws one frame of the intro movie with Cairo: sky and hills, the hero dropping in and bouncing, the striped
// candy swinging in and being eaten, and the title. Everything is placed in the 640 x 960 design space; the
// caller's transform scales it to the movie's size.

#include "tools/intro-movie/Storyboard.h"

#include <cairo.h>

namespace intromovie {

constexpr double kDesignWidth = 640;
constexpr double kDesignHeight = 960;

class IntroPainter {
public:
    // titleFont: the face the title is set in (not owned; the painter keeps a reference while it lives).
    IntroPainter(const Storyboard& storyboard, cairo_font_face_t* titleFont);

    // Paints the frame at time t (seconds) over the whole design area.
    void paint(cairo_t* cr, double t) const;

private:
    struct Candy {
        bool visible = false;
        double x = 0, y = 0, angle = 0, scale = 1;
    };

    Candy candyAt(double t) const;
    void paintBackground(cairo_t* cr, double t) const;
    void paintHero(cairo_t* cr, double t, const Candy& candy) const;
    void paintCandy(cairo_t* cr, const Candy& candy, double t) const;
    void paintTitle(cairo_t* cr, double t) const;
    void paintSparkles(cairo_t* cr, double t) const;
    void setColour(cairo_t* cr, const char* name, double alpha = 1) const;

    const Storyboard& board_;
    cairo_font_face_t* titleFont_;
};

} // namespace intromovie
