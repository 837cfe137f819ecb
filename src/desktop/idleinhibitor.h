#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

namespace tuxelan {

class MMControl;

// Holds the desktop's idle inhibition (no screen saver, no blanking) for as long
// as one of the devices it watches plays, and releases it when none does.
class IdleInhibition {
public:
    virtual ~IdleInhibition() = default;
    // Asks for the inhibition (true) or gives it back (false); called only on changes.
    virtual void setInhibited(bool inhibited) = 0;
};

// Watches the program's multimedia devices and keeps the screen awake while a
// clip or a narration plays for the user. Background sound (the music, the exit
// screen's looping sound: MMControl::isBackgroundSound()) does not count: it plays
// on while nobody watches. A pause, a stop, the end of a play or a close counts as
// not playing; the inhibition is given back once nothing has played for
// kReleaseDelayMs, so that a loop that rewinds and plays again holds it throughout.
class IdleInhibitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kReleaseDelayMs = 1000;

    explicit IdleInhibitor(std::unique_ptr<IdleInhibition> inhibition, QObject *parent = nullptr);
    ~IdleInhibitor() override;

    // Follows `device` from now until it is destroyed.
    void watch(MMControl *device);

    bool isInhibiting() const { return m_inhibiting; }

private:
    void onPlayingChanged(const QObject *device, bool playing);
    void update();
    void setInhibiting(bool inhibiting);

    std::unique_ptr<IdleInhibition> m_inhibition;
    QSet<const QObject *> m_playing;
    QTimer m_release;
    bool m_inhibiting = false;
};

} // namespace tuxelan
