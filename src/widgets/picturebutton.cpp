/*
 * Paints a button face with a centred picture and an optional bevel, and decodes the picture in
 * the background where it can. loadPicture() takes an already decoded picture from KeptFiles if
 * there is one, else starts a decoding held in m_decoding. picture() moves the result into
 * m_picture, waiting for it if need be, while painting and sizeHint() go through shownPicture(),
 * which gives a null image until the decoding is ready.
 */
#include "widgets/picturebutton.h"

#include "core/stage.h"
#include "pictures/keptfiles.h"
#include "pictures/picturedecoding.h"
#include "pictures/pixelscale.h"

#include <QPainter>

namespace tuxelan {

PictureButton::PictureButton(QWidget *parent) : QAbstractButton(parent)
{
    // The keyboard moves the focus (KeyboardFocus); a click leaves it where it is.
    setFocusPolicy(Qt::TabFocus);
}

PictureButton::~PictureButton() = default;

void PictureButton::loadPicture(const FileServices &files, const QString &path)
{
    // Drops the old picture, its pending decoding and its key first, so that none of them can show
    // or be kept under the new path.
    setPicture(QImage());
    m_picturePath = path;
    // The shared button pictures are kept decoded: shown at once once read.
    QString key;
    std::unique_ptr<QIODevice> opened;
    if (KeptFiles::isKept(path)) {
        if (const std::optional<QImage> kept = KeptFiles::find<QImage>(files, path, &key, &opened)) {
            setPicture(*kept);
            return;
        }
    }
    m_decoding = PictureDecoding::start(files, path, std::move(opened));
    // A callback from an older load finds a higher m_loads: after two loads the first holds 1
    // against 2 and returns. setPicture() does not count up, so a decoding it dropped is caught by
    // the null test.
    m_decoding->whenReady(this, [this, load = ++m_loads] {
        if (load != m_loads || !m_decoding)
            return;
        picture();
        update();
    });
    m_keptKey = key;
}

const QImage &PictureButton::picture() const
{
    // Runs once per decoding, as the reset makes later calls return m_picture directly. A null
    // result is not kept, so a failure is not handed to later loads.
    if (m_decoding) {
        m_picture = m_decoding->take();
        m_decoding.reset();
        if (!m_keptKey.isEmpty() && !m_picture.isNull())
            KeptFiles::keep(m_keptKey, m_picture);
    }
    return m_picture;
}

const QImage &PictureButton::shownPicture() const
{
    static const QImage none;
    if (m_decoding && !m_decoding->isReady())
        return none;
    return picture();
}

void PictureButton::setPicture(const QImage &picture)
{
    m_decoding.reset();
    m_keptKey.clear();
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
    // While no picture is ready the hint starts from 25x25. An image of 100x50 pixels with a
    // device pixel ratio of 2 counts as 50x25 here.
    const QImage &shown = shownPicture();
    return Stage::toWindow(shown.isNull() ? QSize(25, 25) : shown.deviceIndependentSize().toSize());
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothAtScale(devicePixelRatioF() * Stage::scale()));
    const QRect area = rect();
    painter.fillRect(area, m_face.isValid() ? m_face : palette().color(QPalette::Button));
    const bool sunken = isDown();
    if (const QImage &shown = shownPicture(); !shown.isNull()) {
        QRect target(QPoint(0, 0), Stage::toWindow(shown.deviceIndependentSize().toSize()));
        target.moveCenter(area.center());
        // The picture moves one pixel right and down while the button is held, in step with the
        // swapped light and shadow pens below.
        if (sunken)
            target.translate(1, 1);
        if (Stage::scale() == 1.0)
            painter.drawImage(target.topLeft(), shown);
        else
            painter.drawImage(target, shown);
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
