/*
 * Paints a labelled test picture and builds the colour table for its 8-bit form. paint lays down
 * the background, grid and border and then has drawLabel set the text on top, shrinking it until
 * it fits. The ink, grid and border colours are all derived from the background by the same
 * helpers in paint and in paletteFor, so a colour changed in a helper stays in step in both, while
 * a new colour used in paint alone would be missing from the table.
 */
#include "sampledisc/picturepainter.h"

#include "sampledisc/textblock.h"

#include <QFont>
#include <QPainter>

#include <cmath>

namespace sampledisc {

namespace {

QColor gridColourOf(const QColor &background) { return background.darker(112); }
QColor borderColourOf(const QColor &background) { return background.darker(170); }

// Mixes per channel: t = 0 gives a, t = 1 gives b.
QRgb blend(const QColor &a, const QColor &b, double t)
{
    return qRgb(int(std::lround(a.red() * (1 - t) + b.red() * t)),
                int(std::lround(a.green() * (1 - t) + b.green() * t)),
                int(std::lround(a.blue() * (1 - t) + b.blue() * t)));
}

QFont labelFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // The floor keeps the smaller lines at 6 pixels when their share of the main size falls below
    // that.
    font.setPixelSize(qMax(6, pixelSize));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting); // outlines need no hinting
    return font;
}

} // namespace

// The index must not be negative, since it also selects the saturation. Index 0 gives hue 0.13,
// index 1 about 0.748 and index 2 about 0.366, after wrapping round from 1.366.
QColor PicturePainter::colourFor(int index)
{
    // Golden-ratio steps round the colour wheel keep consecutive files apart; the
    // three saturation levels separate files whose hues come close again.
    const double hue = std::fmod(0.13 + index * 0.6180339887, 1.0);
    const double saturations[] = {0.42, 0.62, 0.30};
    return QColor::fromHsvF(float(hue), float(saturations[index % 3]), 0.95f);
}

QColor PicturePainter::inkFor(const QColor &background)
{
    // Backgrounds from colourFor have a lightness of at least about 0.65, so they get the dark
    // ink.
    return background.lightnessF() > 0.45 ? QColor(20, 20, 28) : QColor(250, 250, 250);
}

void PicturePainter::drawLabel(QPainter &painter, const QRect &area, const QString &path,
                               const QString &role, const QString &note, const QColor &ink)
{
    // Without a backslash the index is -1, which makes the whole path the name and leaves the
    // directory empty.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    const QString name = path.mid(slash + 1);
    // Zero-width spaces after the backslashes let a long directory wrap between its
    // components rather than inside them.
    const QString directory = path.left(slash + 1).replace(
        QStringLiteral("\\"), QStringLiteral("\\") + QChar(0x200B));
    const qreal width = area.width();

    // Shrink everything together until the name fits on one line and the whole
    // block fits the area.
    const int start = qMin(area.height() / 3, area.width() / 4);
    // Each pass lays the text out afresh at 92 percent of the previous scale. An area of 400 by
    // 300 starts at 100 pixels, with the directory at 45, the role at 55 and the note at 38, and
    // then tries 92.
    for (double scale = 1.0;; scale *= 0.92) {
        const int big = int(start * scale);
        QList<TextBlock> blocks{
            TextBlock(name, labelFont(big, true), width, QTextOption::NoWrap),
            TextBlock(directory, labelFont(big * 45 / 100, false), width,
                      QTextOption::WrapAtWordBoundaryOrAnywhere),
            TextBlock(role, labelFont(big * 55 / 100, false), width,
                      QTextOption::WrapAtWordBoundaryOrAnywhere),
            TextBlock(note, labelFont(big * 38 / 100, false), width,
                      QTextOption::WrapAtWordBoundaryOrAnywhere)};
        qreal total = 0;
        bool fits = true;
        for (const TextBlock &block : blocks) {
            total += block.size().height();
            // The name is laid out without wrapping, so a long one reports a width beyond the area
            // and forces another pass.
            fits = fits && block.size().width() <= width;
        }
        // The size limit ends the loop even when the text does not fit. The block is then still
        // centred, so it overhangs the area equally above and below.
        if ((fits && total <= area.height()) || big <= 6) {
            qreal y = area.top() + (area.height() - total) / 2;
            for (const TextBlock &block : blocks) {
                block.draw(painter, area.left(), y, ink);
                y += block.size().height();
            }
            return;
        }
    }
}

QImage PicturePainter::paint(QSize size, const QString &path, const QString &role,
                             const QString &note, const QColor &background)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);

    // A grid every 50 pixels shows how a box crops or scales its picture.
    painter.setPen(gridColourOf(background));
    for (int x = 50; x < size.width(); x += 50)
        painter.drawLine(x, 0, x, size.height() - 1);
    for (int y = 50; y < size.height(); y += 50)
        painter.drawLine(0, y, size.width() - 1, y);

    // A 640 by 480 picture gets a border of 8 pixels and a margin of 8 + 16 = 24. The lower bound
    // of 1 keeps a border on tiny pictures.
    const int border = qMax(1, qMin(size.width(), size.height()) / 60);
    painter.setPen(Qt::NoPen);
    painter.setBrush(borderColourOf(background));
    painter.drawRect(0, 0, size.width(), border);
    painter.drawRect(0, size.height() - border, size.width(), border);
    painter.drawRect(0, 0, border, size.height());
    painter.drawRect(size.width() - border, 0, border, size.height());

    const int margin = border + qMax(1, qMin(size.width(), size.height()) / 30);
    drawLabel(painter, QRect(QPoint(0, 0), size).adjusted(margin, margin, -margin, -margin), path,
              role, note, inkFor(background));
    return image;
}

QList<QRgb> PicturePainter::paletteFor(const QColor &background)
{
    QList<QRgb> table;
    const QColor ink = inkFor(background);
    // Entry 0 is the pure background and entry 191 the pure ink. The steps between serve the soft
    // edges of the antialiased letters.
    for (int i = 0; i < 192; ++i)
        table.append(blend(background, ink, i / 191.0));
    // Both short ramps start at 1 because the background is already entry 0. The sizes must add up
    // to 256: 192 + 31 + 31 + 2.
    for (int i = 1; i <= 31; ++i)
        table.append(blend(background, borderColourOf(background), i / 31.0));
    for (int i = 1; i <= 31; ++i)
        table.append(blend(background, gridColourOf(background), i / 31.0));
    table.append(qRgb(255, 255, 255));
    table.append(qRgb(0, 0, 0));
    return table;
}

} // namespace sampledisc
