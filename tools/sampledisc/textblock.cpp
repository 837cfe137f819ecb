/*
 * Lays text out once in the constructor and keeps just the positioned glyphs and the size, so a
 * caller can measure a block before deciding to draw it.
 */
#include "sampledisc/textblock.h"

#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

namespace sampledisc {

TextBlock::TextBlock(const QString &text, const QFont &font, qreal width,
                     QTextOption::WrapMode wrap)
{
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line is measured, since this call is what fills the
        // line with text.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        // The natural width is not cut to `width`, so an unwrapped line that is too long can be
        // recognised from size().
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    m_runs = layout.glyphRuns();
    m_size = QSizeF(widest, height);
}

void TextBlock::draw(QPainter &painter, qreal left, qreal top, const QColor &ink) const
{
    QPainterPath outline;
    for (const QGlyphRun &run : m_runs) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            outline.addPath(font.pathForGlyph(glyphs.at(i)).translated(positions.at(i)));
    }
    // Saving and restoring keeps the caller's pen and render hints unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(outline.translated(left, top), ink);
    painter.restore();
}

} // namespace sampledisc
