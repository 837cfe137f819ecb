#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace tuxelan {

// How large the 800x600 stage is drawn.
enum class ScaleMode {
    One,     // 800x600 pixels
    Fit,     // as large as the screen allows, 4:3 kept
    Integer, // the largest whole multiple of 800x600 that fits, for crisp lines
};

// "1", "fit" or "integer", as the command line and the settings file spell them.
std::optional<ScaleMode> scaleModeFromName(const QString &name);
QString scaleModeName(ScaleMode mode);

// The factor by which the whole stage is drawn on a screen of `logicalSize` whose
// device pixels are `devicePixelRatio` times as many: a factor to apply on top of
// the screen's own ratio. 1 for ScaleMode::One and for screens too small to scale.
double stageScaleFactor(ScaleMode mode, QSize logicalSize, double devicePixelRatio);

// For a screen (or a window's room) of `logicalSize` smaller than the stage: the factor
// below 1 by which the whole stage is drawn smaller to fit, 4:3 kept. 1 when the stage
// fits.
double stageShrinkFactor(QSize logicalSize);

} // namespace tuxelan
