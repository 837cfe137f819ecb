#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tuxelan {

// Twips, the unit the course's layouts were drawn in, and the screen's factor.
// This is the one place where twips become pixels: 1440 twips make an inch, so a
// screen of 96 logical dots per inch has 15 twips per pixel.
class Twips {
public:
    explicit Twips(double logicalDpiX = 96.0, double logicalDpiY = 96.0)
        : m_perPixelX(1440.0 / logicalDpiX), m_perPixelY(1440.0 / logicalDpiY) {}

    double perPixelX() const { return m_perPixelX; }
    double perPixelY() const { return m_perPixelY; }
    double toPixelsX(double twips) const { return twips / m_perPixelX; }
    double toPixelsY(double twips) const { return twips / m_perPixelY; }
    double fromPixelsX(double pixels) const { return pixels * m_perPixelX; }
    double fromPixelsY(double pixels) const { return pixels * m_perPixelY; }

private:
    double m_perPixelX;
    double m_perPixelY;
};

// Geometry of the stage: the 800x600 picture box centred in every screen.
namespace Stage {

inline constexpr QSize kSize{800, 600};

// Top-left corner of a box of `inner` pixels centred in `outer` pixels, computed
// in twips as real numbers and rounded to whole pixels at the end. Negative when
// the box is larger than what holds it.
QPoint centered(QSize outer, QSize inner, const Twips &twips = Twips());

// The stage's rectangle in a window of `window` pixels.
QRect rectIn(QSize window, const Twips &twips = Twips());

// How many of the window's pixels one pixel of the stage takes: 1, or less on a
// screen too small for the whole stage, which is then drawn smaller to fit. Set once
// as the program starts, before the first screen is built; the course's layouts stay
// in stage pixels and are turned into the window's here.
double scale();
void setScale(double scale);
// A place, size or rectangle on the stage in the window's pixels (each edge rounded
// on its own, so that boxes side by side stay side by side), and back.
QPoint toWindow(QPoint point);
QSize toWindow(QSize size);
QRect toWindow(const QRect &rect);
QSize fromWindow(QSize size);

} // namespace Stage

} // namespace tuxelan
