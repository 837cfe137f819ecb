#include "shell/introductionscreen.h"

#include "platform/media/mmcontrol.h"
#include "platform/picturebox.h"
#include "platform/systemcolors.h"
#include "shell/mainmenu.h"

namespace tuxelan {

IntroductionScreen::IntroductionScreen(ScreenContext &context, QPointer<Screen> startupScreen)
    : Screen(context, QStringLiteral("FrmRis")), m_startupScreen(std::move(startupScreen))
{
}

void IntroductionScreen::load()
{
    setWindowColor(systemMenuColor());
    PictureBox *picture1 = createStage(true);
    picture1->loadPicture(context().files, discPath(QStringLiteral(":\\temp\\map\\jj.jpg")));
    picture1->setCursor(penCursor());
    connect(picture1, &PictureBox::clicked, this, &IntroductionScreen::openMainMenu);

    m_mmControl1 = createDevice(QStringLiteral("MMControl1"));
    m_mmControl1->setDeviceType(QStringLiteral("WaveAudio"));
    m_mmControl1->setFileName(discPath(QStringLiteral(":\\temp\\wave\\NRTY.wav")));
    m_mmControl1->command(QStringLiteral("Open"));
    m_mmControl1->command(QStringLiteral("Prev"));
    // Any end of the narration opens the main menu, whatever its code.
    connect(m_mmControl1, &MMControl::done, this, &IntroductionScreen::openMainMenu);
}

void IntroductionScreen::activate()
{
    if (m_startupScreen)
        m_startupScreen->unload();
    m_mmControl1->command(QStringLiteral("PLAY"));
}

void IntroductionScreen::openMainMenu()
{
    if (isUnloaded())
        return;
    m_mmControl1->command(QStringLiteral("close"));
    showModeless(std::make_unique<MainMenu>(context()));
    unload();
}

} // namespace tuxelan
