/*
 * Shows a fixed series of pictures on the whole stage, with one sound file for each. load() builds
 * the screen, shows the first slide and starts its narration; activate() then adjusts the buttons
 * that load() made. From there a press goes through onButton(), which lets m_slides move the slide
 * number first and then has showSlide() turn that number into the two disc files.
 */
#include "viewers/narratedslideviewer.h"

#include "course/backgroundmusic.h"
#include "media/mmcontrol.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"

namespace tuxelan {

namespace {
enum Button { Previous = 0, Next = 1, Pause = 2, Return = 3 };
} // namespace

NarratedSlideViewer::NarratedSlideViewer(ScreenContext &context)
    : Viewer(context, QStringLiteral("Frm0301"), QStringLiteral("Narrated slides"))
{
}

QString NarratedSlideViewer::slidePictureTail(qint16 number)
{
    // The number is padded with zeros to two digits: slide 3 gives nrty03.jpg.
    return QStringLiteral(":\\temp\\disk3\\menu\\nrty%1.jpg").arg(number, 2, 10, QLatin1Char('0'));
}

QString NarratedSlideViewer::slideSoundTail(qint16 number)
{
    // Unlike in the picture's name, the number is not padded here: slide 3 gives nrty-3.wav.
    return QStringLiteral(":\\temp\\disk3\\wav\\nrty-%1.wav").arg(number);
}

void NarratedSlideViewer::load()
{
    context().music.silenceOnLoad(BackgroundMusic::Silencer::Slides);

    setWindowColor(QColor(128, 128, 128));
    PictureBox *picture4 = createPlainStage();
    showPicture(picture4, discPath(slidePictureTail(SlideStepper::kFirstSlide)));

    m_narration = createDevice(QStringLiteral("MMControl1"));
    m_narration->setVisible(false);
    m_narration->playFile(MediaType::WaveAudio, discPath(slideSoundTail(SlideStepper::kFirstSlide)), nullptr,
                           MMControl::Loop::Once);

    m_slides.start();

    // These buttons keep the arrow cursor.
    PictureButton *previous = addButton(Previous, QStringLiteral(":\\temp\\menu\\syy.jpg"),
                                        QRect(QPoint(215, 560), kSmallButton), Cursor::Arrow);
    PictureButton *next = addButton(Next, QStringLiteral(":\\temp\\menu\\xyy.jpg"),
                                    QRect(QPoint(316, 560), kSmallButton), Cursor::Arrow);
    addButton(Pause, QStringLiteral(":\\temp\\menu\\zt.jpg"), QRect(QPoint(417, 560), kSmallButton), Cursor::Arrow);
    addButton(Return, kReturnTail, QRect(QPoint(519, 560), kSmallButton), Cursor::Arrow);
    // The stepper gets the buttons only now because they do not exist earlier; a press, which
    // steps through it, can only come after them.
    m_slides.setButtons(previous, next);
    describePage();
}

QString NarratedSlideViewer::pageShown() const
{
    return QStringLiteral("Slide %1 of %2").arg(m_slides.SlideNumber()).arg(SlideStepper::kLastSlide);
}

void NarratedSlideViewer::activate()
{
    context().music.silenceOnActivate(BackgroundMusic::Silencer::Slides);
    // load() leaves slide 1 in view, which has no slide before it. The button is used without a
    // null check, so load() must have run first.
    buttons()->at(Previous)->hide();
}

void NarratedSlideViewer::onButton(int index)
{
    switch (index) {
    case Previous:
        m_slides.back();
        showSlide();
        break;
    case Next:
        m_slides.forward();
        showSlide();
        break;
    case Pause:
        m_narration->pause();
        break;
    case Return:
        // The narration ends with the screen.
        unload();
        break;
    default:
        break;
    }
}

void NarratedSlideViewer::showSlide()
{
    // Also when the number did not change: the slide's narration restarts.
    const qint16 number = m_slides.SlideNumber();
    // The name is changed before the device is closed, so that openAndPlay() below opens the new
    // slide's file.
    m_narration->setFileName(discPath(slideSoundTail(number)));
    showPicture(stage(), discPath(slidePictureTail(number)));
    m_narration->close(TailPolicy::Cut);
    m_narration->openAndPlay(MMControl::Loop::Once);
}

} // namespace tuxelan
