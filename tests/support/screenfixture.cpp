/*
 * Sets up a whole course on in-memory drives, with a recording backend in place of sound and
 * video, for tests that drive screens. The constructor maps the drives, fills the disc with the
 * shell's files and only then shows the window. addDiscFile() makes up each file's content from
 * its name, and tests can call it for further files.
 */
#include "support/screenfixture.h"

#include "core/disclocator.h"
#include "support/pictures.h"

#include <QCryptographicHash>

namespace tuxelan::testing {

namespace {

const char *const kShellFiles[] = {
    ":\\temp\\pen_l.cur",          ":\\temp\\star.jpg",           ":\\temp\\star.avi",
    ":\\temp\\map\\song.jpg",      ":\\temp\\map\\jj.jpg",        ":\\temp\\map\\exita.jpg",
    ":\\temp\\map\\exitb.jpg",     ":\\temp\\map\\end.song",      ":\\temp\\menu\\yin.jpg",
    ":\\temp\\menu\\nyin.jpg",     ":\\temp\\wave\\mm.wav",       ":\\temp\\wave\\NRTY.wav",
    ":\\temp\\wave\\Exit.wav",     ":\\temp\\menu\\main\\1up.jpg", ":\\temp\\menu\\main\\2up.jpg",
    ":\\temp\\menu\\main\\3up.jpg", ":\\temp\\menu\\main\\4up.jpg", ":\\temp\\menu\\main\\5up.jpg",
    ":\\temp\\menu\\main\\6up.jpg", ":\\temp\\menu\\main\\7up.jpg", ":\\temp\\menu\\main\\8up.jpg",
    ":\\temp\\menu\\main\\9up.jpg", ":\\temp\\disk1\\map\\dx5\\01-1.bmw", ":\\temp\\Disk6\\map\\1-01.song",
};

QString relative(const QString &tail) { return tail.mid(2); } // drop ":\"

// A distinct colour per file, so a test can tell which picture a box shows.
QColor colourOf(const QString &tail)
{
    // The hash only spreads the colours; its first three bytes become red, green and blue. Lower
    // case first, so that a path gives the same colour however it is spelled.
    const QByteArray hash = QCryptographicHash::hash(tail.toLower().toUtf8(), QCryptographicHash::Md5);
    return QColor(quint8(hash[0]), quint8(hash[1]), quint8(hash[2]));
}

DriveMap drivesOf(std::shared_ptr<FakeRoot> c, std::shared_ptr<FakeRoot> d)
{
    DriveMap drives;
    drives.map(QLatin1Char('c'), std::move(c));
    drives.map(QLatin1Char('d'), std::move(d));
    return drives;
}

} // namespace

// The course gets its drives before the files are added; addDiscFile() reaches the same disc
// through the shared pointer. The cast holds because the backend passed in is a RecordingBackend.
// The other members refer to parts of the course.
ScreenFixture::ScreenFixture(QSize screen)
    : course(drivesOf(driveC, disc), std::make_unique<RecordingBackend>(), kKey),
      media(static_cast<RecordingBackend &>(course.media())),
      state(course.state()),
      request(course.request()),
      files(course.files()),
      context(course.context()),
      window(course.window())
{
    // Must be the letter under which drivesOf() maps the disc.
    state.DiscDrive = QStringLiteral("d");
    for (const char *tail : kShellFiles)
        addDiscFile(QString::fromLatin1(tail));
    window.resize(screen);
    window.show();
    QObject::connect(&window, &AppWindow::emptied, [this] { ++emptied; });
    // Swallows messages, so that no box waits for a click during a test. A test that wants the
    // text can set its own function.
    context.informationBox = [](const QString &) {};
}

QByteArray ScreenFixture::plainPicture(const QString &tail) const
{
    // The name decides size and format: "song.jpg" is an 800 by 600 JPEG, "01-1.bmw" a 64 by 48
    // BMP, and "1up.jpg" or "1-01.song" a 32 by 24 JPEG. The result is not scrambled, so it can be
    // compared with what a screen shows.
    const QString lower = tail.toLower();
    if (lower.endsWith(QLatin1String("star.jpg")) || lower.endsWith(QLatin1String("song.jpg"))
        || lower.endsWith(QLatin1String("jj.jpg")) || lower.contains(QLatin1String("exit")))
        return jpegBytes(QSize(800, 600), colourOf(tail));
    if (lower.endsWith(QLatin1String(".bmw")) || lower.endsWith(QLatin1String("end.song")))
        return bmpBytes(QSize(64, 48), colourOf(tail));
    return jpegBytes(QSize(32, 24), colourOf(tail));
}

void ScreenFixture::addDiscFile(const QString &tail)
{
    const QString lower = tail.toLower();
    QByteArray bytes;
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".bmp"))) {
        bytes = plainPicture(tail);
    } else if (lower.endsWith(QLatin1String(".song")) || lower.endsWith(QLatin1String(".bmw"))) {
        bytes = plainPicture(tail);
        // Masked in place with the same key the course was given.
        applyScrambleMasks(bytes, kKey);
    } else {
        // Sounds, videos and cursors hold just a line of text with their path. That is enough for
        // a backend that plays nothing, but no decoder could read it.
        bytes = QByteArray("media ") + tail.toUtf8();
    }
    disc->add(relative(tail), bytes);
}

} // namespace tuxelan::testing
