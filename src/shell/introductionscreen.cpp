#include "shell/introductionscreen.h"

#include "media/mmcontrol.h"
#include "shell/mainmenu.h"
#include "widgets/picturebox.h"
#include "widgets/systemcolors.h"

namespace tuxelan {

IntroductionScreen::IntroductionScreen(ScreenContext &context, QPointer<Screen> startupScreen)
    : Screen(context, QStringLiteral("FrmRis")), m_startupScreen(std::move(startupScreen))
{
    setAccessibleName(QStringLiteral("Introduction"));
}

void IntroductionScreen::load()
{
    setWindowColor(systemMenuColor());
    PictureBox *picture1 = createStage(true);
    picture1->loadPicture(context().files, discPath(QStringLiteral(":\\temp\\map\\jj.jpg")));
    picture1->setCursor(penCursor());
    picture1->setAccessibleName(QStringLiteral("Drawing"));
    connect(picture1, &PictureBox::clicked, this, [this] { openMainMenu(TailPolicy::Cut); });
    setEnterTarget(picture1);

    m_narration = createDevice(QStringLiteral("MMControl1"));
    m_narration->setMedium(MediaType::WaveAudio, discPath(QStringLiteral(":\\temp\\wave\\NRTY.wav")));
    m_narration->open();
    m_narration->rewind();
    // Any end of the narration opens the main menu, whatever its code. The end of a
    // narration that ran to its end is still heard; a click cuts it short.
    connect(m_narration, &MMControl::done, this, [this](qint16 notifyCode) {
        openMainMenu(notifyCode == MMControl::Successful ? TailPolicy::PlayOut : TailPolicy::Cut);
    });
}

void IntroductionScreen::activate()
{
    if (m_startupScreen)
        m_startupScreen->unload();
    m_narration->play();
}

void IntroductionScreen::openMainMenu(TailPolicy narrationTail)
{
    if (isUnloaded())
        return;
    m_narration->close(narrationTail);
    showModeless(std::make_unique<MainMenu>(context()));
    unload();
}

} // namespace tuxelan
