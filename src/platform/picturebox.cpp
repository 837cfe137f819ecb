#include "platform/picturebox.h"

#include "platform/picturefile.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace tuxelan {

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool PictureBox::loadPicture(const FileServices &files, const QString &path)
{
    setPicture(PictureFile::load(files, path));
    return hasPicture();
}

void PictureBox::setPicture(const QImage &picture)
{
    m_picture = picture;
    if (m_autoSize && !m_picture.isNull())
        resize(m_picture.deviceIndependentSize().toSize());
    update();
}

void PictureBox::clear()
{
    m_picture = QImage();
    update();
}

void PictureBox::setBorder(bool border)
{
    m_border = border;
    update();
}

void PictureBox::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void PictureBox::setVideoFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    m_videoFrame = frame;
    if (isVisible())
        update();
}

void PictureBox::clearVideoFrame()
{
    if (m_videoFrame.isNull())
        return;
    m_videoFrame = QImage();
    update();
}

bool PictureBox::paintsWholeBox() const
{
    return (m_background.isValid() && m_background.alpha() == 255) || videoCoversBox() || pictureCoversBox();
}

bool PictureBox::pictureCoversBox() const
{
    if (m_picture.isNull() || m_picture.hasAlphaChannel())
        return false;
    const QSizeF pictureSize = m_picture.deviceIndependentSize();
    return pictureSize.width() >= width() && pictureSize.height() >= height();
}

bool PictureBox::videoCoversBox() const
{
    return !m_videoFrame.isNull() && !m_videoFrame.hasAlphaChannel();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Smooth when the whole program is scaled to a large screen; 1:1 draws as is.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only what will be seen is filled and drawn: not under a clip frame, nor under a
    // picture that covers the background, nor under boxes inside this one that paint
    // all of themselves. The parts are plain rectangles, which Qt blits fastest.
    if (!videoCoversBox()) {
        QRegion shown = event->region();
        for (QObject *child : children()) {
            const auto *box = qobject_cast<const PictureBox *>(child);
            if (box && box->isVisible() && box->paintsWholeBox())
                shown -= box->geometry();
        }
        const bool fill = m_background.isValid() && !pictureCoversBox();
        for (const QRect &part : shown) {
            if (fill)
                painter.fillRect(part, m_background);
            if (!m_picture.isNull())
                painter.drawImage(part.topLeft(), m_picture, part);
        }
    }
    if (!m_videoFrame.isNull()) {
        painter.drawImage(rect(), m_videoFrame);
    }
    if (m_border) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void PictureBox::hideEvent(QHideEvent *event)
{
    // A clip's last frame stays only while its box is shown.
    m_videoFrame = QImage();
    QWidget::hideEvent(event);
}

} // namespace tuxelan
