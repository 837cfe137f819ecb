#include "viewers/pictureclipviewer.h"

#include "media/mmcontrol.h"
#include "widgets/picturebox.h"

#include <utility>

namespace tuxelan {

namespace {
enum Button { Play = 0, Pause = 1, Return = 2 };
const QSize kDrawingSize(400, 430);
const QSize kClipSize(400, 300);
} // namespace

PictureClipViewer::PictureClipViewer(ScreenContext &context)
    : Viewer(context, QStringLiteral("FrmBf1"), QStringLiteral("Picture and clip"))
{
}

void PictureClipViewer::load()
{
    PictureBox *picture4 = createWallStage();
    m_drawing = addBox(QStringLiteral("Picture2"), QRect(QPoint(0, 0), kDrawingSize));
    // Right edge on the stage's, bottom edge on the drawing's.
    m_clipBox = addBox(
        QStringLiteral("Picture1"),
        QRect(QPoint(picture4->width() - kClipSize.width(), m_drawing->height() - kClipSize.height()), kClipSize),
        Shows::Clip);

    m_clip = createDevice(QStringLiteral("MMControl1"));
    m_clip->setVisible(false);
    m_clip->setMedium(MediaType::AviVideo, request().ClipPath, m_clipBox);

    showScrambled(m_drawing, request().PicturePath, kPictureWorkingFile);
    m_drawing->show();
    // The clip is opened once the drawing is written, read after it (as the dual view's).
    workingFiles().whenWritten([this] {
        if (!std::exchange(m_clipOpened, true))
            m_clip->openAndPlay(MMControl::Loop::Once);
    });

    addButton(Play, QStringLiteral(":\\temp\\menu\\bf.jpg"), QRect(QPoint(488, 512), kSmallButton), Cursor::Pen);
    addButton(Pause, QStringLiteral(":\\temp\\menu\\zt.jpg"), QRect(QPoint(576, 512), kSmallButton), Cursor::Pen);
    addButton(Return, kReturnTail, QRect(QPoint(664, 512), kSmallButton), Cursor::Pen);
    createMusicButton(QPoint(752, 512));
}

void PictureClipViewer::activate()
{
    redrawMusicButton();
}

void PictureClipViewer::onButton(int index)
{
    switch (index) {
    case Play:
        // The device stays open from load: rewind and play again (opened now when the
        // drawing it waits for is still being read).
        m_clipBox->show();
        if (std::exchange(m_clipOpened, true))
            m_clip->playFromStart();
        else
            m_clip->openAndPlay(MMControl::Loop::Once);
        break;
    case Pause:
        m_clip->pause();
        break;
    case Return:
        unload();
        break;
    default:
        break;
    }
}

} // namespace tuxelan
