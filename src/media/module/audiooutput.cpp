/*
 * Passes the voice calls on to a SoundMixer held by shared pointer and keeps no voice state here,
 * so outputs given the same mixer work on the same voices. The id from open() is what the other
 * calls take.
 */
#include "media/module/audiooutput.h"

#include "media/module/soundmixer.h"

namespace tuxelan {

// The mixer must not be null: the calls below use it without a check.
AudioOutput::AudioOutput(std::shared_ptr<SoundMixer> mixer) : m_mixer(std::move(mixer)) {}

AudioOutput::~AudioOutput() = default;

AudioOutput::Format AudioOutput::format()
{
    return outputFormat();
}

AudioOutput::VoiceId AudioOutput::open(std::function<void()> notify)
{
    return m_mixer->open(std::move(notify));
}

void AudioOutput::feed(VoiceId voice, const QByteArray &samples)
{
    m_mixer->feed(voice, samples);
}

void AudioOutput::clear(VoiceId voice)
{
    m_mixer->clear(voice);
}

void AudioOutput::setRunning(VoiceId voice, bool running)
{
    m_mixer->setRunning(voice, running);
}

void AudioOutput::setMoreToCome(VoiceId voice, bool more)
{
    m_mixer->setMoreToCome(voice, more);
}

void AudioOutput::setLowWater(VoiceId voice, qint64 frames)
{
    m_mixer->setLowWater(voice, frames);
}

void AudioOutput::rearm(VoiceId voice)
{
    m_mixer->rearm(voice);
}

void AudioOutput::close(VoiceId voice, bool playOut)
{
    m_mixer->close(voice, playOut);
}

VoicePosition AudioOutput::position(VoiceId voice) const
{
    return m_mixer->position(voice);
}

} // namespace tuxelan
