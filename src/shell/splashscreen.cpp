#include "shell/splashscreen.h"

#include "media/mmcontrol.h"
#include "shell/introductionscreen.h"
#include "widgets/intervaltimer.h"
#include "widgets/picturebox.h"

namespace tuxelan {

SplashScreen::SplashScreen(ScreenContext &context) : Screen(context, QStringLiteral("FrmBeg")) {}

void SplashScreen::load()
{
    setWindowColor(QColor(128, 128, 128));
    PictureBox *picture1 = createStage(false);

    // The stage takes the splash picture's size; its top-left corner stays put.
    picture1->setAutoSize(true);
    picture1->loadPicture(context().files, discPath(QStringLiteral(":\\temp\\star.jpg")));

    const QSize videoSize(400, 340);
    m_picture2 = createBox(QRect(Stage::centered(picture1->size(), videoSize, context().twips), videoSize));
    m_picture2->setObjectName(QStringLiteral("Picture2"));
    m_picture2->setBackgroundColor(Qt::black);
    m_picture2->setCursor(penCursor());
    connect(m_picture2, &PictureBox::clicked, this, &SplashScreen::onVideoClicked);

    m_timer1 = new IntervalTimer(this);
    m_timer1->setIntervalMs(0);
    connect(m_timer1, &QTimer::timeout, this, &SplashScreen::onTimerTick);

    m_mmControl2 = createDevice(QStringLiteral("MMControl2"));
    m_mmControl2->setMedium(MediaType::AviVideo, discPath(QStringLiteral(":\\temp\\star.avi")), m_picture2);
    m_mmControl2->open();
    m_mmControl2->rewind();
    connect(m_mmControl2, &MMControl::done, this, &SplashScreen::onVideoDone);
}

void SplashScreen::activate()
{
    m_mmControl2->play();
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
    m_mmControl2->close(TailPolicy::Cut);
    openIntroduction();
}

void SplashScreen::openIntroduction()
{
    showModeless(std::make_unique<IntroductionScreen>(context(), this));
}

} // namespace tuxelan
