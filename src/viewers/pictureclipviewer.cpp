#include "viewers/pictureclipviewer.h"

#include "media/mmcontrol.h"
#include "widgets/picturebox.h"

namespace tuxelan {

namespace {
enum Button { Play = 0, Pause = 1, Return = 2 };
const QSize kDrawingSize(400, 430);
const QSize kClipSize(400, 300);
} // namespace

PictureClipViewer::PictureClipViewer(ScreenContext &context) : Viewer(context, QStringLiteral("FrmBf1")) {}

void PictureClipViewer::load()
{
    PictureBox *picture4 = createWallStage();
    m_picture2 = addBox(QStringLiteral("Picture2"), QRect(QPoint(0, 0), kDrawingSize));
    // Right edge on the stage's, bottom edge on the drawing's.
    m_picture1 = addBox(QStringLiteral("Picture1"),
                        QRect(QPoint(picture4->width() - kClipSize.width(), m_picture2->height() - kClipSize.height()),
                              kClipSize));

    m_mmControl1 = createDevice(QStringLiteral("MMControl1"));
    m_mmControl1->setVisible(false);
    m_mmControl1->playFile(MediaType::AviVideo, request().ClipPath, m_picture1, MMControl::Loop::Once);

    showScrambled(m_picture2, request().PicturePath, kPictureWorkingFile);
    m_picture2->show();

    addButton(Play, QStringLiteral(":\\temp\\menu\\bf.jpg"), QRect(QPoint(488, 512), kSmallButton), Cursor::Pen);
    addButton(Pause, QStringLiteral(":\\temp\\menu\\zt.jpg"), QRect(QPoint(576, 512), kSmallButton), Cursor::Pen);
    addButton(Return, kReturnTail, QRect(QPoint(664, 512), kSmallButton), Cursor::Pen);
    createMusicButton(QPoint(752, 512));
}

void PictureClipViewer::activate()
{
    redrawMusicButton();
}

void PictureClipViewer::onCommand1(int index)
{
    switch (index) {
    case Play:
        // The device stays open from load: rewind and play again.
        m_picture1->show();
        m_mmControl1->playFromStart();
        break;
    case Pause:
        m_mmControl1->pause();
        break;
    case Return:
        unload();
        break;
    default:
        break;
    }
}

} // namespace tuxelan
