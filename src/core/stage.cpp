#include "core/stage.h"

#include <cmath>

namespace tuxelan::Stage {

QPoint centered(QSize outer, QSize inner, const Twips &twips)
{
    const double left = (twips.fromPixelsX(outer.width()) - twips.fromPixelsX(inner.width())) / 2.0;
    const double top = (twips.fromPixelsY(outer.height()) - twips.fromPixelsY(inner.height())) / 2.0;
    return QPoint(int(std::lround(twips.toPixelsX(left))), int(std::lround(twips.toPixelsY(top))));
}

QRect rectIn(QSize window, const Twips &twips)
{
    const QSize shown = toWindow(kSize);
    return QRect(centered(window, shown, twips), shown);
}

namespace {

double g_scale = 1.0;

int scaled(int value)
{
    return int(std::lround(value * g_scale));
}

} // namespace

double scale()
{
    return g_scale;
}

void setScale(double scale)
{
    g_scale = scale > 0 && scale < 1.0 ? scale : 1.0;
}

QPoint toWindow(QPoint point)
{
    return QPoint(scaled(point.x()), scaled(point.y()));
}

QSize toWindow(QSize size)
{
    return QSize(scaled(size.width()), scaled(size.height()));
}

QRect toWindow(const QRect &rect)
{
    const QPoint topLeft = toWindow(rect.topLeft());
    const QPoint end = toWindow(rect.topLeft() + QPoint(rect.width(), rect.height()));
    return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
}

QSize fromWindow(QSize size)
{
    return QSize(int(std::lround(size.width() / g_scale)), int(std::lround(size.height() / g_scale)));
}

} // namespace tuxelan::Stage
