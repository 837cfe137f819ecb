#include "platform/media/deferredmediabackend.h"

#include "platform/picturebox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIODevice>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

Q_LOGGING_CATEGORY(lcMediaModule, "tuxelan.media.module", QtWarningMsg)

namespace tuxelan {

// The stand-in player of a device while the real back end is being loaded.
class DeferredPlayer : public MediaPlayer {
    Q_OBJECT
public:
    enum class Mode {
        Waiting,    // keeping the calls for the real player
        Forwarding, // the real player is there
        Unplayable, // there will be no real player
        Closed,     // closed while waiting
    };

    DeferredPlayer(DeferredMediaBackend *backend, QString deviceName, Mode mode);
    ~DeferredPlayer() override;

    void open(MediaType type, std::unique_ptr<QIODevice> source, QPointer<PictureBox> display) override;
    void rewind() override;
    void play() override;
    void pause() override;
    void close(TailPolicy tail) override;

    // Gets the real player from `backend` and makes the calls kept so far on it.
    void attach(MediaBackend &backend);
    // There is no real back end: fails if opened, and will fail when opened.
    void becomeUnplayable();

private:
    struct Call {
        enum class Kind { Open, Rewind, Play, Pause } kind;
        MediaType type = MediaType::WaveAudio;
        std::unique_ptr<QIODevice> source;
        QPointer<PictureBox> display;
    };

    void fail(QPointer<PictureBox> display);

    DeferredMediaBackend *m_backend; // while waiting
    QString m_deviceName;
    Mode m_mode;
    std::vector<Call> m_calls;
    bool m_opened = false;
    QPointer<PictureBox> m_display;
    std::unique_ptr<MediaPlayer> m_player;
};

DeferredPlayer::DeferredPlayer(DeferredMediaBackend *backend, QString deviceName, Mode mode)
    : m_backend(backend), m_deviceName(std::move(deviceName)), m_mode(mode)
{
}

DeferredPlayer::~DeferredPlayer()
{
    if (m_backend)
        m_backend->forget(this);
    if (m_player) {
        m_player->disconnect(this);
        m_player.reset();
    }
    // A source still kept for the real player is freed with m_calls.
}

void DeferredPlayer::open(MediaType type, std::unique_ptr<QIODevice> source, QPointer<PictureBox> display)
{
    switch (m_mode) {
    case Mode::Waiting:
        if (!m_opened)
            m_display = display;
        m_opened = true;
        m_calls.push_back({Call::Kind::Open, type, std::move(source), display});
        break;
    case Mode::Forwarding:
        m_player->open(type, std::move(source), display);
        break;
    case Mode::Unplayable:
        if (!m_opened)
            fail(display);
        break;
    case Mode::Closed:
        break;
    }
}

void DeferredPlayer::rewind()
{
    if (m_mode == Mode::Waiting)
        m_calls.push_back({Call::Kind::Rewind, {}, {}, {}});
    else if (m_mode == Mode::Forwarding)
        m_player->rewind();
}

void DeferredPlayer::play()
{
    if (m_mode == Mode::Waiting)
        m_calls.push_back({Call::Kind::Play, {}, {}, {}});
    else if (m_mode == Mode::Forwarding)
        m_player->play();
}

void DeferredPlayer::pause()
{
    if (m_mode == Mode::Waiting)
        m_calls.push_back({Call::Kind::Pause, {}, {}, {}});
    else if (m_mode == Mode::Forwarding)
        m_player->pause();
}

void DeferredPlayer::close(TailPolicy tail)
{
    switch (m_mode) {
    case Mode::Forwarding:
        m_player->close(tail);
        return;
    case Mode::Waiting:
        // Nothing was decoded yet: the real player is not made at all.
        if (m_backend) {
            m_backend->forget(this);
            m_backend = nullptr;
        }
        m_calls.clear();
        break;
    case Mode::Unplayable:
    case Mode::Closed:
        break;
    }
    m_mode = Mode::Closed;
    // As a real player's close does.
    if (m_display)
        m_display->clearVideoFrame();
}

void DeferredPlayer::attach(MediaBackend &backend)
{
    m_backend = nullptr;
    m_player = backend.createPlayer(m_deviceName);
    if (!m_player) {
        becomeUnplayable();
        return;
    }
    connect(m_player.get(), &MediaPlayer::failed, this, &MediaPlayer::failed);
    connect(m_player.get(), &MediaPlayer::finished, this, &MediaPlayer::finished);
    m_mode = Mode::Forwarding;
    // A handler of the real player's signals may destroy this stand-in (and the real
    // player with it) between two calls.
    const QPointer<DeferredPlayer> alive(this);
    std::vector<Call> calls = std::exchange(m_calls, {});
    for (Call &call : calls) {
        if (!alive || m_mode != Mode::Forwarding)
            return;
        switch (call.kind) {
        case Call::Kind::Open:
            m_player->open(call.type, std::move(call.source), call.display);
            break;
        case Call::Kind::Rewind:
            m_player->rewind();
            break;
        case Call::Kind::Play:
            m_player->play();
            break;
        case Call::Kind::Pause:
            m_player->pause();
            break;
        }
    }
}

void DeferredPlayer::becomeUnplayable()
{
    m_backend = nullptr;
    m_mode = Mode::Unplayable;
    m_calls.clear();
    if (m_opened)
        fail(m_display);
}

void DeferredPlayer::fail(QPointer<PictureBox> display)
{
    m_opened = true;
    m_display = display;
    // Posted, as a player posts the failure of a medium it cannot read.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_mode == Mode::Unplayable)
                emit failed();
        },
        Qt::QueuedConnection);
}

namespace {

// Calls `then` on the next turn of the event loop after the first paint event of any
// widget, that is once the window's first frame has been painted and flushed.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QObject *parent, std::function<void()> then) : QObject(parent), m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, m_then);
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

DeferredMediaBackend::DeferredMediaBackend(Loader load)
    : m_load(std::move(load)), m_receiver(std::make_unique<QObject>())
{
}

void DeferredMediaBackend::start()
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, receiver = m_receiver.get(), load = std::move(m_load)] {
        Loaded loaded = load();
        QMetaObject::invokeMethod(
            receiver, [this, loaded = std::move(loaded)]() mutable { settle(std::move(loaded)); },
            Qt::QueuedConnection);
    });
}

void DeferredMediaBackend::startAfterFirstPaint(int latestMs)
{
    if (m_thread.joinable())
        return;
    new FirstPaintWatch(m_receiver.get(), [this] { start(); });
    QTimer::singleShot(latestMs, m_receiver.get(), [this] { start(); });
}

DeferredMediaBackend::~DeferredMediaBackend()
{
    if (m_thread.joinable())
        m_thread.join();
    m_receiver.reset();
    // Stand-ins that outlive the back end will never get a real player.
    for (DeferredPlayer *player : std::exchange(m_waiting, {}))
        player->becomeUnplayable();
}

std::unique_ptr<MediaPlayer> DeferredMediaBackend::createPlayer(const QString &deviceName)
{
    switch (m_state) {
    case State::Ready:
        return m_backend->createPlayer(deviceName);
    case State::Loading: {
        auto player = std::make_unique<DeferredPlayer>(this, deviceName, DeferredPlayer::Mode::Waiting);
        m_waiting.push_back(player.get());
        return player;
    }
    case State::Unavailable:
        break;
    }
    return std::make_unique<DeferredPlayer>(nullptr, deviceName, DeferredPlayer::Mode::Unplayable);
}

void DeferredMediaBackend::whenSettled(std::function<void()> then)
{
    if (m_state == State::Loading)
        m_whenSettled.push_back(std::move(then));
    else
        QTimer::singleShot(0, m_receiver.get(), std::move(then));
}

void DeferredMediaBackend::settle(Loaded loaded)
{
    if (loaded.create)
        m_backend = loaded.create();
    // After the players waiting for the back end have theirs.
    for (auto &then : std::exchange(m_whenSettled, {}))
        QTimer::singleShot(0, m_receiver.get(), std::move(then));
    if (!m_backend) {
        m_state = State::Unavailable;
        std::fprintf(stderr, "tuxelan: sounds and videos are off: %s\n",
                     qPrintable(loaded.error.isEmpty() ? QStringLiteral("the media module made no back end")
                                                       : loaded.error));
        for (DeferredPlayer *player : std::exchange(m_waiting, {}))
            player->becomeUnplayable();
        return;
    }
    m_state = State::Ready;
    qCDebug(lcMediaModule, "the media back end is ready (%s); players waiting for it: %d", qPrintable(loaded.origin),
            int(m_waiting.size()));
    // Attaching one may end in the destruction of another (from a handler of the
    // first one's signals), which then leaves the list by itself.
    std::vector<QPointer<DeferredPlayer>> waiting;
    for (DeferredPlayer *player : std::exchange(m_waiting, {}))
        waiting.emplace_back(player);
    for (const QPointer<DeferredPlayer> &player : waiting)
        if (player)
            player->attach(*m_backend);
}

void DeferredMediaBackend::forget(DeferredPlayer *player)
{
    std::erase(m_waiting, player);
}

} // namespace tuxelan

#include "deferredmediabackend.moc"
