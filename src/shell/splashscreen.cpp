/*
 * Plays a clip over a picture, then opens the introduction. load() builds the stage, the clip's
 * box and its device, activate() starts the clip, and the device's done signal sets the timer
 * whose tick moves on. A click on the box skips that wait. This screen stays loaded until the
 * introduction, which is handed a pointer to it, is activated.
 */
#include "shell/splashscreen.h"

#include "core/stage.h"
#include "media/mmcontrol.h"
#include "shell/introductionscreen.h"
#include "widgets/intervaltimer.h"
#include "widgets/picturebox.h"

namespace tuxelan {

SplashScreen::SplashScreen(ScreenContext &context) : Screen(context, QStringLiteral("FrmBeg"))
{
    setAccessibleName(QStringLiteral("Splash screen"));
}

void SplashScreen::load()
{
    setWindowColor(QColor(128, 128, 128));
    PictureBox *picture1 = createStage(false);
    askForPenCursor();

    // The stage takes the splash picture's size; its top-left corner stays put.
    picture1->setAutoSize(true);
    picture1->loadPicture(context().files, discPath(pictureTail()));

    const QSize videoSize(400, 340);
    // The picture must be loaded by now, as it gives the stage its size. On an 800 by 600 stage
    // the box would begin at about x 200, y 130.
    m_videoBox = createBox(
        QRect(Stage::centered(Stage::fromWindow(picture1->size()), videoSize, context().twips), videoSize));
    m_videoBox->setObjectName(QStringLiteral("Picture2"));
    m_videoBox->setBackgroundColor(Qt::black);
    m_videoBox->setCursor(penCursor());
    m_videoBox->setAccessibleName(QStringLiteral("Clip"));
    connect(m_videoBox, &PictureBox::clicked, this, &SplashScreen::onVideoClicked);
    setEnterTarget(m_videoBox);

    m_timer1 = new IntervalTimer(this);
    // The real delay is set in onVideoDone(), once the clip has ended.
    m_timer1->setIntervalMs(0);
    connect(m_timer1, &QTimer::timeout, this, &SplashScreen::onTimerTick);

    m_videoDevice = createDevice(QStringLiteral("MMControl2"));
    m_videoDevice->setMedium(MediaType::AviVideo, discPath(QStringLiteral(":\\temp\\star.avi")), m_videoBox);
    m_videoDevice->open();
    m_videoDevice->rewind();
    connect(m_videoDevice, &MMControl::done, this, &SplashScreen::onVideoDone);
}

void SplashScreen::activate()
{
    m_videoDevice->play();
}

void SplashScreen::onVideoDone(qint16)
{
    m_timer1->setIntervalMs(kIntroductionDelayMs);
}

void SplashScreen::onTimerTick()
{
    openIntroduction();
}

void SplashScreen::onVideoClicked()
{
    // Closed here because this screen outlives the click until the introduction is activated.
    m_videoDevice->close(TailPolicy::Cut);
    openIntroduction();
}

void SplashScreen::openIntroduction()
{
    showModeless(std::make_unique<IntroductionScreen>(context(), this));
}

} // namespace tuxelan
