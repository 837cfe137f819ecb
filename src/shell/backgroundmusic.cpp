#include "shell/backgroundmusic.h"

#include "core/disclocator.h"
#include "platform/media/mmcontrol.h"
#include "platform/picturebutton.h"
#include "platform/screencontext.h"

#include <QStringList>

namespace tuxelan {

namespace {

const QString kMusicTail = QStringLiteral(":\\temp\\wave\\mm.wav");
const QString kMusicOnTail = QStringLiteral(":\\temp\\menu\\nyin.jpg");
const QString kMusicOffTail = QStringLiteral(":\\temp\\menu\\yin.jpg");

struct SilencingRow {
    BackgroundMusic::Silencer screen;
    QStringList onActivate;
};

// During their load all four send "stop" and set MusicOn to 0; on activation they differ.
const SilencingRow kSilencing[] = {
    {BackgroundMusic::Silencer::Summary, {QStringLiteral("close")}},
    {BackgroundMusic::Silencer::Lesson, {QStringLiteral("stop"), QStringLiteral("close")}},
    {BackgroundMusic::Silencer::Clip, {QStringLiteral("stop"), QStringLiteral("close")}},
    {BackgroundMusic::Silencer::Slides, {QStringLiteral("stop")}},
};

void sendToMusic(ScreenContext &context, const QString &command)
{
    if (context.music)
        context.music->command(command);
}

} // namespace

BackgroundMusic::BackgroundMusic(ScreenContext &context, MMControl &device) : m_context(context), m_device(device)
{
    m_context.music = this;
}

BackgroundMusic::~BackgroundMusic()
{
    if (m_context.music == this)
        m_context.music = nullptr;
}

void BackgroundMusic::start()
{
    m_context.state.MusicOn = kTrue;
    m_device.setDeviceType(QStringLiteral("WaveAudio"));
    m_device.setFileName(DiscPath(m_context.state, kMusicTail));
    m_device.command(QStringLiteral("Open"));
    m_device.command(QStringLiteral("Prev"));
    m_device.command(QStringLiteral("Play"));
    m_device.setVisible(false);
    m_device.setNotify(true);
}

void BackgroundMusic::onDone(qint16 notifyCode)
{
    if (notifyCode != MMControl::Successful)
        return;
    m_device.command(QStringLiteral("Prev"));
    m_device.command(QStringLiteral("Play"));
}

void BackgroundMusic::toggle(PictureButton &button)
{
    if (m_context.state.MusicOn == kTrue) {
        m_device.command(QStringLiteral("close"));
        button.loadPicture(m_context.files, DiscPath(m_context.state, kMusicOffTail));
        m_context.state.MusicOn = kFalse;
    } else {
        m_device.command(QStringLiteral("Open"));
        m_device.command(QStringLiteral("Prev"));
        m_device.command(QStringLiteral("Play"));
        button.loadPicture(m_context.files, DiscPath(m_context.state, kMusicOnTail));
        m_context.state.MusicOn = kTrue;
    }
}

void BackgroundMusic::command(const QString &command)
{
    m_device.command(command);
}

QString BackgroundMusic::buttonPictureTail(qint16 musicOn)
{
    return musicOn == kTrue ? kMusicOnTail : kMusicOffTail;
}

void BackgroundMusic::silenceOnLoad(ScreenContext &context, Silencer)
{
    sendToMusic(context, QStringLiteral("stop"));
    context.state.MusicOn = kFalse;
}

void BackgroundMusic::silenceOnActivate(ScreenContext &context, Silencer screen)
{
    for (const SilencingRow &row : kSilencing)
        if (row.screen == screen)
            for (const QString &command : row.onActivate)
                sendToMusic(context, command);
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
    context.state.MusicOn = context.state.MusicOn == kTrue ? kFalse : kTrue;
    redrawMusicButton(context, button);
}

} // namespace tuxelan
