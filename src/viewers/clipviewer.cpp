#include "viewers/clipviewer.h"

#include "platform/media/mmcontrol.h"
#include "platform/picturebox.h"
#include "shell/backgroundmusic.h"

namespace tuxelan {

namespace {
enum Button { Return = 0 };
} // namespace

ClipViewer::ClipViewer(ScreenContext &context) : Viewer(context, QStringLiteral("Frm0501")) {}

void ClipViewer::load()
{
    setWindowColor(QColor(192, 192, 192));
    createWallStage();
    PictureBox *picture2 = addBox(QStringLiteral("Picture2"), centredOnStage(QSize(640, 480)));

    BackgroundMusic::silenceOnLoad(context(), BackgroundMusic::Silencer::Clip);

    m_mmControl2 = createDevice(QStringLiteral("MMControl2"));
    m_mmControl2->setVisible(false);
    m_mmControl2->setDeviceType(QStringLiteral("aviVideo"));
    m_mmControl2->setDisplay(picture2);
    m_mmControl2->setFileName(request().ClipPath);
    m_mmControl2->command(QStringLiteral("Open"));
    m_mmControl2->command(QStringLiteral("Prev"));
    m_mmControl2->command(QStringLiteral("Play"));
    connect(m_mmControl2, &MMControl::done, this, &ClipViewer::onClipDone);

    // This screen spells the picture with an upper-case extension and keeps the arrow.
    addButton(Return, QStringLiteral(":\\temp\\menu\\fh.JPG"), QRect(QPoint(672, 552), kSmallButton), Cursor::Arrow);
}

void ClipViewer::activate()
{
    BackgroundMusic::silenceOnActivate(context(), BackgroundMusic::Silencer::Clip);
}

void ClipViewer::onCommand1(int index)
{
    if (index != Return)
        return;
    m_mmControl2->command(QStringLiteral("close"));
    unload();
}

void ClipViewer::onClipDone(qint16 notifyCode)
{
    if (notifyCode != MMControl::Successful)
        return;
    m_mmControl2->command(QStringLiteral("Prev"));
    m_mmControl2->command(QStringLiteral("Play"));
}

} // namespace tuxelan
