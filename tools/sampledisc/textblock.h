#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextOption>

class QPainter;

namespace sampledisc {

// A piece of text laid out once (wrapped to a width, each line centred) and drawn as
// filled glyph outlines. Outlines avoid Qt's glyph caches, whose contents depend on
// what each thread drew before, so that every run of the generator writes the same
// pictures.
class TextBlock {
public:
    TextBlock(const QString &text, const QFont &font, qreal width, QTextOption::WrapMode wrap);

    // Width of the widest line and height of all lines.
    QSizeF size() const { return m_size; }

    // Draws the block with its top edge at `top`, centred in [left, left + width).
    void draw(QPainter &painter, qreal left, qreal top, const QColor &ink) const;

private:
    QList<QGlyphRun> m_runs; // positioned within [0, width) x [0, height)
    QSizeF m_size;
};

} // namespace sampledisc
