#include "widgets/picturebutton.h"

#include "pictures/picturefile.h"
#include "pictures/pixelscale.h"

#include <QPainter>

namespace tuxelan {

PictureButton::PictureButton(QWidget *parent) : QAbstractButton(parent)
{
    // The keyboard moves the focus (KeyboardFocus); a click leaves it where it is.
    setFocusPolicy(Qt::TabFocus);
}

bool PictureButton::loadPicture(const FileServices &files, const QString &path)
{
    m_picturePath = path;
    setPicture(PictureFile::load(files, path));
    return !m_picture.isNull();
}

void PictureButton::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void PictureButton::setFaceColor(const QColor &color)
{
    m_face = color;
    update();
}

void PictureButton::setBevel(bool bevel)
{
    m_bevel = bevel;
    update();
}

QSize PictureButton::sizeHint() const
{
    return m_picture.isNull() ? QSize(25, 25) : m_picture.deviceIndependentSize().toSize();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothAtScale(devicePixelRatioF()));
    const QRect area = rect();
    painter.fillRect(area, m_face.isValid() ? m_face : palette().color(QPalette::Button));
    const bool sunken = isDown();
    if (!m_picture.isNull()) {
        QRect target(QPoint(0, 0), m_picture.deviceIndependentSize().toSize());
        target.moveCenter(area.center());
        if (sunken)
            target.translate(1, 1);
        painter.drawImage(target.topLeft(), m_picture);
    }
    if (!m_bevel)
        return;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor shadow = palette().color(QPalette::Shadow);
    const QRect r = area.adjusted(0, 0, -1, -1);
    painter.setPen(sunken ? shadow : light);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(sunken ? light : shadow);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    if (!sunken) {
        painter.setPen(dark);
        painter.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
        painter.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() + QPoint(-1, -1));
    }
}

} // namespace tuxelan
