#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

namespace tuxelan {

// Where a device shows its clip: the picture box a screen gives as its display
// (hWndDisplay). The media layer knows it only through this interface, so that it
// sits below the widgets that paint the frames.
class VideoDisplay {
public:
    // The latest frame of the clip; kept until the device clears it.
    virtual void setVideoFrame(const QImage &frame) = 0;
    virtual void clearVideoFrame() = 0;
    // The object whose life the display shares.
    virtual QObject *displayObject() = 0;

protected:
    ~VideoDisplay() = default;
};

// A display that may go before the device showing into it: empty once its object is
// destroyed.
class VideoDisplayRef {
public:
    VideoDisplayRef() = default;
    VideoDisplayRef(VideoDisplay *display) // NOLINT: converts like the pointer it guards
        : m_object(display ? display->displayObject() : nullptr), m_display(display)
    {
    }

    VideoDisplay *get() const { return m_object ? m_display : nullptr; }
    VideoDisplay *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    QPointer<QObject> m_object;
    VideoDisplay *m_display = nullptr;
};

} // namespace tuxelan
