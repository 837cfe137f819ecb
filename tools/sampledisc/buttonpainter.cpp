/*
 * Paints button pictures in memory. The image is filled with the face colour and given a raised
 * edge, and then either a music note or a label goes on top. The label is one line, set in the
 * largest size that fits, so the same code serves buttons of very different widths.
 */
#include "sampledisc/buttonpainter.h"

#include "sampledisc/textblock.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace sampledisc {

void ButtonPainter::drawBevel(QImage &image, const QColor &face)
{
    QPainter painter(&image);
    const int w = image.width();
    const int h = image.height();
    // Two-pixel raised edge, as toolkit buttons of the course's time drew it.
    painter.setPen(QColor(255, 255, 255));
    // drawLine() includes both end points. The light lines stop at w - 2 and h - 2 so that the
    // dark right and bottom edges own their corners.
    painter.drawLine(0, 0, w - 2, 0);
    painter.drawLine(0, 0, 0, h - 2);
    painter.setPen(face.lighter(125));
    painter.drawLine(1, 1, w - 3, 1);
    painter.drawLine(1, 1, 1, h - 3);
    painter.setPen(QColor(40, 40, 40));
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.setPen(face.darker(150));
    painter.drawLine(1, h - 2, w - 2, h - 2);
    painter.drawLine(w - 2, 1, w - 2, h - 2);
}

void ButtonPainter::drawNote(QImage &image, bool crossedOut)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 50x50 image gives a factor of 2. Height has its own factor, so an image that is not square
    // stretches the note.
    const qreal s = image.width() / 25.0; // drawn for 25x25, scaled for other sizes
    painter.scale(s, image.height() / 25.0);
    const QColor ink = crossedOut ? QColor(110, 110, 110) : QColor(10, 90, 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // Note head, stem and flag of an eighth note.
    painter.save();
    painter.translate(9.5, 17.5);
    painter.rotate(-20);
    painter.drawEllipse(QRectF(-4, -2.8, 8, 5.6));
    painter.restore();
    painter.drawRect(QRectF(12.2, 4.5, 1.6, 13.5));
    QPainterPath flag;
    flag.moveTo(13.8, 4.5);
    flag.cubicTo(17.5, 7.0, 19.5, 9.5, 17.0, 13.5);
    flag.cubicTo(17.8, 10.5, 16.5, 9.0, 13.8, 8.5);
    flag.closeSubpath();
    painter.drawPath(flag);
    if (crossedOut) {
        painter.setPen(QPen(QColor(200, 20, 20), 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(4.5, 20.5), QPointF(20.5, 4.5));
    }
}

QImage ButtonPainter::paint(QSize size, const QString &label, ButtonLook look, const QColor &face)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(face);
    drawBevel(image, face);
    if (look != ButtonLook::Label) {
        drawNote(image, look == ButtonLook::MusicOff);
        return image;
    }

    // Keeps the text off the edge: a 100x25 button leaves 92x21 for it.
    const QRect area = image.rect().adjusted(4, 2, -4, -2);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Starts at 7/10 of the free height, so 21 pixels give 14, and goes down by one until the line
    // fits. At 6 pixels the label is drawn even if it is too wide, which also guarantees that the
    // loop ends.
    for (int pixels = qMax(7, area.height() * 7 / 10);; --pixels) {
        font.setPixelSize(pixels);
        const TextBlock text(label, font, area.width(), QTextOption::NoWrap);
        if (text.size().width() <= area.width() || pixels <= 6) {
            QPainter painter(&image);
            text.draw(painter, area.left(), area.top() + (area.height() - text.size().height()) / 2,
                      QColor(15, 15, 20));
            break;
        }
    }
    return image;
}

} // namespace sampledisc
