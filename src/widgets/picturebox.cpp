#include "widgets/picturebox.h"

#include "core/stage.h"
#include "pictures/picturedecoding.h"
#include "pictures/picturefile.h"
#include "pictures/pixelscale.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace tuxelan {

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

PictureBox::~PictureBox() = default;

void PictureBox::updateOpaque()
{
    // A box that paints all of itself says so, and Qt then paints nothing behind it:
    // a clip frame repaints its box alone, not the stage and screen under it too. A
    // picture still being decoded counts only once it is known.
    const bool pictureKnownToCover = !m_decoding && pictureCoversBox();
    setAttribute(Qt::WA_OpaquePaintEvent,
                 (m_background.isValid() && m_background.alpha() == 255) || videoCoversBox() || pictureKnownToCover);
}

void PictureBox::loadPicture(const FileServices &files, const QString &path)
{
    m_decoding.reset();
    if (m_autoSize) {
        // The box takes the picture's size at once.
        const std::unique_ptr<PictureDecoding> ahead = PictureDecoding::takeAhead(files, path);
        setPicture(ahead ? ahead->take() : PictureFile::load(files, path));
        m_picturePath = path;
        return;
    }
    m_picturePath = path;
    m_picture = QImage();
    // Read in the drive's order with the screen's other files and decoded off this
    // thread; shown whole once it is there, the box empty until then.
    m_decoding = PictureDecoding::takeAhead(files, path);
    if (!m_decoding)
        m_decoding = PictureDecoding::start(files, path);
    m_decoding->whenReady(this, [this, load = ++m_loads] {
        if (load != m_loads || !m_decoding)
            return;
        picture();
        updateOpaque();
        update();
    });
    updateOpaque();
    update();
}

bool PictureBox::pictureMissing() const
{
    if (m_picturePath.isEmpty() || (m_decoding && !m_decoding->isReady()))
        return false;
    return picture().isNull();
}

const QImage &PictureBox::picture() const
{
    if (m_decoding) {
        m_picture = m_decoding->take();
        m_decoding.reset();
    }
    return m_picture;
}

const QImage &PictureBox::shownPicture() const
{
    static const QImage none;
    if (m_decoding && !m_decoding->isReady())
        return none;
    return picture();
}

void PictureBox::setPicture(const QImage &picture)
{
    m_decoding.reset();
    m_picturePath.clear();
    m_picture = picture;
    if (m_autoSize && !m_picture.isNull())
        resize(Stage::toWindow(m_picture.deviceIndependentSize().toSize()));
    updateOpaque();
    update();
}

void PictureBox::clear()
{
    m_decoding.reset();
    m_picturePath.clear();
    m_picture = QImage();
    updateOpaque();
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
    updateOpaque();
    update();
}

void PictureBox::setVideoFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    m_videoFrame = frame;
    updateOpaque();
    if (isVisible())
        update();
}

void PictureBox::clearVideoFrame()
{
    if (m_videoFrame.isNull())
        return;
    m_videoFrame = QImage();
    updateOpaque();
    update();
}

bool PictureBox::paintsWholeBox() const
{
    return (m_background.isValid() && m_background.alpha() == 255) || videoCoversBox() || pictureCoversBox();
}

bool PictureBox::pictureCoversBox() const
{
    const QImage &shown = shownPicture();
    if (shown.isNull() || shown.hasAlphaChannel())
        return false;
    const QSize pictureSize = Stage::toWindow(shown.deviceIndependentSize().toSize());
    return pictureSize.width() >= width() && pictureSize.height() >= height();
}

bool PictureBox::videoCoversBox() const
{
    return !m_videoFrame.isNull() && !m_videoFrame.hasAlphaChannel();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Smooth when the whole program is scaled to a large screen, except by whole
    // device pixels; 1:1 draws as is.
    const double stageScale = Stage::scale();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothAtScale(devicePixelRatioF() * stageScale));
    // Only what will be seen is filled and drawn: not under a clip frame, nor under a
    // picture that covers the background, nor under boxes inside this one that paint
    // all of themselves. Each part is drawn clipped to its own rectangle, which Qt
    // blits fastest.
    if (!videoCoversBox()) {
        QRegion shown = event->region();
        for (QObject *child : children()) {
            const auto *box = qobject_cast<const PictureBox *>(child);
            if (box && box->isVisible() && box->paintsWholeBox())
                shown -= box->geometry();
        }
        const bool fill = m_background.isValid() && !pictureCoversBox();
        const QImage &image = shownPicture();
        for (const QRect &part : shown) {
            painter.setClipRect(part);
            if (fill)
                painter.fillRect(part, m_background);
            if (image.isNull())
                continue;
            if (stageScale == 1.0)
                painter.drawImage(part.topLeft(), image, part);
            else // a stage drawn smaller than its pixels, to fit a small screen
                painter.drawImage(QRect(QPoint(0, 0), Stage::toWindow(image.deviceIndependentSize().toSize())), image);
        }
        painter.setClipping(false);
    }
    if (!m_videoFrame.isNull()) {
        // A frame of the box's own size is scaled as the pictures are.
        const bool ownSize = m_videoFrame.deviceIndependentSize() == QSizeF(size());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !ownSize || smoothAtScale(devicePixelRatioF()));
        painter.drawImage(rect(), m_videoFrame);
    }
    // The border, when the paint reaches it.
    if (m_border && !(event->region() - rect().adjusted(1, 1, -1, -1)).isEmpty()) {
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

void PictureBox::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&PictureBox::clicked))
        setFocusPolicy(Qt::TabFocus);
    QWidget::connectNotify(signal);
}

void PictureBox::hideEvent(QHideEvent *event)
{
    // A clip's last frame stays only while its box is shown.
    m_videoFrame = QImage();
    updateOpaque();
    QWidget::hideEvent(event);
}

void PictureBox::resizeEvent(QResizeEvent *event)
{
    updateOpaque();
    QWidget::resizeEvent(event);
}

} // namespace tuxelan
