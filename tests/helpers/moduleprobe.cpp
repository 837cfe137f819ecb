// Decodes the start of a medium with the media module the program loads, in a process
// linked as the program is, so that a test sees what the module, loaded as the program
// loads it, makes of a medium (decoded, as always, in the decoding process).
//
//   moduleprobe avi|wav FILE PICTURES AUDIO_US
//
// Prints one line, "opened pictures audioUs sampleRate channels", then the sound
// decoded (signed 16-bit, interleaved) as it is. Exits 2 when the module does not load.

#include "media/mediamodule.h"
#include "media/mediaprobe.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace tuxelan;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: moduleprobe avi|wav FILE PICTURES AUDIO_US\n");
        return 2;
    }
    const MediaModule::LoadedProbe module = MediaModule::loadProbe({QStringLiteral(TUXELAN_MEDIA_MODULE_PATH)});
    if (!module.probe) {
        std::fprintf(stderr, "moduleprobe: %s\n", qPrintable(module.error));
        return 2;
    }
    QFile file(arguments.at(2));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "moduleprobe: cannot read %s\n", qPrintable(file.fileName()));
        return 2;
    }
    const MediaType type = arguments.at(1) == QLatin1String("avi") ? MediaType::AviVideo : MediaType::WaveAudio;
    MediaProbe probe;
    module.probe(&file, type, arguments.at(3).toInt(), arguments.at(4).toLongLong(), &probe);
    std::printf("%d %d %lld %d %d\n", int(probe.opened), probe.pictures, static_cast<long long>(probe.audioUs),
                probe.sampleRate, probe.channels);
    std::fwrite(probe.audio.constData(), 1, size_t(probe.audio.size()), stdout);
    return 0;
}
