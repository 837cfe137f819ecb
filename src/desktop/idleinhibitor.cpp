/*
 * Merges the playing state of many devices into one inhibition. Play changes and destroyed devices
 * go through onPlayingChanged() into a set, and update() inhibits as soon as the set has a member
 * but lets go only when the timer runs out. setInhibiting() drops repeated values, so the
 * inhibition hears of changes alone.
 */
#include "desktop/idleinhibitor.h"

#include "media/mmcontrol.h"

namespace tuxelan {

IdleInhibitor::IdleInhibitor(std::unique_ptr<IdleInhibition> inhibition, QObject *parent)
    : QObject(parent), m_inhibition(std::move(inhibition))
{
    m_release.setSingleShot(true);
    m_release.setInterval(kReleaseDelayMs);
    connect(&m_release, &QTimer::timeout, this, [this] { setInhibiting(false); });
}

IdleInhibitor::~IdleInhibitor()
{
    setInhibiting(false);
}

void IdleInhibitor::watch(MMControl *device)
{
    if (!device)
        return;
    // Whether a device plays background sound is known by the time it plays: its
    // screen says so right after making it.
    connect(device, &MMControl::playingChanged, this,
            [this, device](bool playing) { onPlayingChanged(device, playing && !device->isBackgroundSound()); });
    // By now the device's own destructor has run, so the pointer serves only as a key to take out
    // of the set.
    connect(device, &QObject::destroyed, this, [this](QObject *gone) { onPlayingChanged(gone, false); });
    if (device->mode() == MMControl::Mode::Playing && !device->isBackgroundSound())
        onPlayingChanged(device, true);
}

void IdleInhibitor::onPlayingChanged(const QObject *device, bool playing)
{
    if (playing)
        m_playing.insert(device);
    else
        m_playing.remove(device);
    update();
}

void IdleInhibitor::update()
{
    if (!m_playing.isEmpty()) {
        m_release.stop();
        setInhibiting(true);
    } else if (m_inhibiting && !m_release.isActive()) {
        // A timer already running is left alone, so further stop signals do not put off the
        // release.
        m_release.start();
    }
}

void IdleInhibitor::setInhibiting(bool inhibiting)
{
    if (m_inhibiting == inhibiting)
        return;
    m_inhibiting = inhibiting;
    if (m_inhibition)
        m_inhibition->setInhibited(inhibiting);
}

} // namespace tuxelan
