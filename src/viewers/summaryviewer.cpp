/*
 * Fills the stage with a summary picture and plays its narration with the background music
 * silenced. load() starts the narration and the Pause and Return buttons act on it or end it.
 */
#include "viewers/summaryviewer.h"

#include "course/backgroundmusic.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"

namespace tuxelan {

namespace {
enum Button { Pause = 0, Return = 1 };
}

SummaryViewer::SummaryViewer(ScreenContext &context)
    : Viewer(context, QStringLiteral("Frmnrty"), QStringLiteral("Summary"))
{
}

void SummaryViewer::load()
{
    setWindowColor(QColor(128, 128, 128));
    PictureBox *picture4 = createPlainStage();
    showPicture(picture4, request().PicturePath);

    // Comes before the narration starts, so that the music does not run under its opening.
    context().music.silenceOnLoad(BackgroundMusic::Silencer::Summary);

    m_narration = createDevice(QStringLiteral("MMControl1"));
    // Only the sound is wanted, so the device itself stays out of sight.
    m_narration->setVisible(false);
    m_narration->playFile(MediaType::WaveAudio, request().SoundPath, nullptr, MMControl::Loop::Once);

    addButton(Pause, QStringLiteral(":\\temp\\menu\\zt.jpg"), QRect(QPoint(15, 560), kSmallButton), Cursor::Pen);
    addButton(Return, QStringLiteral(":\\temp\\menu\\fhup.jpg"), QRect(QPoint(719, 560), kSmallButton), Cursor::Pen);
}

void SummaryViewer::activate()
{
    // AppWindow activates a screen again when one above it closes, without a new load(), so
    // silencing on load alone would not cover that case.
    context().music.silenceOnActivate(BackgroundMusic::Silencer::Summary);
}

void SummaryViewer::onButton(int index)
{
    switch (index) {
    case Pause:
        m_narration->pause();
        break;
    case Return:
        // The narration ends with the screen.
        unload();
        break;
    default:
        break;
    }
}

} // namespace tuxelan
