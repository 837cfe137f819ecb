/*
 * A queue of decoded pictures, filled at the back by decoding and emptied from the front as the
 * clock passes their times.
 */
#include "media/module/framepresenter.h"

namespace tuxelan {

namespace {
// Pictures kept ready, and the most a file may make us hold.
constexpr size_t kMinQueuedFrames = 3;
constexpr size_t kMaxQueuedFrames = 48;
} // namespace

bool FramePresenter::wantsMore() const
{
    return m_frames.size() < kMinQueuedFrames;
}

bool FramePresenter::full() const
{
    return m_frames.size() >= kMaxQueuedFrames;
}

QImage FramePresenter::takeDue(qint64 nowUs)
{
    QImage shown;
    // With pictures at 0, 40 and 80 ms and the clock at 50 ms, the first is overwritten, the
    // second returned and the third stays queued.
    while (!m_frames.empty() && m_frames.front().timeUs <= nowUs) {
        shown = std::move(m_frames.front().image);
        m_frames.pop_front();
    }
    return shown;
}

QImage FramePresenter::takeFirst()
{
    if (m_frames.empty())
        return {};
    QImage first = std::move(m_frames.front().image);
    m_frames.pop_front();
    return first;
}

QImage FramePresenter::takeLast()
{
    if (m_frames.empty())
        return {};
    QImage last = std::move(m_frames.back().image);
    m_frames.clear();
    return last;
}

} // namespace tuxelan
