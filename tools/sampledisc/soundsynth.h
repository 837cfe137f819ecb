#pragma once

#include <QtGlobal>

#include <vector>

namespace sampledisc {

// Makes the sample disc's sounds: a melody that loops without a seam (the music),
// a voice-like murmur of syllables (the narrations), a bell (the exit sound) and a
// beeping track for clips with sound. Everything is mono, deterministic for a seed.
class SoundSynth {
public:
    static std::vector<qint16> melody(int sampleRate, double seconds);
    static std::vector<qint16> speech(int sampleRate, double seconds, quint32 seed);
    static std::vector<qint16> chime(int sampleRate, double seconds);
    static std::vector<qint16> beeps(int sampleRate, double seconds, quint32 seed);

private:
    // Scales to a peak of `peak` (0..1 of full scale) and converts to 16 bits.
    static std::vector<qint16> finish(const std::vector<float> &signal, double peak);
};

} // namespace sampledisc
