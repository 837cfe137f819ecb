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
    return QRect(centered(window, kSize, twips), kSize);
}

} // namespace tuxelan::Stage
