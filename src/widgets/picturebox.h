#pragma once

#include "media/videodisplay.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>

namespace tuxelan {

class FileServices;
class PictureDecoding;

// A picture box: paints its picture at its top-left corner, unscaled and clipped,
// and over it the current video frame of a clip playing into it, scaled to the box.
// Clicks are reported; the cursor and the one-line border are settable.
class PictureBox : public QWidget, public VideoDisplay {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);
    ~PictureBox() override;

    // Loads a JPEG or BMP by content, whatever the name says. A file that cannot be
    // read or decoded leaves the box empty. Unless the box sizes itself to its
    // picture, the file is read by its drive's reader and decoded on another thread:
    // the box paints it once it is there, and picture() and hasPicture() wait for it.
    void loadPicture(const FileServices &files, const QString &path);
    void setPicture(const QImage &picture);
    // Erases the picture (the background colour shows).
    void clear();
    const QImage &picture() const;
    bool hasPicture() const { return !picture().isNull(); }
    // Whether the last file asked for could not be read or decoded (for screen readers);
    // one still being read or decoded is not missing, and is not waited for.
    bool pictureMissing() const;

    // When set, loading a picture resizes the box to the picture's size.
    void setAutoSize(bool autoSize) { m_autoSize = autoSize; }
    void setBorder(bool border);
    bool hasBorder() const { return m_border; }
    void setBackgroundColor(const QColor &color);

    // Video: the latest frame of the clip shown in this box; kept until the device
    // is closed or the box is hidden. Empty frames are ignored.
    void setVideoFrame(const QImage &frame) override;
    void clearVideoFrame() override;
    QObject *displayObject() override { return this; }
    const QImage &videoFrame() const { return m_videoFrame; }

    // Whether painting the box covers all of it with opaque pixels (its background
    // colour, a picture at least as large as the box, or a clip frame), so that what
    // lies behind it is never seen. A picture still to come does not count.
    bool paintsWholeBox() const;

    // Reports a click, as the mouse does (the keyboard presses a clickable box so).
    void click() { emit clicked(); }

signals:
    // A box with a handler for this is clickable: it takes the keyboard focus too.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void connectNotify(const QMetaMethod &signal) override;

private:
    void updateOpaque();
    bool pictureCoversBox() const;
    // The picture as far as it is there: painting never waits for the disc.
    const QImage &shownPicture() const;
    bool videoCoversBox() const;

    // The picture being decoded for loadPicture(), taken into m_picture when needed.
    mutable std::unique_ptr<PictureDecoding> m_decoding;
    mutable QImage m_picture;
    QImage m_videoFrame;
    QColor m_background;
    QString m_picturePath; // the file loadPicture() was last given
    quint64 m_loads = 0;   // pictures asked for, so that a late one is known
    bool m_autoSize = false;
    bool m_border = false;
    bool m_pressed = false;
};

} // namespace tuxelan
