/*
 * Translates scale modes to and from their names and works out the factor for drawing the stage at
 * a given screen size. Both factor functions divide width and height by the stage's and take the
 * smaller ratio, so that neither side runs over. An empty size gives 1, so callers get a usable
 * factor before a size is known.
 */
#include "desktop/displaymode.h"

#include "core/stage.h"

#include <algorithm>
#include <cmath>

namespace tuxelan {

std::optional<ScaleMode> scaleModeFromName(const QString &name)
{
    if (name == QLatin1String("1"))
        return ScaleMode::One;
    if (name == QLatin1String("fit"))
        return ScaleMode::Fit;
    if (name == QLatin1String("integer"))
        return ScaleMode::Integer;
    return std::nullopt;
}

QString scaleModeName(ScaleMode mode)
{
    switch (mode) {
    case ScaleMode::One:
        return QStringLiteral("1");
    case ScaleMode::Fit:
        return QStringLiteral("fit");
    case ScaleMode::Integer:
        return QStringLiteral("integer");
    }
    return {};
}

double stageScaleFactor(ScaleMode mode, QSize logicalSize, double devicePixelRatio)
{
    if (logicalSize.isEmpty() || devicePixelRatio <= 0)
        return 1.0;
    const double across = double(logicalSize.width()) / Stage::kSize.width();
    const double down = double(logicalSize.height()) / Stage::kSize.height();
    const double fit = std::min(across, down);
    switch (mode) {
    case ScaleMode::One:
        return 1.0;
    case ScaleMode::Fit:
        // A stage that nearly fits already is left alone.
        return fit <= 1.01 ? 1.0 : fit;
    case ScaleMode::Integer: {
        // Whole device pixels per stage pixel, so every line of a drawing stays
        // as sharp as it was drawn; at least one.
        const double whole = std::max(1.0, std::floor(fit * devicePixelRatio + 1e-9));
        return whole / devicePixelRatio;
    }
    }
    return 1.0;
}

double stageShrinkFactor(QSize logicalSize)
{
    if (logicalSize.isEmpty())
        return 1.0;
    const double fit = std::min(double(logicalSize.width()) / Stage::kSize.width(),
                                double(logicalSize.height()) / Stage::kSize.height());
    return std::min(1.0, fit);
}

} // namespace tuxelan
