/*
 * Puts one descrambled picture in the middle of a stage backed by the wall picture and unloads on
 * Return. load() only asks for the picture, which can arrive after the screen is already up.
 */
#include "viewers/singlepictureviewer.h"

#include "widgets/picturebox.h"

namespace tuxelan {

namespace {
// Return is index 3 of Command1; the screen has no buttons 0 to 2.
enum Button { Return = 3 };
} // namespace

SinglePictureViewer::SinglePictureViewer(ScreenContext &context)
    : Viewer(context, QStringLiteral("FrmBfBMP"), QStringLiteral("Picture"))
{
}

void SinglePictureViewer::load()
{
    setWindowColor(Qt::white);
    createWallStage();
    PictureBox *picture2 = addBox(QStringLiteral("Picture2"), centredOnStage(QSize(640, 480)));
    showScrambled(picture2, request().PicturePath, kPictureWorkingFile);
    picture2->show();

    // Return spans x 672 to 738, which leaves 13 pixels before the music button.
    createMusicButton(QPoint(752, 552));
    addButton(Return, kReturnTail, QRect(QPoint(672, 552), kSmallButton), Cursor::Pen);
}

void SinglePictureViewer::activate()
{
    redrawMusicButton();
}

void SinglePictureViewer::onButton(int index)
{
    if (index == Return)
        unload();
}

} // namespace tuxelan
