/*
 * Paints the frames of a sample clip. The constructor prepares the background and label once, and
 * frame() copies that base and adds what changes: a progress bar, a moving block and a counter in
 * the bottom quarter. Each frame depends only on its index, so frames can be made in any order.
 */
#include "sampledisc/clippainter.h"

#include "sampledisc/picturepainter.h"
#include "sampledisc/textblock.h"

#include <QFont>
#include <QPainter>

namespace sampledisc {

ClipPainter::ClipPainter(QSize size, int frameCount, const QString &path, const QString &role,
                         const QString &note, const QColor &background)
    : m_frameCount(qMax(1, frameCount)), m_background(background)
{
    m_stripTop = size.height() * 3 / 4;
    m_base = QImage(size, QImage::Format_RGB32);
    m_base.fill(background);
    QPainter painter(&m_base);
    const int margin = qMax(2, size.width() / 40);
    PicturePainter::drawLabel(painter, QRect(margin, margin, size.width() - 2 * margin,
                                             m_stripTop - 2 * margin),
                              path, role, note, PicturePainter::inkFor(background));
}

QImage ClipPainter::frame(int index) const
{
    QImage image = m_base.copy();
    QPainter painter(&image);
    const int w = image.width();
    const int h = image.height();
    const int strip = h - m_stripTop;
    const QColor ink = PicturePainter::inkFor(m_background);
    const QColor dark = m_background.darker(220);

    // Progress bar along the bottom: full on the last frame.
    const int barHeight = qMax(3, strip / 5);
    painter.fillRect(0, h - barHeight, w, barHeight, m_background.darker(130));
    // Uses index + 1 because indexes start at 0: with 10 frames and a width of 320, the first
    // frame fills 32 pixels and the last all 320.
    painter.fillRect(0, h - barHeight, w * (index + 1) / m_frameCount, barHeight, dark);

    // A block that crosses the strip once per play, and the frame counter.
    const int block = qMax(4, (strip - barHeight) * 2 / 3);
    const int travel = w - block;
    // Dividing by one less than the count puts the block at the far right on the last frame. A
    // single frame would divide by zero, so its block stays at the left.
    const int x = m_frameCount > 1 ? travel * index / (m_frameCount - 1) : 0;
    painter.fillRect(x, m_stripTop, block, block, dark);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(qMax(7, block * 3 / 5));
    const QString counter = QStringLiteral("%1/%2").arg(index + 1).arg(m_frameCount);
    const TextBlock text(counter, font, w, QTextOption::NoWrap);
    // The counter sits in the half of the strip that the block is not in.
    const qreal textLeft = x + block < w / 2 ? w - block / 2 - text.size().width() : block / 2;
    text.draw(painter, textLeft - (w - text.size().width()) / 2,
              m_stripTop + (block - text.size().height()) / 2, ink);
    return image;
}

} // namespace sampledisc
