#include "platform/media/ffmpegplayer.h"

#include "platform/media/ffmpegsession.h"
#include "platform/media/ffmpegthreadreaper.h"
#include "platform/picturebox.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

namespace tuxelan {

namespace {
constexpr int kJoinMs = 1000;
// How long a closed player whose sound plays out waits for its worker to let the
// output go before stopping it anyway.
constexpr int kPlayOutJoinMs = 200;
} // namespace

FfmpegPlayer::FfmpegPlayer(const QString &deviceName, QObject *parent)
    : MediaPlayer(parent),
      m_deviceName(deviceName),
      // Asked here, on the user-interface thread, where Qt's media devices live.
      m_output(QMediaDevices::defaultAudioOutput())
{
}

FfmpegPlayer::~FfmpegPlayer()
{
    stopWorker();
    if (!m_thread)
        return;
    // A sound closed to play out is let go by its worker, the end of it then plays out
    // in the output by itself. Otherwise, and when that takes too long, stop reading and
    // decoding, and join. A worker held up in a read is left to end in the background
    // rather than freezing the user interface.
    if (m_tail == TailPolicy::PlayOut && m_thread->wait(QDeadlineTimer(kPlayOutJoinMs))) {
        delete m_thread;
        return;
    }
    m_flags->abort = true;
    if (m_thread->wait(QDeadlineTimer(kJoinMs))) {
        delete m_thread;
        return;
    }
    FfmpegThreadReaper::adopt(m_thread, m_flags);
}

void FfmpegPlayer::open(MediaType type, std::unique_ptr<QIODevice> source, QPointer<PictureBox> display)
{
    if (m_state != State::Idle)
        return;
    m_display = display;
    if (!source) {
        m_state = State::Failed;
        QMetaObject::invokeMethod(this, [this] { emit failed(); }, Qt::QueuedConnection);
        return;
    }
    m_state = State::Open;
    m_flags = std::make_shared<FfmpegWorkerFlags>();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("media:") + m_deviceName);
    m_session = new FfmpegSession(m_output, m_flags);
    // The worker reads the medium: it must own it, events and all.
    if (!source->parent())
        source->moveToThread(m_thread);
    m_session->setSource(std::move(source));
    m_session->moveToThread(m_thread);
    connect(m_session, &FfmpegSession::frameReady, this, &FfmpegPlayer::showFrame);
    connect(m_session, &FfmpegSession::finished, this, &FfmpegPlayer::onFinished);
    connect(m_session, &FfmpegSession::failed, this, &FfmpegPlayer::onFailed);
    m_thread->start();
    QMetaObject::invokeMethod(m_session, [session = m_session, type] { session->open(type); },
                              Qt::QueuedConnection);
}

void FfmpegPlayer::rewind()
{
    if (m_state != State::Open)
        return;
    ++m_serial;
    QMetaObject::invokeMethod(m_session, &FfmpegSession::rewind, Qt::QueuedConnection);
}

void FfmpegPlayer::play()
{
    if (m_state != State::Open)
        return;
    const quint64 serial = ++m_serial;
    QMetaObject::invokeMethod(m_session, [session = m_session, serial] { session->play(serial); },
                              Qt::QueuedConnection);
}

void FfmpegPlayer::pause()
{
    if (m_state != State::Open)
        return;
    ++m_serial;
    QMetaObject::invokeMethod(m_session, &FfmpegSession::pause, Qt::QueuedConnection);
}

void FfmpegPlayer::close(TailPolicy tail)
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_tail = tail;
    if (tail == TailPolicy::Cut && m_flags)
        m_flags->abort = true;
    if (m_display)
        m_display->clearVideoFrame();
    stopWorker();
}

void FfmpegPlayer::showFrame(const QImage &frame)
{
    if (m_state == State::Open && m_display)
        m_display->setVideoFrame(frame);
}

void FfmpegPlayer::onFinished(quint64 serial)
{
    if (m_state == State::Open && serial == m_serial)
        emit finished();
}

void FfmpegPlayer::onFailed()
{
    if (m_state != State::Open)
        return;
    m_state = State::Failed;
    stopWorker();
    emit failed();
}

void FfmpegPlayer::stopWorker()
{
    if (!m_session)
        return;
    disconnect(m_session, nullptr, this, nullptr);
    QMetaObject::invokeMethod(m_session, &FfmpegSession::shutdown, Qt::QueuedConnection);
    m_session = nullptr;
}

} // namespace tuxelan
