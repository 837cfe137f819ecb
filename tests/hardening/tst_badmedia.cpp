// Damaged files in front of the sample disc, each shown by the real screen that loads
// it on the real media back end: every kind of file the program reads, emptied, cut,
// garbled, of another format, with absurd headers, a directory or unreadable in its
// place. The screen stays up and working, its box empty and its device silent. Also
// working files on a drive c: with a planted symbolic link, or that cannot be written.

#include "hardening/realcourse.h"
#include "pages/chaptermenu.h"
#include "pages/sectionpage.h"
#include "widgets/picturebox.h"
#include "pictures/picturefile.h"
#include "support/pictures.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <unistd.h>

using namespace tuxelan;
using namespace tuxelan::hardening;

namespace {

// How long a damaged medium may take to be refused or to show what it has; the
// design allows a few milliseconds.
constexpr int kSettleMs = 1000;
// Events that keep running after the outcome, to catch a late frame or a restart.
constexpr int kAfterMs = 100;

// ---------------------------------------------------------------------------
// The damaged files.

enum class Kind { Jpeg, Bmp, SongJpeg, BmwBmp, Cursor, Wav, Avi };
enum class Damage {
    Intact,      // the control: the same screen shows the undamaged file
    Empty,
    Cut10,
    Cut50,
    Cut90,
    Garbage,
    WrongFormat, // another kind of file under the right name
    HugeSize,    // absurd dimensions
    HugeLength,  // an absurd length or count
    NoChannels,  // a sound with zero channels
    Directory,
    Unreadable,  // present, but reading fails
    NoPermission,
};
enum class Outcome { Shown, Refused };

// Where a file is shown: by the main menu itself, on a section page (a thumbnail),
// or by the viewer of the item that names it.
enum class ShownBy { MainMenu, SectionPage, Viewer };

// A kind of file and a screen that reads it.
struct Reader {
    const char *name;
    Kind kind;
    const char *file; // on the sample disc
    ShownBy by;
    const char *box;    // the box that shows it ("Stage", or a box's name)
    const char *device; // the device that plays it
};

const Reader kReaders[] = {
    {"jpeg background", Kind::Jpeg, "temp\\map\\song.jpg", ShownBy::MainMenu, "Stage", nullptr},
    {"jpeg thumbnail", Kind::Jpeg, "temp\\disk1\\menu\\dx5\\01_up.jpg", ShownBy::SectionPage, nullptr, nullptr},
    {"bmp inset", Kind::Bmp, "temp\\disk2\\avi\\01.bmp", ShownBy::Viewer, "Picture3", nullptr},     // FrmBfAV
    {"song", Kind::SongJpeg, "temp\\disk3\\map\\2b\\01.song", ShownBy::Viewer, "Picture3", nullptr}, // FrmBfz
    {"bmw", Kind::BmwBmp, "temp\\disk2\\map\\01.bmw", ShownBy::Viewer, "Picture2", nullptr},        // FrmBfAV
    {"cur", Kind::Cursor, "temp\\pen_l.cur", ShownBy::MainMenu, nullptr, nullptr},
    {"wav music", Kind::Wav, "temp\\wave\\mm.wav", ShownBy::MainMenu, nullptr, "MMControl1"},
    {"wav narration", Kind::Wav, "temp\\disk2\\wav\\nrty.wav", ShownBy::Viewer, nullptr, "MMControl1"}, // Frmnrty
    {"avi", Kind::Avi, "temp\\disk3\\avi\\2b\\01.avi", ShownBy::Viewer, "Picture4", "MMControl1"},   // FrmBfz
};

bool isMedium(Kind kind) { return kind == Kind::Wav || kind == Kind::Avi; }

void putLe32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// The offset of RIFF chunk `id` (its four-letter id), or -1.
qsizetype chunk(const QByteArray &bytes, const char *id) { return bytes.indexOf(QByteArray(id, 4)); }

// A cut after this offset leaves the medium something to play: a whole block of
// samples, or the start of the first frame (a decoder shows part of a cut frame).
qsizetype playableFrom(Kind kind, const QByteArray &bytes)
{
    if (kind == Kind::Wav) {
        const qsizetype data = chunk(bytes, "data");
        const quint16 blockAlign = qFromLittleEndian<quint16>(bytes.constData() + chunk(bytes, "fmt ") + 8 + 12);
        return data + 8 + blockAlign;
    }
    return chunk(bytes, "movi") + 4 + 8; // past the list's type and the first chunk's header
}

// How long the first `size` bytes of a medium play: the samples there, or the
// frames that begin there (a cut frame still shows).
double playSeconds(Kind kind, const QByteArray &bytes, qsizetype size)
{
    if (kind == Kind::Wav) {
        const quint32 byteRate = qFromLittleEndian<quint32>(bytes.constData() + chunk(bytes, "fmt ") + 8 + 8);
        return double(size - (chunk(bytes, "data") + 8)) / byteRate;
    }
    const quint32 usPerFrame = qFromLittleEndian<quint32>(bytes.constData() + chunk(bytes, "avih") + 8);
    int frames = 0;
    for (qsizetype at = chunk(bytes, "movi") + 4; at + 8 < size && bytes.mid(at, 4) != "idx1";
         at += 8 + ((qFromLittleEndian<quint32>(bytes.constData() + at + 4) + 1) & ~1u))
        ++frames;
    return frames * usPerFrame / 1e6;
}

qsizetype cutAt(Damage damage, qsizetype size)
{
    switch (damage) {
    case Damage::Cut10: return size / 10;
    case Damage::Cut50: return size / 2;
    case Damage::Cut90: return size * 9 / 10;
    default: return size;
    }
}

// Plain pictures: width and height of the frame header (SOF0..SOF2) set to 65535.
void hugeJpeg(QByteArray &bytes)
{
    for (qsizetype at = 2; at + 9 < bytes.size();) {
        const quint8 marker = quint8(bytes[at + 1]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            for (int i = 5; i < 9; ++i)
                bytes[at + i] = char(0xFF);
            return;
        }
        at += 2 + qFromBigEndian<quint16>(bytes.constData() + at + 2);
    }
}

// The damaged file of `kind`, as it goes on the disc (scrambled kinds scrambled).
QByteArray damaged(const Reader &reader, Damage damage, const QByteArray &intact, quint32 seed)
{
    const Kind kind = reader.kind;
    const QString file = QString::fromLatin1(reader.file);
    QByteArray bytes = plain(intact, file);
    switch (damage) {
    case Damage::Empty:
        return {};
    case Damage::Cut10:
    case Damage::Cut50:
    case Damage::Cut90:
        return intact.left(cutAt(damage, intact.size()));
    case Damage::Garbage: {
        QByteArray noise(intact.size(), Qt::Uninitialized);
        QRandomGenerator random(seed);
        for (char &byte : noise)
            byte = char(random.bounded(256));
        return noise;
    }
    case Damage::WrongFormat:
        // The nearest impostors: a RIFF file of the other kind for media; a sound for
        // pictures and the cursor.
        bytes = kind == Kind::Wav   ? sampleFile(QStringLiteral("temp\\disk1\\avi\\3.avi"))
                : kind == Kind::Avi ? sampleFile(QStringLiteral("temp\\map\\song.jpg"))
                                    : sampleFile(QStringLiteral("temp\\wave\\Exit.wav"));
        break;
    case Damage::HugeSize:
        switch (kind) {
        case Kind::Jpeg:
        case Kind::SongJpeg: hugeJpeg(bytes); break;
        case Kind::Bmp:
        case Kind::BmwBmp: putLe32(bytes, 18, 1000000); break;
        case Kind::Cursor: {
            const quint32 image = qFromLittleEndian<quint32>(bytes.constData() + 6 + 12);
            putLe32(bytes, image + 4, 1000000);
            putLe32(bytes, image + 8, 2000000);
            break;
        }
        case Kind::Avi: {
            const qsizetype avih = chunk(bytes, "avih") + 8;
            const qsizetype strf = chunk(bytes, "strf") + 8;
            for (qsizetype at : {avih + 32, avih + 36, strf + 4, strf + 8})
                putLe32(bytes, at, 65535);
            break;
        }
        case Kind::Wav: break;
        }
        break;
    case Damage::HugeLength:
        switch (kind) {
        case Kind::Jpeg:
        case Kind::SongJpeg: bytes[4] = bytes[5] = char(0xFF); break; // the first segment's length
        case Kind::Bmp:
        case Kind::BmwBmp: putLe32(bytes, 10, 0xFFFFFFF0); break;     // the offset of the pixels
        case Kind::Cursor: putLe32(bytes, 6 + 8, 0xFFFFFFF0); break;  // the image's size
        case Kind::Wav: putLe32(bytes, chunk(bytes, "data") + 4, 0xFFFFFFF0); break;
        case Kind::Avi: putLe32(bytes, chunk(bytes, "avih") + 8 + 24, 0xFFFFFFFF); break; // the stream count
        }
        break;
    case Damage::NoChannels:
        bytes[chunk(bytes, "fmt ") + 8 + 2] = 0;
        bytes[chunk(bytes, "fmt ") + 8 + 3] = 0;
        break;
    case Damage::Intact:
    case Damage::NoPermission:
        return intact;
    case Damage::Directory:
    case Damage::Unreadable:
        return {};
    }
    if (isScrambled(file))
        applyScrambleMasks(bytes, sampledisc::kSampleScrambleKey);
    return bytes;
}

Outcome expectedOutcome(Kind kind, Damage damage, const QByteArray &intact)
{
    switch (damage) {
    case Damage::Intact:
        return Outcome::Shown;
    case Damage::Cut10:
    case Damage::Cut50:
    case Damage::Cut90:
        // A cut sound or clip plays what is there, as any player does; a cut picture
        // is not shown half grey.
        return isMedium(kind) && cutAt(damage, intact.size()) > playableFrom(kind, intact) ? Outcome::Shown
                                                                                             : Outcome::Refused;
    case Damage::HugeLength:
        // A sound whose length was never filled in (as a recorder that streams
        // leaves it) plays to its real end; the demuxer counts a clip's stream lists,
        // not the header's count.
        return isMedium(kind) ? Outcome::Shown : Outcome::Refused;
    default:
        return Outcome::Refused;
    }
}

const char *damageName(Damage damage)
{
    switch (damage) {
    case Damage::Intact: return "intact";
    case Damage::Empty: return "zero-length";
    case Damage::Cut10: return "cut at 10%";
    case Damage::Cut50: return "cut at 50%";
    case Damage::Cut90: return "cut at 90%";
    case Damage::Garbage: return "garbage";
    case Damage::WrongFormat: return "wrong format";
    case Damage::HugeSize: return "huge dimensions";
    case Damage::HugeLength: return "huge length";
    case Damage::NoChannels: return "no channels";
    case Damage::Directory: return "a directory";
    case Damage::Unreadable: return "read fails";
    case Damage::NoPermission: return "no read permission";
    }
    return "";
}

} // namespace

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(DriveC)
Q_DECLARE_METATYPE(tuxelan::catalog::Target)

class TestBadMedia : public QObject {
    Q_OBJECT
private slots:
    void init();
    void damagedFileLeavesTheScreenWorking_data();
    void damagedFileLeavesTheScreenWorking();
    void readingAFileSetsAsideOnlyItsSize();
    void plantedLinkIsReplacedNotWrittenThrough_data();
    void plantedLinkIsReplacedNotWrittenThrough();
    void unwritableDriveLeavesBoxesEmpty_data();
    void unwritableDriveLeavesBoxesEmpty();
};

void TestBadMedia::init()
{
    if (!haveSampleDisc())
        QSKIP("the sample disc has not been built");
}

void TestBadMedia::damagedFileLeavesTheScreenWorking_data()
{
    QTest::addColumn<int>("reader"); // in kReaders
    QTest::addColumn<Damage>("damage");
    for (int r = 0; r < int(std::size(kReaders)); ++r) {
        const Reader &row = kReaders[r];
        for (int d = int(Damage::Intact); d <= int(Damage::NoPermission); ++d) {
            const auto damage = Damage(d);
            if (damage == Damage::NoChannels && row.kind != Kind::Wav)
                continue;
            if (damage == Damage::HugeSize && row.kind == Kind::Wav)
                continue;
            QTest::addRow("%s %s", row.name, damageName(damage)) << r << damage;
        }
    }
}

void TestBadMedia::damagedFileLeavesTheScreenWorking()
{
    QFETCH(int, reader);
    QFETCH(Damage, damage);
    if (damage == Damage::NoPermission && ::geteuid() == 0)
        QSKIP("permissions do not apply to root; the unreadable row stands for it");
    const Reader &row = kReaders[reader];
    const Kind kind = row.kind;
    const QString file = QString::fromLatin1(row.file);
    const QByteArray intact = sampleFile(file);
    QVERIFY(!intact.isEmpty());
    const Outcome expected = expectedOutcome(kind, damage, intact);

    Course course;
    switch (damage) {
    case Damage::Intact:
        break;
    case Damage::Directory:
        QVERIFY(QDir().mkpath(course.overlayPath(file)));
        break;
    case Damage::Unreadable:
        course.disc->denyReading(file);
        break;
    case Damage::NoPermission:
        course.plant(file, intact);
        QVERIFY(QFile::setPermissions(course.overlayPath(file), {}));
        break;
    default:
        course.plant(file, damaged(row, damage, intact, qHash(QByteArray(QTest::currentDataTag()))));
        break;
    }

    QElapsedTimer clock;
    clock.start();
    course.startMainMenu();
    if (row.by == ShownBy::Viewer)
        QVERIFY(course.openItemShowing(file));
    else if (row.by == ShownBy::SectionPage)
        QVERIFY(course.openPageShowing(file));
    Screen *screen = course.window.top();
    QVERIFY(screen);
    const QString screenName = screen->name();
    QCOMPARE(screenName == QLatin1String("FrmMain"), row.by == ShownBy::MainMenu);
    PictureBox *box = row.box ? (QLatin1String(row.box) == QLatin1String("Stage")
                                     ? screen->stage()
                                     : screen->findChild<PictureBox *>(QLatin1String(row.box)))
                              : nullptr;
    QVERIFY(!row.box || box);
    auto *page = qobject_cast<SectionPage *>(screen);
    PictureButton *thumbnail = page ? buttonShowing(page->buttons(), file) : nullptr;
    QVERIFY(row.by != ShownBy::SectionPage || thumbnail);
    QPointer<MMControl> device = row.device ? deviceOf(screen, QLatin1String(row.device)) : nullptr;
    QVERIFY(!row.device || device);

    // What the screen makes of the file, once events have run: a refused medium
    // closes its device; one that plays shows its first frame, and a sound shorter
    // than the wait plays to its end. Nothing changes after that.
    const bool ends = isMedium(kind) && playSeconds(kind, intact, cutAt(damage, intact.size())) < 0.5;
    const MMControl::Mode mode = expected == Outcome::Refused ? MMControl::Mode::Closed
                                 : ends                       ? MMControl::Mode::Stopped
                                                              : MMControl::Mode::Playing;
    if (kind == Kind::Avi && expected == Outcome::Shown)
        QTRY_VERIFY_WITH_TIMEOUT(!box->videoFrame().isNull(), kSettleMs);
    if (device)
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), mode, kSettleMs);
    runEvents(kAfterMs);
    if (device)
        QCOMPARE(device->mode(), mode);
    QCOMPARE(course.top(), screenName);
    if (kind == Kind::Cursor)
        QCOMPARE(course.mainMenu->buttons()->at(0)->cursor().shape(),
                 expected == Outcome::Shown ? Qt::BitmapCursor : Qt::ArrowCursor);
    else if (kind == Kind::Avi)
        QCOMPARE(!box->videoFrame().isNull(), expected == Outcome::Shown);
    else if (box)
        QCOMPARE(box->hasPicture(), expected == Outcome::Shown);
    else if (thumbnail)
        QCOMPARE(!thumbnail->picture().isNull(), expected == Outcome::Shown);

    // Its buttons still work.
    if (row.by == ShownBy::MainMenu) {
        course.mainMenu->buttons()->click(0);
        auto *chapter = qobject_cast<ChapterMenu *>(course.window.top());
        QVERIFY(chapter);
        chapter->backButton()->click();
    } else if (page) {
        page->backButton()->click();
    } else {
        PictureButton *back = returnButton(screen);
        QVERIFY(back);
        back->click();
        QVERIFY(!device || device->mode() == MMControl::Mode::Closed);
    }
    QCOMPARE(course.top(), QStringLiteral("FrmMain"));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
}

void TestBadMedia::readingAFileSetsAsideOnlyItsSize()
{
    // Every picture a screen shows is read whole; setting aside the read limit
    // (256 MB) for each made a screen take seconds under the sanitizers.
    Course course;
    for (const Reader &reader : kReaders) {
        const QByteArray bytes = course.files.readAll(QStringLiteral("d:\\") + QLatin1String(reader.file));
        QVERIFY(!bytes.isEmpty());
        QVERIFY2(bytes.capacity() < 2 * bytes.size() + 4096, reader.file);
    }
}

void TestBadMedia::plantedLinkIsReplacedNotWrittenThrough_data()
{
    QTest::addColumn<catalog::Target>("target");
    QTest::addColumn<QStringList>("workingFiles");
    QTest::newRow("FrmBfz") << catalog::Target::DualView
                            << QStringList{"01.jpg", "02.jpg", "03.jpg", "04.jpg"};
    QTest::newRow("FrmBfAV") << catalog::Target::PictureInset << QStringList{"01.bmp"};
}

void TestBadMedia::plantedLinkIsReplacedNotWrittenThrough()
{
    QFETCH(catalog::Target, target);
    QFETCH(QStringList, workingFiles);
    Course course;
    QTemporaryDir elsewhere;
    const QByteArray victimBytes("a file of the user's that a link points at");
    for (const QString &name : workingFiles) {
        const QString victim = elsewhere.filePath(name);
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(victimBytes);
        file.close();
        QVERIFY(QFile::link(victim, course.working(name)));
    }

    course.startMainMenu();
    QVERIFY(course.openFirstItem(target));
    QVERIFY(qobject_cast<Viewer *>(course.window.top()));
    for (const QString &name : workingFiles) {
        QFile victim(elsewhere.filePath(name));
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), victimBytes);
        const QFileInfo working(course.working(name));
        QVERIFY2(!working.isSymLink() && working.isFile(), qPrintable(name));
        // What went there instead is a picture the viewer descrambled.
        QVERIFY2(!PictureFile::load(course.files, QStringLiteral("c:\\") + name).isNull(), qPrintable(name));
    }
}

void TestBadMedia::unwritableDriveLeavesBoxesEmpty_data()
{
    QTest::addColumn<catalog::Target>("target");
    QTest::addColumn<QStringList>("boxes");  // the boxes that show working files
    QTest::addColumn<QList<int>>("presses"); // Command1 buttons that show other pages
    QTest::addColumn<DriveC>("driveC");
    QTest::addColumn<bool>("stale");
    const struct {
        catalog::Target target;
        const char *name;
        QStringList boxes;
        QList<int> presses;
    } viewers[] = {
        {catalog::Target::PictureInset, "FrmBfAV", {"Picture2"}, {}},
        // Large picture, its next page, the combined view, its next page.
        {catalog::Target::DualView, "FrmBfz", {"Picture1", "Picture3"}, {5, 3, 7, 3}},
        {catalog::Target::PagedPictures, "FrmBfBMP1", {"Picture2"}, {1}},
        {catalog::Target::SinglePicture, "FrmBfBMP", {"Picture2"}, {}},
        {catalog::Target::PictureClip, "FrmBf1", {"Picture2"}, {}},
        {catalog::Target::Lesson, "FrmJj", {"Picture2"}, {1}},
    };
    for (const auto &viewer : viewers) {
        for (const bool stale : {false, true}) {
            const char *files = stale ? "stale working files" : "no working files";
            QTest::addRow("%s, read-only c:, %s", viewer.name, files)
                << viewer.target << viewer.boxes << viewer.presses << DriveC::ReadOnly << stale;
            QTest::addRow("%s, writes fail, %s", viewer.name, files)
                << viewer.target << viewer.boxes << viewer.presses << DriveC::RefusingWrites << stale;
        }
    }
}

void TestBadMedia::unwritableDriveLeavesBoxesEmpty()
{
    QFETCH(catalog::Target, target);
    QFETCH(QStringList, boxes);
    QFETCH(QList<int>, presses);
    QFETCH(DriveC, driveC);
    QFETCH(bool, stale);
    Course course(driveC);
    if (stale) {
        // Pictures an earlier run left, written while c: could still be written.
        const QByteArray jpeg = tuxelan::testing::jpegBytes(QSize(640, 480), Qt::magenta);
        const QByteArray bmp = tuxelan::testing::bmpBytes(QSize(640, 480), Qt::magenta);
        for (const char *name : {"01.jpg", "02.jpg", "03.jpg", "04.jpg", "01.bmp"}) {
            QFile file(course.working(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(name).endsWith("bmp") ? bmp : jpeg);
        }
    }

    course.startMainMenu();
    QVERIFY(course.openFirstItem(target));
    auto *viewer = qobject_cast<Viewer *>(course.window.top());
    QVERIFY(viewer);
    const QString name = viewer->name();
    auto checkBoxes = [&](const QString &when) {
        for (const QString &boxName : boxes) {
            auto *box = viewer->findChild<PictureBox *>(boxName);
            QVERIFY(box);
            QVERIFY2(!box->hasPicture(), qPrintable(boxName + QStringLiteral(" shows a picture ") + when));
        }
    };
    checkBoxes(QStringLiteral("after opening"));
    for (int index : presses) {
        viewer->buttons()->click(index);
        checkBoxes(QStringLiteral("after button %1").arg(index));
    }
    runEvents(kAfterMs);
    QCOMPARE(course.top(), name);
    PictureButton *back = returnButton(viewer);
    QVERIFY(back);
    back->click();
    QCOMPARE(course.top(), QStringLiteral("FrmMain"));
}

QTEST_MAIN(TestBadMedia)
#include "tst_badmedia.moc"
