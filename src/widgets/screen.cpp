/*
 * Builds and runs one screen: it makes the stage and the boxes, buttons and devices on it, paints
 * the margin around the stage, and hands the opening and closing of screens to the stack in
 * m_stack. A screen calls createStage() before it makes boxes or picture buttons, since these
 * become children of the stage if there is one and of the screen otherwise. unload() stops what
 * still runs before it leaves the stack, and the destructor closes the devices of a screen that
 * was never unloaded.
 */
#include "widgets/screen.h"

#include "core/disclocator.h"
#include "core/stage.h"
#include "disc/readqueue.h"
#include "media/mmcontrol.h"
#include "pictures/cursorfile.h"
#include "widgets/accessibility.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace tuxelan {

namespace {
const QString kPenCursorTail = QStringLiteral(":\\temp\\pen_l.cur");
}

Screen::Screen(ScreenContext &context, QString name) : m_context(context), m_name(std::move(name))
{
    // Before the screen makes its buttons and boxes: what screen readers are told of them.
    installAccessibility();
    setObjectName(m_name);
    setAutoFillBackground(false);
    // A screen and its stage paint every pixel of it: the window behind it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent, palette().color(QPalette::Window).alpha() == 255);
}

Screen::~Screen()
{
    closeDevices();
}

void Screen::showModal(std::unique_ptr<Screen> screen, std::function<void()> afterUnload)
{
    // Without a stack `screen` is destroyed on return and `afterUnload` never runs.
    if (m_stack)
        m_stack->push(std::move(screen), std::move(afterUnload));
}

void Screen::showModeless(std::unique_ptr<Screen> screen)
{
    if (m_stack)
        m_stack->push(std::move(screen), {});
}

void Screen::unload()
{
    if (m_unloaded)
        return;
    // Set before unloading() is called, so that a handler that calls unload() again returns at
    // once. Leaving the stack comes last, after the devices and timers have been stopped.
    m_unloaded = true;
    unloading();
    closeDevices();
    // Nothing of an unloaded screen runs any more, though it is deleted later.
    for (QTimer *timer : findChildren<QTimer *>())
        timer->stop();
    if (m_stack)
        m_stack->remove(this);
}

QString Screen::discPath(const QString &tail) const
{
    return DiscPath(m_context.state, tail);
}

PictureBox *Screen::createStage(bool border)
{
    // A second call returns the existing stage and ignores `border`.
    if (!m_stage) {
        m_stage = new PictureBox(this);
        m_stage->setObjectName(QStringLiteral("Stage"));
        m_stage->setBorder(border);
        m_stage->resize(Stage::toWindow(Stage::kSize));
        placeStage();
        // Keeps the stage beneath the screen's other child widgets, which would otherwise be
        // covered by it where they overlap.
        m_stage->lower();
    }
    return m_stage;
}

PictureBox *Screen::createBox(const QRect &rect)
{
    auto *box = new PictureBox(m_stage ? static_cast<QWidget *>(m_stage) : this);
    box->setGeometry(Stage::toWindow(rect));
    return box;
}

ButtonArray *Screen::createButtons(const QString &name)
{
    return new ButtonArray(name, this);
}

MMControl *Screen::createDevice(const QString &name)
{
    // The device's name carries the screen's: "Music" on Frm0302 becomes "Frm0302.Music". The
    // screen must be its direct parent, because closeDevices() looks no deeper. A device made
    // while m_stack is still null is not announced.
    auto *device = new MMControl(m_name + QLatin1Char('.') + name, m_context.media, m_context.files, this);
    if (m_stack)
        m_stack->announceDevice(device);
    return device;
}

PictureButton *Screen::createPictureButton(const QString &name, const QRect &place, const QString &pictureTail,
                                           const QString &accessibleName)
{
    auto *button = new PictureButton(m_stage ? static_cast<QWidget *>(m_stage) : this);
    button->setObjectName(name);
    button->setGeometry(Stage::toWindow(place));
    if (!pictureTail.isEmpty())
        button->loadPicture(m_context.files, discPath(pictureTail));
    button->setCursor(penCursor());
    button->setAccessibleName(accessibleName);
    return button;
}

void Screen::setWindowColor(const QColor &color)
{
    m_windowColor = color;
    // A translucent colour lets what lies behind show through, so Qt must then paint the parent
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, color.alpha() == 255);
    update();
}

void Screen::askForPenCursor()
{
    // Nothing to ask for once the cursor is loaded or its read has been requested; the ticket
    // stays in m_penCursorRead, which also marks the request as made.
    if (m_penCursor || m_penCursorRead)
        return;
    // What is read is kept by the disc's cache, where the cursor's own read finds it.
    constexpr qint64 kCursorLimit = 1024 * 1024;
    m_penCursorRead = readFileLater(m_context.files, discPath(kPenCursorTail), kCursorLimit,
                                    [](const QByteArray &, bool) {});
}

QCursor Screen::penCursor()
{
    if (!m_penCursor)
        m_penCursor = std::make_unique<QCursor>(CursorFile::load(m_context.files, discPath(kPenCursorTail)));
    return *m_penCursor;
}

void Screen::placeStage()
{
    if (m_stage)
        m_stage->move(Stage::centered(size(), Stage::toWindow(Stage::kSize), m_context.twips));
}

void Screen::resizeEvent(QResizeEvent *event)
{
    placeStage();
    QWidget::resizeEvent(event);
}

void Screen::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QColor color = m_windowColor.isValid() ? m_windowColor : palette().color(QPalette::Window);
    // Under a stage that paints all of itself only the margin around it shows.
    QRegion shown = event->region();
    // Cutting the stage out saves filling pixels it will cover. With an 800x600 stage on a
    // 1024x768 screen, 306432 of 786432 pixels are left to fill. A stage with no covering picture,
    // frame or colour stays in the region, so the window colour shows through it.
    if (m_stage && m_stage->isVisible() && m_stage->paintsWholeBox())
        shown -= m_stage->geometry();
    for (const QRect &part : shown) {
        painter.setClipRect(part);
        painter.fillRect(part, color);
    }
}

void Screen::closeDevices()
{
    for (MMControl *device : findChildren<MMControl *>(Qt::FindDirectChildrenOnly))
        device->shutdown();
}

} // namespace tuxelan
