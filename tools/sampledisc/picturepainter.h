#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace sampledisc {

// Draws the sample disc's pictures: a distinct colour with the file's own path and
// role in text as large as the picture allows, so that a screenshot of the program
// tells at once which file each box shows and whether it has the right size.
class PicturePainter {
public:
    // A background colour for the n-th file; neighbours in the list differ clearly.
    static QColor colourFor(int index);
    // Text colour that reads well on `background`.
    static QColor inkFor(const QColor &background);

    // A picture of `size`: background, a faint 50-pixel grid, a border, and the label.
    static QImage paint(QSize size, const QString &path, const QString &role,
                        const QString &note, const QColor &background);

    // Draws the label (file name large, its directory, the role, a small note) into
    // `area`, each line as large as fits.
    static void drawLabel(QPainter &painter, const QRect &area, const QString &path,
                          const QString &role, const QString &note, const QColor &ink);

    // The 256-colour table that 8-bit BMP pictures of `background` are reduced to:
    // the blends of the background with the ink, the grid and the border colours,
    // which is everything `paint` draws.
    static QList<QRgb> paletteFor(const QColor &background);
};

} // namespace sampledisc
