// The faults of a real machine under the real screens on the sample disc, with the
// real media back end: a drive c: that fills up, a disc whose reads fail or take
// seconds, a disc image cut short while the program runs.

#include "shell/program.h"
#include "course/coursedata.h"
#include "hardening/realcourse.h"
#include "disc/directoryroot.h"
#include "disc/imageroot.h"
#include "widgets/picturebox.h"
#include "support/faultyroot.h"
#include "sandbox/decoderprocess.h"

#include <QLoggingCategory>
#include <QScopeGuard>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tuxelan;
using namespace tuxelan::hardening;
using tuxelan::testing::FaultyRoot;

namespace {

// How long a failing read may take to leave its box empty; "at once" for a user.
constexpr int kAtOnceMs = 500;

// Counts the lines logged about working files that could not be written.
struct WriteFailureLog {
    WriteFailureLog()
    {
        s_lines = 0;
        s_previous = qInstallMessageHandler(&WriteFailureLog::handle);
    }
    ~WriteFailureLog() { qInstallMessageHandler(s_previous); }
    static int lines() { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && context.category && QLatin1String(context.category) == QLatin1String("tuxelan.drive")
            && text.startsWith(QLatin1String("cannot write")))
            ++s_lines;
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline int s_lines = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

enum class FullBy { SmallTmpfs, FileSizeLimit };

// A viewer and the boxes of it that show working files.
struct PictureViewer {
    const char *name;
    catalog::Target target;
    QStringList boxes;
};

const PictureViewer kPictureViewers[] = {
    {"FrmBfAV", catalog::Target::PictureInset, {"Picture2"}},
    {"FrmBfz", catalog::Target::DualView, {"Picture3"}},
    {"FrmBfBMP", catalog::Target::SinglePicture, {"Picture2"}},
    {"FrmJj", catalog::Target::Lesson, {"Picture2"}},
};

QStringList entriesOf(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

Q_DECLARE_METATYPE(FullBy)
Q_DECLARE_METATYPE(FaultyRoot::Fault)
Q_DECLARE_METATYPE(tuxelan::DecoderProcess::TestFault)

class TestMachineFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fullDriveC_data();
    void fullDriveC();
    void failingDisc_data();
    void failingDisc();
    void imageCutShortWhileRunning();
    void decodingProcessFaults_data();
    void decodingProcessFaults();
};

void TestMachineFaults::init()
{
    if (!haveSampleDisc())
        QSKIP("the sample disc has not been built");
}

void TestMachineFaults::fullDriveC_data()
{
    QTest::addColumn<int>("viewer");
    QTest::addColumn<FullBy>("fullBy");
    for (int v = 0; v < int(std::size(kPictureViewers)); ++v) {
        QTest::addRow("%s, c: a full tmpfs", kPictureViewers[v].name) << v << FullBy::SmallTmpfs;
        QTest::addRow("%s, c: past the file size limit", kPictureViewers[v].name) << v << FullBy::FileSizeLimit;
    }
}

void TestMachineFaults::fullDriveC()
{
    // The viewer opens with room on c: (its pictures written), then again with no room:
    // its boxes stay empty, no earlier picture shows, nothing half-written is left,
    // and a line is logged; once there is room again it shows its pictures as before.
    QFETCH(int, viewer);
    QFETCH(FullBy, fullBy);
    const PictureViewer &row = kPictureViewers[viewer];
    Course course;
    const QString driveC = course.workDir.path();
    QString filler;
    if (fullBy == FullBy::SmallTmpfs) {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs as drive c: needs root; the file size limit rows stand for it");
        if (::mount("tmpfs", QFile::encodeName(driveC).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700")
            != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    }
    const auto unmount = qScopeGuard([&] {
        if (fullBy == FullBy::SmallTmpfs)
            ::umount2(QFile::encodeName(driveC).constData(), MNT_DETACH);
    });

    auto openViewer = [&]() -> Viewer * {
        if (!course.openFirstItem(row.target))
            return nullptr;
        return qobject_cast<Viewer *>(course.window.top());
    };
    auto shownBoxes = [&](Viewer *v) {
        QStringList shown;
        for (const QString &name : row.boxes)
            if (auto *box = v->findChild<PictureBox *>(name); box && box->hasPicture())
                shown.append(name);
        return shown;
    };
    auto back = [&](Viewer *v) {
        PictureButton *button = returnButton(v);
        QVERIFY(button);
        button->click();
        QCOMPARE(course.top(), QStringLiteral("FrmMain"));
    };

    course.startMainMenu();
    Viewer *first = openViewer();
    QVERIFY(first);
    QCOMPARE(shownBoxes(first), row.boxes);
    back(first);

    // No room left.
    struct rlimit previousLimit {};
    ::getrlimit(RLIMIT_FSIZE, &previousLimit);
    auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (fullBy == FullBy::SmallTmpfs) {
        filler = driveC + QStringLiteral("/filler");
        QFile file(filler);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const int size : {64 * 1024, 4096, 64, 1}) {
            const QByteArray block(size, 'f');
            while (file.write(block) == block.size() && file.flush()) {
            }
        }
        file.close();
    } else {
        const struct rlimit small {4096, previousLimit.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const auto restoreLimit = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
        std::signal(SIGXFSZ, previousSignal);
    });
    {
        WriteFailureLog log;
        Viewer *full = openViewer();
        QVERIFY(full);
        QCOMPARE(shownBoxes(full), QStringList{});
        runEvents(100);
        QCOMPARE(course.top(), QString::fromLatin1(row.name));
        QVERIFY2(log.lines() >= 1, "nothing was logged");
        QVERIFY2(log.lines() <= 4, qPrintable(QStringLiteral("%1 lines logged").arg(log.lines())));
        // What is there is whole: the room that removing the earlier item's working
        // files freed may take a smaller one.
        for (const QString &entry : entriesOf(driveC)) {
            if (entry == QLatin1String("filler") || entry == QLatin1String(DirectoryRoot::kWrittenRecord))
                continue;
            QVERIFY2(CourseData::workingFiles().contains(QStringLiteral("c:\\") + entry), qPrintable(entry));
            QVERIFY2(!QImage(driveC + QLatin1Char('/') + entry).isNull(), qPrintable(entry));
        }
        back(full);
    }

    // Room again.
    if (!filler.isEmpty())
        QVERIFY(QFile::remove(filler));
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    Viewer *again = openViewer();
    QVERIFY(again);
    QCOMPARE(shownBoxes(again), row.boxes);
    for (const QString &name : entriesOf(driveC))
        // No half-written temporary; the record of what the program wrote is its own.
        QVERIFY2(!name.startsWith(QLatin1Char('.')) || name == QLatin1String(DirectoryRoot::kWrittenRecord),
                 qPrintable(name));
    back(again);
}

void TestMachineFaults::failingDisc_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("box");    // the box that shows it, if any
    QTest::addColumn<QString>("device"); // the device that plays it, if any
    QTest::addColumn<FaultyRoot::Fault>("fault");
    QTest::addColumn<bool>("musicPlays"); // the viewer keeps the menu's music going
    const struct {
        const char *name;
        const char *file;
        const char *box;
        const char *device;
        bool musicPlays;
    } readers[] = {
        {"song picture", "temp\\disk3\\map\\2b\\01.song", "Picture3", "", true}, // FrmBfz
        {"bmp inset", "temp\\disk2\\avi\\01.bmp", "Picture3", "", true},         // FrmBfAV
        {"clip", "temp\\disk3\\avi\\2b\\01.avi", "Picture4", "MMControl1", true}, // FrmBfz
        {"narration", "temp\\disk2\\wav\\nrty.wav", "", "MMControl1", false},    // Frmnrty
    };
    for (const auto &reader : readers) {
        for (const auto fault : {FaultyRoot::Fault::IoError, FaultyRoot::Fault::SlowRead})
            QTest::addRow("%s, %s", reader.name, fault == FaultyRoot::Fault::IoError ? "I/O error" : "2-second read")
                << QString::fromLatin1(reader.file) << QString::fromLatin1(reader.box)
                << QString::fromLatin1(reader.device) << fault << reader.musicPlays;
    }
}

void TestMachineFaults::failingDisc()
{
    // A file whose reads fail: its box stays empty and its device silent at once, the
    // file read once (no retries), the viewer works and can be left and opened again.
    // A file whose reads take two seconds: a picture (read as the screen comes up)
    // shows late; a medium (read by its device's worker) lets the user leave at once
    // while its read is still blocked, and the menu's music plays on meanwhile.
    QFETCH(QString, file);
    QFETCH(QString, box);
    QFETCH(QString, device);
    QFETCH(FaultyRoot::Fault, fault);
    QFETCH(bool, musicPlays);
    Course course;
    auto faulty = std::make_shared<FaultyRoot>(course.disc);
    faulty->inject(file, fault);
    course.course.drives().map(QLatin1Char('d'), faulty);
    const auto waitForReads = qScopeGuard([&] {
        // The drive outlives the reads of its devices, also after a failure.
        QElapsedTimer waited;
        waited.start();
        while (faulty->slowReadsUnderWay() > 0 && waited.elapsed() < 3 * FaultyRoot::kSlowReadMs)
            runEvents(20);
        runEvents(50);
    });
    course.startMainMenu();
    QPointer<MMControl> music = deviceOf(course.mainMenu, QStringLiteral("MMControl1"));
    QVERIFY(music);
    QTRY_COMPARE_WITH_TIMEOUT(music->mode(), MMControl::Mode::Playing, 1000);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(course.openItemShowing(file));
    const qint64 openMs = clock.elapsed();
    Screen *screen = course.window.top();
    auto *viewer = qobject_cast<Viewer *>(screen);
    QVERIFY(viewer);
    const QString name = viewer->name();
    PictureBox *pictureBox = box.isEmpty() ? nullptr : viewer->findChild<PictureBox *>(box);
    QVERIFY(box.isEmpty() || pictureBox);
    QPointer<MMControl> player = device.isEmpty() ? nullptr : deviceOf(viewer, device);
    QVERIFY(device.isEmpty() || player);
    const bool medium = !device.isEmpty();

    if (fault == FaultyRoot::Fault::IoError) {
        QVERIFY2(openMs < kAtOnceMs, qPrintable(QStringLiteral("%1 ms").arg(openMs)));
        if (medium)
            QTRY_COMPARE_WITH_TIMEOUT(player->mode(), MMControl::Mode::Closed, kAtOnceMs);
        runEvents(100);
        if (pictureBox)
            QVERIFY(medium ? pictureBox->videoFrame().isNull() : !pictureBox->hasPicture());
        QCOMPARE(faulty->opens(file), 1);
        if (musicPlays)
            QCOMPARE(music->mode(), MMControl::Mode::Playing);
    } else if (!medium) {
        // Pictures are read as the screen is built: it comes up late, whole.
        QVERIFY2(openMs >= FaultyRoot::kSlowReadMs, qPrintable(QStringLiteral("%1 ms").arg(openMs)));
        QVERIFY(pictureBox->hasPicture());
    } else {
        QVERIFY2(openMs < kAtOnceMs, qPrintable(QStringLiteral("%1 ms").arg(openMs)));
        QTRY_VERIFY_WITH_TIMEOUT(faulty->slowReadsUnderWay() == 1, kAtOnceMs);
    }
    QCOMPARE(course.top(), name);

    // Leaving: at once, also while a worker is blocked in its read.
    PictureButton *back = returnButton(viewer);
    QVERIFY(back);
    clock.restart();
    back->click();
    const qint64 leaveMs = clock.elapsed();
    QVERIFY2(leaveMs < kAtOnceMs, qPrintable(QStringLiteral("leaving took %1 ms").arg(leaveMs)));
    QCOMPARE(course.top(), QStringLiteral("FrmMain"));
    if (musicPlays)
        QCOMPARE(music->mode(), MMControl::Mode::Playing);
    if (fault == FaultyRoot::Fault::SlowRead && medium) {
        // The blocked read returns later; its worker then ends without a word.
        QTRY_VERIFY_WITH_TIMEOUT(faulty->slowReadsUnderWay() == 0, 2 * FaultyRoot::kSlowReadMs);
        runEvents(200);
        QCOMPARE(course.top(), QStringLiteral("FrmMain"));
        if (musicPlays)
            QCOMPARE(music->mode(), MMControl::Mode::Playing);
    }

    // And in again: the same outcome, the screen as usable.
    QVERIFY(course.openItemShowing(file));
    QCOMPARE(course.top(), name);
    if (fault == FaultyRoot::Fault::IoError) {
        if (medium)
            QTRY_COMPARE_WITH_TIMEOUT(deviceOf(course.window.top(), device)->mode(), MMControl::Mode::Closed, kAtOnceMs);
        QCOMPARE(faulty->opens(file), 2);
    }
    returnButton(course.window.top())->click();
    QCOMPARE(course.top(), QStringLiteral("FrmMain"));
}

void TestMachineFaults::imageCutShortWhileRunning()
{
    // The disc is an image file that is cut to its first blocks while the program
    // runs (a copy that was still being written, a share that went away): the files
    // past the cut cannot be read; their boxes stay empty and the screens work.
    const QString sampleImage = qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE");
    if (!QFile::exists(sampleImage))
        QSKIP("the sample disc's image has not been built");
    Course course;
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("course.iso"));
    QVERIFY(QFile::copy(sampleImage, copy));
    QString error;
    auto image = ImageRoot::open(copy, &error);
    QVERIFY2(image, qPrintable(error));
    course.course.drives().map(QLatin1Char('d'), image);
    course.startMainMenu();
    QVERIFY(QFile::resize(copy, 64 * 1024));

    const QString file = QStringLiteral("temp\\disk3\\map\\2b\\01.song");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(course.openItemShowing(file));
    auto *viewer = qobject_cast<Viewer *>(course.window.top());
    QVERIFY(viewer);
    QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    for (const char *box : {"Picture1", "Picture3"}) {
        auto *pictureBox = viewer->findChild<PictureBox *>(QLatin1String(box));
        QVERIFY(pictureBox);
        QVERIFY2(!pictureBox->hasPicture(), box);
    }
    QPointer<MMControl> clip = deviceOf(viewer, QStringLiteral("MMControl1"));
    if (clip)
        QTRY_COMPARE_WITH_TIMEOUT(clip->mode(), MMControl::Mode::Closed, kAtOnceMs);
    runEvents(100);
    returnButton(viewer)->click();
    QCOMPARE(course.top(), QStringLiteral("FrmMain"));
}

void TestMachineFaults::decodingProcessFaults_data()
{
    QTest::addColumn<DecoderProcess::TestFault>("fault");
    QTest::newRow("a picture's process crashes") << DecoderProcess::TestFault::PictureCrash;
    QTest::newRow("a picture's process hangs") << DecoderProcess::TestFault::PictureHang;
    QTest::newRow("a clip's process crashes") << DecoderProcess::TestFault::ClipCrash;
    QTest::newRow("a clip's process hangs") << DecoderProcess::TestFault::ClipHang;
}

void TestMachineFaults::decodingProcessFaults()
{
    // A decoding process that crashes or hangs on a dual view costs its items: the
    // boxes stay empty, Return works at once, the menu's music plays on in a process of
    // its own, and the next item shows as always once the processes behave again.
    QFETCH(DecoderProcess::TestFault, fault);
    constexpr int kDeadlineMs = 400;
    const auto restore = qScopeGuard([] {
        DecoderProcess::setTestFault(DecoderProcess::TestFault::None);
        DecoderProcess::setDeadlineMs(3000);
    });
    const bool pictures = fault == DecoderProcess::TestFault::PictureCrash
                          || fault == DecoderProcess::TestFault::PictureHang;
    const QString item = QStringLiteral("temp\\disk3\\map\\2b\\01.song"); // FrmBfz: its picture and clip
    Course course;
    course.startMainMenu();
    QPointer<MMControl> music = deviceOf(course.mainMenu, QStringLiteral("MMControl1"));
    QVERIFY(music);
    QTRY_COMPARE_WITH_TIMEOUT(music->mode(), MMControl::Mode::Playing, 1000);
    // The music's process keeps the usual deadline: a loaded machine is no hang.
    DecoderProcess::setDeadlineMs(kDeadlineMs);

    DecoderProcess::setTestFault(fault);
    QVERIFY(course.openItemShowing(item));
    auto *viewer = qobject_cast<Viewer *>(course.window.top());
    QVERIFY(viewer);
    const QString name = viewer->name();
    auto *picture = viewer->findChild<PictureBox *>(QStringLiteral("Picture3"));
    auto *clipBox = viewer->findChild<PictureBox *>(QStringLiteral("Picture4"));
    QPointer<MMControl> clip = deviceOf(viewer, QStringLiteral("MMControl1"));
    QVERIFY(picture && clipBox && clip);
    if (pictures) {
        // Every picture of the screen is lost, one deadline at most each.
        runEvents(20 * kDeadlineMs);
        QVERIFY(!picture->hasPicture());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(clip->mode(), MMControl::Mode::Closed, 3 * kDeadlineMs);
        QVERIFY(clipBox->videoFrame().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(picture->hasPicture(), 5000);
    }
    QCOMPARE(course.top(), name);
    QTRY_COMPARE_WITH_TIMEOUT(music->mode(), MMControl::Mode::Playing, 2000); // or between two rounds

    QElapsedTimer clock;
    clock.start();
    returnButton(viewer)->click();
    QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QStringLiteral("leaving took %1 ms").arg(clock.elapsed())));
    QCOMPARE(course.top(), QStringLiteral("FrmMain"));
    QTRY_COMPARE_WITH_TIMEOUT(music->mode(), MMControl::Mode::Playing, 2000); // or between two rounds

    DecoderProcess::setTestFault(DecoderProcess::TestFault::None);
    QVERIFY(course.openItemShowing(item));
    QCOMPARE(course.top(), name);
    auto *again = course.window.top();
    QTRY_VERIFY_WITH_TIMEOUT(again->findChild<PictureBox *>(QStringLiteral("Picture3"))->hasPicture(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!again->findChild<PictureBox *>(QStringLiteral("Picture4"))->videoFrame().isNull(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(music->mode(), MMControl::Mode::Playing, 2000); // or between two rounds
    returnButton(again)->click();
    QCOMPARE(course.top(), QStringLiteral("FrmMain"));
}

QTEST_MAIN(TestMachineFaults)
#include "tst_machinefaults.moc"
