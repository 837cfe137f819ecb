#pragma once

#include "sampledisc/fileentry.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace sampledisc {

// Draws the pictures of the course's picture buttons so that they look like buttons:
// a raised face with a readable label, or for the 25x25 music button a note (crossed
// out while the music is off).
class ButtonPainter {
public:
    static QImage paint(QSize size, const QString &label, ButtonLook look, const QColor &face);

private:
    static void drawBevel(QImage &image, const QColor &face);
    static void drawNote(QImage &image, bool crossedOut);
};

} // namespace sampledisc
