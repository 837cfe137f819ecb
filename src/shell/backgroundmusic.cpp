/*
 * Ties the looping music device to the shared MusicOn flag and the music buttons' picture. An
 * instance registers itself in the screen context when built, and the static and free functions
 * reach the device through that pointer. While the pointer is null they send no device commands,
 * but still update the flag or picture where they do so at all.
 */
#include "shell/backgroundmusic.h"

#include "core/disclocator.h"
#include "platform/media/mmcontrol.h"
#include "platform/picturebutton.h"
#include "platform/screencontext.h"

#include <vector>

namespace tuxelan {

namespace {

const QString kMusicTail = QStringLiteral(":\\temp\\wave\\mm.wav");
const QString kMusicOnTail = QStringLiteral(":\\temp\\menu\\nyin.jpg");
const QString kMusicOffTail = QStringLiteral(":\\temp\\menu\\yin.jpg");

enum class Call { Stop, Close };

// The calls go out in the order listed, so Lesson sends Stop before Close.
struct SilencingRow {
    BackgroundMusic::Silencer screen;
    std::vector<Call> onActivate;
};

// During their load all four stop the music and set MusicOn to 0; on activation they differ.
const SilencingRow kSilencing[] = {
    {BackgroundMusic::Silencer::Summary, {Call::Close}},
    {BackgroundMusic::Silencer::Lesson, {Call::Stop, Call::Close}},
    {BackgroundMusic::Silencer::Clip, {Call::Stop, Call::Close}},
    {BackgroundMusic::Silencer::Slides, {Call::Stop}},
};

void sendToMusic(ScreenContext &context, Call call)
{
    if (!context.music)
        return;
    MMControl &device = context.music->device();
    if (call == Call::Stop)
        device.stop();
    else
        device.close(TailPolicy::Cut);
}

} // namespace

BackgroundMusic::BackgroundMusic(ScreenContext &context, MMControl &device) : m_context(context), m_device(device)
{
    m_context.music = this;
}

BackgroundMusic::~BackgroundMusic()
{
    // Another instance built on the same context has taken over the pointer by now, and must keep
    // it.
    if (m_context.music == this)
        m_context.music = nullptr;
}

void BackgroundMusic::start()
{
    m_context.state.MusicOn = kTrue;
    m_device.playFile(MediaType::WaveAudio, DiscPath(m_context.state, kMusicTail), nullptr, MMControl::Loop::Repeat);
    m_device.setVisible(false);
    m_device.setNotify(true);
}

void BackgroundMusic::toggle(PictureButton &button)
{
    // Anything but kTrue (-1) counts as off, so a stray 1 would start the music.
    if (m_context.state.MusicOn == kTrue) {
        m_device.close(TailPolicy::Cut);
        button.loadPicture(m_context.files, DiscPath(m_context.state, kMusicOffTail));
        m_context.state.MusicOn = kFalse;
    } else {
        // No path is passed here: the device plays the file it already has, which start() gave it.
        m_device.openAndPlay(MMControl::Loop::Repeat);
        button.loadPicture(m_context.files, DiscPath(m_context.state, kMusicOnTail));
        m_context.state.MusicOn = kTrue;
    }
}

QString BackgroundMusic::buttonPictureTail(qint16 musicOn)
{
    return musicOn == kTrue ? kMusicOnTail : kMusicOffTail;
}

void BackgroundMusic::silenceOnLoad(ScreenContext &context, Silencer)
{
    sendToMusic(context, Call::Stop);
    context.state.MusicOn = kFalse;
}

// MusicOn is left alone here; silenceOnLoad() is what clears it. A screen without a row in the
// table sends nothing.
void BackgroundMusic::silenceOnActivate(ScreenContext &context, Silencer screen)
{
    for (const SilencingRow &row : kSilencing)
        if (row.screen == screen)
            for (Call call : row.onActivate)
                sendToMusic(context, call);
}

void redrawMusicButton(const ScreenContext &context, PictureButton &button)
{
    button.loadPicture(context.files, DiscPath(context.state, BackgroundMusic::buttonPictureTail(context.state.MusicOn)));
}

void toggleMusic(ScreenContext &context, PictureButton &button)
{
    if (context.music) {
        context.music->toggle(button);
        return;
    }
    // The flag changes before the redraw, which picks its picture from it: 0 becomes -1, then the
    // on picture loads.
    context.state.MusicOn = context.state.MusicOn == kTrue ? kFalse : kTrue;
    redrawMusicButton(context, button);
}

} // namespace tuxelan
