#include "sampledisc/soundsynth.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace sampledisc {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double midiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Adds one note to `out`, wrapping round its end: a track rendered this way loops
// without a click, because the tails of the last notes sound under the first ones.
void addNote(std::vector<float> &out, int sampleRate, double start, double length, double hz,
             double gain, const std::array<double, 4> &harmonics, double decay)
{
    const qint64 n = qint64(out.size());
    const qint64 first = qint64(start * sampleRate);
    const qint64 count = qint64(length * sampleRate);
    const double attack = 0.008 * sampleRate;
    const double release = 0.05 * sampleRate;
    for (qint64 i = 0; i < count; ++i) {
        const double t = double(i) / sampleRate;
        double envelope = std::exp(-t / decay);
        envelope *= std::min(1.0, i / attack);
        envelope *= std::min(1.0, double(count - i) / release);
        double value = 0;
        for (size_t k = 0; k < harmonics.size(); ++k)
            value += harmonics[k] * std::sin(kTwoPi * hz * double(k + 1) * t);
        out[size_t((first + i) % n)] += float(gain * envelope * value);
    }
}

} // namespace

std::vector<qint16> SoundSynth::finish(const std::vector<float> &signal, double peak)
{
    float largest = 1e-6f;
    for (float v : signal)
        largest = std::max(largest, std::fabs(v));
    std::vector<qint16> samples(signal.size());
    const double scale = peak * 32767.0 / largest;
    for (size_t i = 0; i < signal.size(); ++i)
        samples[i] = qint16(std::lround(std::clamp(signal[i] * scale, -32767.0, 32767.0)));
    return samples;
}

std::vector<qint16> SoundSynth::melody(int sampleRate, double seconds)
{
    // Four bars of C, A minor, F and G, eight eighth notes each; the last bar ends on
    // the dominant so that the loop falls back onto the first bar's C.
    static const int tune[4][8] = {{76, 79, 84, 79, 76, -1, 74, 72},
                                   {72, 76, 81, 76, 72, -1, 71, 69},
                                   {69, 72, 77, 72, 81, 79, 77, 76},
                                   {74, -1, 79, -1, 71, 74, 79, -1}};
    static const int roots[4] = {48, 45, 41, 43};
    static const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};

    std::vector<float> out(size_t(seconds * sampleRate), 0.0f);
    const double eighth = seconds / 32.0;
    for (int bar = 0; bar < 4; ++bar) {
        const double barStart = bar * 8 * eighth;
        for (int step = 0; step < 8; ++step)
            if (tune[bar][step] >= 0)
                addNote(out, sampleRate, barStart + step * eighth, 2.2 * eighth,
                        midiToHz(tune[bar][step]), 0.50, {1.0, 0.45, 0.22, 0.08}, 0.30);
        for (int half = 0; half < 2; ++half)
            addNote(out, sampleRate, barStart + half * 4 * eighth, 3.8 * eighth,
                    midiToHz(roots[bar]), 0.55, {1.0, 0.35, 0.10, 0.0}, 0.60);
        for (int note : chords[bar])
            addNote(out, sampleRate, barStart, 7.9 * eighth, midiToHz(note), 0.12,
                    {1.0, 0.2, 0.0, 0.0}, 1.5);
    }
    return finish(out, 0.7);
}

std::vector<qint16> SoundSynth::speech(int sampleRate, double seconds, quint32 seed)
{
    // Vowel formants (F1, F2, F3) of a, e, i, o, u.
    static const double formants[5][3] = {{750, 1200, 2500},
                                          {480, 1850, 2600},
                                          {300, 2250, 3000},
                                          {500, 900, 2400},
                                          {340, 800, 2300}};
    QRandomGenerator random(seed);
    const size_t total = size_t(seconds * sampleRate);
    std::vector<float> out(total, 0.0f);

    double t = 0.15; // a breath before the first word
    const double phraseEnd = seconds - 0.2;
    int syllablesLeftInWord = 0;
    while (t < phraseEnd) {
        if (syllablesLeftInWord == 0) {
            syllablesLeftInWord = 1 + int(random.bounded(3));
            t += 0.08 + random.bounded(0.12);
            continue;
        }
        --syllablesLeftInWord;
        const double length = std::min(0.14 + random.bounded(0.14), phraseEnd - t);
        if (length < 0.05)
            break;
        const double *f = formants[random.bounded(5)];
        // Pitch falls over the phrase, as in a sentence read aloud, with a little
        // rise and fall inside each syllable.
        const double basePitch = 165.0 - 45.0 * (t / seconds) + random.bounded(15.0);
        const qint64 first = qint64(t * sampleRate);
        const qint64 count = qint64(length * sampleRate);
        double phase = 0;
        for (qint64 i = 0; i < count && size_t(first + i) < total; ++i) {
            const double u = double(i) / count; // 0..1 through the syllable
            const double pitch = basePitch * (1.0 + 0.06 * std::sin(3.14159 * u));
            phase += pitch / sampleRate;
            const double envelope = std::pow(std::sin(3.14159 * u), 0.6);
            double value = 0;
            for (int k = 1; k * pitch < 3800.0; ++k) {
                const double hz = k * pitch;
                double weight = 0;
                for (int j = 0; j < 3; ++j) {
                    const double d = (hz - f[j]) / (90.0 + 40.0 * j);
                    weight += (1.0 - 0.3 * j) / (1.0 + d * d);
                }
                value += weight / k * std::sin(kTwoPi * k * phase);
            }
            // A short hiss at the onset stands for the consonant.
            if (u < 0.12)
                value += 0.25 * (1.0 - u / 0.12) * (random.generateDouble() * 2.0 - 1.0);
            out[size_t(first + i)] += float(envelope * value);
        }
        t += length;
    }
    return finish(out, 0.6);
}

std::vector<qint16> SoundSynth::chime(int sampleRate, double seconds)
{
    std::vector<float> out(size_t(seconds * sampleRate), 0.0f);
    // Two strokes of a small bell, a major third apart; bell partials are not harmonic.
    const double strokes[2][2] = {{0.0, 1318.5}, {0.35, 1046.5}};
    for (const auto &stroke : strokes) {
        const qint64 first = qint64(stroke[0] * sampleRate);
        for (size_t i = size_t(first); i < out.size(); ++i) {
            const double t = double(qint64(i) - first) / sampleRate;
            const double hz = stroke[1];
            const double value = std::exp(-t / 0.45) * std::sin(kTwoPi * hz * t)
                                 + 0.5 * std::exp(-t / 0.25) * std::sin(kTwoPi * hz * 2.76 * t)
                                 + 0.25 * std::exp(-t / 0.12) * std::sin(kTwoPi * hz * 5.40 * t);
            out[i] += float(value * std::min(1.0, t / 0.002));
        }
    }
    // Fade the last 50 ms, so that the loop of the exit screen does not click.
    const size_t fade = std::min(out.size(), size_t(0.05 * sampleRate));
    for (size_t i = 0; i < fade; ++i)
        out[out.size() - 1 - i] *= float(double(i) / fade);
    return finish(out, 0.7);
}

std::vector<qint16> SoundSynth::beeps(int sampleRate, double seconds, quint32 seed)
{
    std::vector<float> out(size_t(seconds * sampleRate), 0.0f);
    const double base = 440.0 * std::pow(2.0, int(seed % 12) / 12.0);
    const int count = std::max(1, int(seconds * 4));
    for (int i = 0; i < count; ++i)
        addNote(out, sampleRate, i * 0.25, 0.15, i % 2 ? base * 1.5 : base, 0.6,
                {1.0, 0.3, 0.1, 0.0}, 0.2);
    return finish(out, 0.6);
}

} // namespace sampledisc
