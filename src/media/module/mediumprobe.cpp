#include "media/module/mediumprobe.h"

#include "media/module/sandboxeddecoder.h"

namespace tuxelan {

namespace {
// A damaged medium is no endless loop: each step reads one packet, and these are plenty
// for the first pictures and the first second of sound of any clip of the course.
constexpr int kMaxSteps = 20000;
} // namespace

void probeMedium(QIODevice *device, MediaType type, int pictures, qint64 audioUs, MediaProbe *out)
{
    *out = MediaProbe();
    if (!device)
        return;
    const auto abort = std::make_shared<const std::atomic_bool>(false);
    SandboxedDecoder decoder(abort);
    if (!decoder.open(device, type))
        return;
    out->opened = true;
    out->declaresNothing = decoder.declaresNothing();
    out->hasAudio = decoder.hasAudio();
    out->hasVideo = decoder.hasVideo();
    out->sampleRate = decoder.sampleRate();
    out->channels = decoder.channelCount();
    for (int step = 0; step < kMaxSteps && !decoder.atEnd(); ++step) {
        const bool pictureWanted = decoder.hasVideo() && out->pictures < pictures;
        const bool soundWanted = decoder.hasAudio() && decoder.audioEndUs() < audioUs;
        if (!pictureWanted && !soundWanted)
            break;
        MediumDecoder::Output output;
        decoder.step(output);
        out->pictures += int(output.frames.size());
        out->audio.append(output.audio);
    }
    out->audioUs = decoder.audioEndUs();
}

} // namespace tuxelan
