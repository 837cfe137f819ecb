/*
 * Repeats the clip named by the request's ClipPath until Return is pressed. The path is read in
 * load(), so it has to be set before the screen is shown. The background music is silenced in
 * load() before the clip starts, and again on activation.
 */
#include "viewers/clipviewer.h"

#include "course/backgroundmusic.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"

namespace tuxelan {

namespace {
enum Button { Return = 0 };
} // namespace

ClipViewer::ClipViewer(ScreenContext &context) : Viewer(context, QStringLiteral("Frm0501"), QStringLiteral("Clip")) {}

void ClipViewer::load()
{
    setWindowColor(QColor(192, 192, 192));
    createWallStage();
    PictureBox *picture2 = addBox(QStringLiteral("Picture2"), centredOnStage(QSize(640, 480)), Shows::Clip);

    context().music.silenceOnLoad(BackgroundMusic::Silencer::Clip);

    m_clip = createDevice(QStringLiteral("MMControl2"));
    m_clip->setVisible(false);
    m_clip->playFile(MediaType::AviVideo, request().ClipPath, picture2, MMControl::Loop::Repeat);

    // This screen spells the picture with an upper-case extension and keeps the arrow.
    addButton(Return, QStringLiteral(":\\temp\\menu\\fh.JPG"), QRect(QPoint(672, 552), kSmallButton), Cursor::Arrow);
}

void ClipViewer::activate()
{
    context().music.silenceOnActivate(BackgroundMusic::Silencer::Clip);
}

void ClipViewer::onButton(int index)
{
    if (index != Return)
        return;
    // The device is closed while the screen and the clip's box still exist, and only then is the
    // screen unloaded.
    m_clip->close(TailPolicy::Cut);
    unload();
}

} // namespace tuxelan
