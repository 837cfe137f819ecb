#include "course/backgroundmusic.h"

#include "core/appstate.h"
#include "core/disclocator.h"
#include "media/mmcontrol.h"
#include "widgets/picturebutton.h"

#include <vector>

namespace tuxelan {

namespace {

const QString kMusicTail = QStringLiteral(":\\temp\\wave\\mm.wav");
const QString kMusicOnTail = QStringLiteral(":\\temp\\menu\\nyin.jpg");
const QString kMusicOffTail = QStringLiteral(":\\temp\\menu\\yin.jpg");

enum class Call { Stop, Close };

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

void send(MMControl *device, Call call)
{
    if (!device)
        return;
    if (call == Call::Stop)
        device->stop();
    else
        device->close(TailPolicy::Cut);
}

} // namespace

BackgroundMusic::BackgroundMusic(AppState &state, const FileServices &files) : m_state(state), m_files(files) {}

void BackgroundMusic::setDevice(MMControl *device)
{
    m_device = device;
    if (device)
        device->setBackgroundSound(true);
}

MMControl *BackgroundMusic::device() const
{
    return m_device;
}

void BackgroundMusic::start()
{
    m_state.MusicOn = kTrue;
    if (!m_device)
        return;
    m_device->playFile(MediaType::WaveAudio, DiscPath(m_state, kMusicTail), nullptr, MMControl::Loop::Repeat);
    m_device->setVisible(false);
    m_device->setNotify(true);
}

namespace {

// The music button's state, for screen readers: checked while the music is on.
void showMusicState(PictureButton &button, bool on)
{
    button.setCheckable(true);
    button.setChecked(on);
    button.setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
}

} // namespace

void BackgroundMusic::toggle(PictureButton &button)
{
    if (m_state.MusicOn == kTrue) {
        if (m_device)
            m_device->close(TailPolicy::Cut);
        button.loadPicture(m_files, DiscPath(m_state, kMusicOffTail));
        m_state.MusicOn = kFalse;
    } else {
        if (m_device)
            m_device->openAndPlay(MMControl::Loop::Repeat);
        button.loadPicture(m_files, DiscPath(m_state, kMusicOnTail));
        m_state.MusicOn = kTrue;
    }
    showMusicState(button, m_state.MusicOn == kTrue);
}

void BackgroundMusic::redrawButton(PictureButton &button) const
{
    button.loadPicture(m_files, DiscPath(m_state, buttonPictureTail(m_state.MusicOn)));
    showMusicState(button, m_state.MusicOn == kTrue);
}

QString BackgroundMusic::buttonPictureTail(qint16 musicOn)
{
    return musicOn == kTrue ? kMusicOnTail : kMusicOffTail;
}

void BackgroundMusic::silenceOnLoad(Silencer)
{
    send(m_device, Call::Stop);
    m_state.MusicOn = kFalse;
}

void BackgroundMusic::silenceOnActivate(Silencer screen)
{
    for (const SilencingRow &row : kSilencing)
        if (row.screen == screen)
            for (Call call : row.onActivate)
                send(m_device, call);
}

} // namespace tuxelan
