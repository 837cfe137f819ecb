#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace sampledisc {

// The frames of a sample clip: the clip's path and role over its own colour, and
// below them a moving block, a progress bar and a frame counter, so that a screenshot
// shows which clip plays and whether it runs, loops or stays on its last frame.
class ClipPainter {
public:
    ClipPainter(QSize size, int frameCount, const QString &path, const QString &role,
                const QString &note, const QColor &background);

    QImage frame(int index) const;

private:
    QImage m_base;   // everything that does not move, drawn once
    int m_frameCount;
    QColor m_background;
    int m_stripTop;  // the moving part lies below this row
};

} // namespace sampledisc
