/*
 * Builds a screen of two overlapping pictures and unloads on Return. The large drawing goes
 * through a working file and may fill in later, while the inset is loaded directly during load().
 */
#include "viewers/stillinsetviewer.h"

#include "widgets/picturebox.h"

namespace tuxelan {

namespace {
enum Button { Return = 0 };
const QSize kDrawingSize(430, 430);
const QSize kInsetSize(400, 300);
} // namespace

StillInsetViewer::StillInsetViewer(ScreenContext &context)
    : Viewer(context, QStringLiteral("FrmBfAV"), QStringLiteral("Picture with inset"))
{
}

void StillInsetViewer::load()
{
    // The stage box is kept because its width places the inset.
    PictureBox *picture4 = createWallStage();
    m_drawing = addBox(QStringLiteral("Picture2"), QRect(QPoint(0, 0), kDrawingSize));
    // Right edge on the stage's, bottom edge on the drawing's; created after the
    // drawing so that it lies above it.
    const QPoint insetPlace(picture4->width() - kInsetSize.width(), m_drawing->height() - kInsetSize.height());
    // On the 800-wide stage this gives x = 800 - 400 = 400 and y = 430 - 300 = 130, so the inset
    // covers the drawing's last 30 columns.
    m_inset = addBox(QStringLiteral("Picture3"), QRect(insetPlace, kInsetSize));

    showPicture(m_inset, request().ClipPath);
    m_inset->show();
    showScrambled(m_drawing, request().PicturePath, kPictureWorkingFile);
    m_drawing->show();

    addButton(Return, kReturnTail, QRect(QPoint(640, 552), kSmallButton), Cursor::Pen);
    createMusicButton(QPoint(728, 552));
}

void StillInsetViewer::activate()
{
    redrawMusicButton();
}

void StillInsetViewer::onButton(int index)
{
    if (index == Return)
        unload();
}

} // namespace tuxelan
