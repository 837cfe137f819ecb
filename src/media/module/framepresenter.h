#pragma once

#include "media/module/mediumdecoder.h"

#include <QImage>

#include <deque>

namespace tuxelan {

// The pictures of a clip decoded ahead of its clock, and which of them is due: a play
// shows the latest picture the clock has passed and skips those it has overtaken.
// Used on the device's worker thread only.
class FramePresenter {
public:
    void add(MediumDecoder::VideoFrame frame) { m_frames.push_back(std::move(frame)); }
    void clear() { m_frames.clear(); }
    bool empty() const { return m_frames.empty(); }
    // Fewer than a play needs to go on smoothly.
    bool wantsMore() const;
    // As many as a badly interleaved file may make us hold.
    bool full() const;
    // When the next picture is due; only while not empty().
    qint64 nextDueUs() const { return m_frames.front().timeUs; }

    // The latest picture due at `nowUs`, taking it and those before it; null if none is.
    QImage takeDue(qint64 nowUs);
    // The first or the last picture held, dropping the others before it (all, for the last).
    QImage takeFirst();
    QImage takeLast();

private:
    std::deque<MediumDecoder::VideoFrame> m_frames;
};

} // namespace tuxelan
