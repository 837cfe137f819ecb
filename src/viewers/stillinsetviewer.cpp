#include "viewers/stillinsetviewer.h"

#include "widgets/picturebox.h"

namespace tuxelan {

namespace {
enum Button { Return = 0 };
const QSize kDrawingSize(430, 430);
const QSize kInsetSize(400, 300);
} // namespace

StillInsetViewer::StillInsetViewer(ScreenContext &context) : Viewer(context, QStringLiteral("FrmBfAV")) {}

void StillInsetViewer::load()
{
    PictureBox *picture4 = createWallStage();
    m_picture2 = addBox(QStringLiteral("Picture2"), QRect(QPoint(0, 0), kDrawingSize));
    // Right edge on the stage's, bottom edge on the drawing's; created after the
    // drawing so that it lies above it.
    const QPoint insetPlace(picture4->width() - kInsetSize.width(), m_picture2->height() - kInsetSize.height());
    m_picture3 = addBox(QStringLiteral("Picture3"), QRect(insetPlace, kInsetSize));

    showPicture(m_picture3, request().ClipPath);
    m_picture3->show();
    showScrambled(m_picture2, request().PicturePath, kPictureWorkingFile);
    m_picture2->show();

    addButton(Return, kReturnTail, QRect(QPoint(640, 552), kSmallButton), Cursor::Pen);
    createMusicButton(QPoint(728, 552));
}

void StillInsetViewer::activate()
{
    redrawMusicButton();
}

void StillInsetViewer::onCommand1(int index)
{
    if (index == Return)
        unload();
}

} // namespace tuxelan
