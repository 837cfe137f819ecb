/*
 * Shows the picture whose full path the opener left in the shared request, with a looping sound,
 * until a click deletes c:\end.bmp and unloads the screen. PicturePath is read once, in load(), so
 * it has to be set before the screen is shown. What follows the unload is up to the screen that
 * opened this one.
 */
#include "shell/exitscreen.h"

#include "core/fileservices.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"

#include <QPixmap>

namespace tuxelan {

namespace {
const QString kClosingWorkingFile = QStringLiteral("c:\\end.bmp");
}

ExitScreen::ExitScreen(ScreenContext &context) : Screen(context, QStringLiteral("FrmEnd"))
{
    setAccessibleName(QStringLiteral("Exit"));
}

void ExitScreen::load()
{
    setWindowColor(QColor(192, 192, 192));
    setCursor(QCursor(QPixmap(QStringLiteral(":/tuxelan/cursors/exit.png")), 1, 1));

    PictureBox *picture1 = createStage(false);
    picture1->setBackgroundColor(Qt::white);
    picture1->setCursor(Qt::ArrowCursor);
    // PicturePath is a full path already: the disc's exit picture or c:\end.bmp.
    picture1->loadPicture(context().files, context().request.PicturePath);
    picture1->setAccessibleName(QStringLiteral("Drawing"));
    connect(picture1, &PictureBox::clicked, this, &ExitScreen::onPictureClicked);
    setEnterTarget(picture1);

    m_loopingSound = createDevice(QStringLiteral("MMControl1"));
    m_loopingSound->setBackgroundSound(true); // the looping farewell, not a narration
    m_loopingSound->playFile(MediaType::WaveAudio, discPath(QStringLiteral(":\\temp\\wave\\Exit.wav")), nullptr,
                           MMControl::Loop::Repeat);
    m_loopingSound->setVisible(false);
    m_loopingSound->setNotify(true);
}

void ExitScreen::onPictureClicked()
{
    // The file goes even when another picture was on view, such as the disc's exita.jpg. When it
    // is not there, the click just closes the screen.
    if (context().files.exists(kClosingWorkingFile) == Presence::Present)
        context().files.remove(kClosingWorkingFile);
    unload();
}

} // namespace tuxelan
