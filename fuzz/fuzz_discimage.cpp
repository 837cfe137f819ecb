// Disc images: any bytes as an image file. Opening fails cleanly or gives a tree
// whose files read without crashing.

#include "disc/imageroot.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Tries three fixed names below path, reads those that open at the start and from the middle, and
// descends into each one present. Descent stops at four components, so even directories that loop
// cost at most 3 + 9 + 27 + 81 = 120 probes.
void walk(tuxelan::ImageRoot &root, const QStringList &path)
{
    for (const QStringList &candidate :
         {path + QStringList{QStringLiteral("temp")}, path + QStringList{QStringLiteral("map")},
          path + QStringList{QStringLiteral("song.jpg")}}) {
        if (root.probe(candidate) != tuxelan::Presence::Present)
            continue;
        if (auto device = root.openRead(candidate)) {
            device->read(5000);
            device->seek(device->size() / 2);
            device->read(3000);
        }
        if (candidate.size() < 4)
            walk(root, candidate);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/fuzz.iso");
    {
        // The inner scope closes the file, so its buffered bytes are written out before the image
        // is opened by path.
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QString error;
    if (auto root = tuxelan::ImageRoot::open(path, &error))
        walk(*root, {});
    return 0;
}
