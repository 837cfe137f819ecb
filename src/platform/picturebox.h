#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace tuxelan {

class FileServices;

// A picture box: paints its picture at its top-left corner, unscaled and clipped,
// and over it the current video frame of a clip playing into it, scaled to the box.
// Clicks are reported; the cursor and the one-line border are settable.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    // Loads a JPEG or BMP by content, whatever the name says. A file that cannot be
    // read or decoded leaves the box empty. Returns whether a picture was loaded.
    bool loadPicture(const FileServices &files, const QString &path);
    void setPicture(const QImage &picture);
    // Erases the picture (the background colour shows).
    void clear();
    const QImage &picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }

    // When set, loading a picture resizes the box to the picture's size.
    void setAutoSize(bool autoSize) { m_autoSize = autoSize; }
    void setBorder(bool border);
    bool hasBorder() const { return m_border; }
    void setBackgroundColor(const QColor &color);

    // Video: the latest frame of the clip shown in this box; kept until the device
    // is closed or the box is hidden. Empty frames are ignored.
    void setVideoFrame(const QImage &frame);
    void clearVideoFrame();
    const QImage &videoFrame() const { return m_videoFrame; }

    // Whether painting the box covers all of it with opaque pixels (its background
    // colour, a picture at least as large as the box, or a clip frame), so that what
    // lies behind it is never seen.
    bool paintsWholeBox() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool pictureCoversBox() const;
    bool videoCoversBox() const;

    QImage m_picture;
    QImage m_videoFrame;
    QColor m_background;
    bool m_autoSize = false;
    bool m_border = false;
    bool m_pressed = false;
};

} // namespace tuxelan
