// Reading a disc image as a drive would be read: the tree once at open, in the
// drive's order, however many directories it holds; each sector of a walk through
// the course served once; a cache that stays within its budget and serves what the
// disc holds whatever is pushed out; screens that show, and act on Back, Return and
// the music button, while their pictures are still being read from a slow drive.

#include "support/discimages.h"
#include "disc/imageroot.h"
#include "disc/sectorcache.h"
#include "pages/pagefactory.h"
#include "sampledisc/samplekey.h"
#include "shell/coursegraph.h"
#include "shell/mainmenu.h"
#include "shell/splashscreen.h"
#include "support/drivemodel.h"
#include "support/fakeroot.h"
#include "disc/directoryroot.h"
#include "media/module/linkedmediabackend.h"
#include "widgets/appwindow.h"
#include "widgets/buttonarray.h"
#include "pages/chaptermenu.h"
#include "pages/sectionpage.h"
#include "widgets/picturebox.h"
#include "pictures/picturedecoding.h"
#include "shell/program.h"
#include "catalog/catalog.h"
#include "pictures/picturefile.h"
#include "viewers/dualviewstate.h"
#include "viewers/viewer.h"
#include "core/scramble.h"
#include "core/fileservices.h"
#include "widgets/picturebutton.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

using namespace tuxelan;
using namespace tuxelan::testing;
using tuxelan::testing::DriveModel;

Q_DECLARE_METATYPE(tuxelan::catalog::Target)

namespace {

// Sectors in memory, each read noted.
class MemorySectors : public SectorSource {
public:
    explicit MemorySectors(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 sectors() const override { return m_bytes.size() / kSectorSize; }
    bool read(qint64 first, qint64 count, char *into) override
    {
        reads.fetchAndAddRelaxed(1);
        if (first < 0 || first + count > sectors())
            return false;
        QThread::msleep(2); // long enough for other threads to ask for the same sectors
        memcpy(into, m_bytes.constData() + first * kSectorSize, size_t(count * kSectorSize));
        return true;
    }
    QAtomicInt reads;

private:
    QByteArray m_bytes;
};

// Whether the reads of `log` ask for ascending sectors, each at or past the last.
bool ascending(const std::vector<DriveModel::Read> &log, int from, int to)
{
    for (int i = from + 1; i < to; ++i)
        if (log[size_t(i)].first < log[size_t(i - 1)].first + log[size_t(i - 1)].count)
            return false;
    return true;
}

// The course's window shown as the program shows it, its disc on drive d:.
AppWindow &showFromDriveD(CourseGraph &course)
{
    course.state().DiscDrive = QStringLiteral("d");
    AppWindow &window = course.window();
    window.resize(1024, 768);
    window.show();
    return window;
}

} // namespace

class TestDiscReading : public QObject {
    Q_OBJECT
private slots:
    void cacheServesTheDiscWithinItsBudget_data();
    void cacheServesTheDiscWithinItsBudget();
    void aShortGapIsReadOnTheWay();
    void manySiblingDirectoriesOpenAtOnce();
    void walkReadsEachSectorOnce_data();
    void walkReadsEachSectorOnce();
    void inputDuringSlowReadsActsAtOnce_data();
    void inputDuringSlowReadsActsAtOnce();
    void leavingDoesNotWaitForARead();
    void exitWaitsForItsPictureOffTheUserInterface();
};

void TestDiscReading::aShortGapIsReadOnTheWay()
{
    // The reads asked of the drive, and a damaged sector that fails every read over it.
    struct LoggedSectors : SectorSource {
        QByteArray bytes = randomBytes(400 * kSectorSize, 11);
        std::vector<std::pair<qint64, qint64>> reads;
        qint64 damaged = 40;
        qint64 sectors() const override { return bytes.size() / kSectorSize; }
        bool read(qint64 first, qint64 count, char *into) override
        {
            reads.emplace_back(first, count);
            if (first <= damaged && damaged < first + count)
                return false;
            memcpy(into, bytes.constData() + first * kSectorSize, size_t(count * kSectorSize));
            return true;
        }
    };
    auto drive = std::make_shared<LoggedSectors>();
    SectorCache cache(drive);
    auto read = [&](qint64 first, qint64 count) {
        QByteArray into(count * SectorSource::kSectorSize, '\0');
        return cache.read(first, count, into.data())
               && into == drive->bytes.mid(first * SectorSource::kSectorSize, into.size());
    };
    using Reads = std::vector<std::pair<qint64, qint64>>;
    QVERIFY(read(0, 8));
    // Two chunks past the head: read with the gap, in one request, and the gap is kept.
    QVERIFY(read(24, 8));
    QCOMPARE(drive->reads, (Reads{{0, 8}, {8, 24}}));
    QVERIFY(read(8, 16));
    QCOMPARE(drive->reads.size(), size_t(2));
    // A gap with a damaged sector in it: what was asked for is read alone, and is there.
    QVERIFY(read(48, 8));
    QCOMPARE(drive->reads, (Reads{{0, 8}, {8, 24}, {32, 24}, {48, 8}}));
    // Far past the head: sought, not read through.
    QVERIFY(read(200, 8));
    QCOMPARE(drive->reads.back(), (std::pair<qint64, qint64>(200, 8)));
}

void TestDiscReading::cacheServesTheDiscWithinItsBudget_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("threads");
    QTest::newRow("everything kept, one reader") << SectorCache::kDefaultBudget << 1;
    QTest::newRow("everything kept, eight readers") << SectorCache::kDefaultBudget << 8;
    QTest::newRow("four chunks kept, eight readers") << 4 * SectorCache::kChunkSectors * SectorSource::kSectorSize << 8;
    QTest::newRow("less than a chunk kept, four readers") << qint64(1000) << 4;
}

void TestDiscReading::cacheServesTheDiscWithinItsBudget()
{
    QFETCH(qint64, budget);
    QFETCH(int, threads);
    const QByteArray disc = randomBytes(200 * SectorSource::kSectorSize, 7);
    auto sectors = std::make_shared<MemorySectors>(disc);
    SectorCache cache(sectors, budget);
    // Every reader asks for the same runs, in a different order.
    QList<int> seeds;
    for (int i = 0; i < threads; ++i)
        seeds.append(i);
    const auto results = QtConcurrent::blockingMapped<QList<bool>>(seeds, [&](int seed) {
        QRandomGenerator random(quint32(seed) + 1);
        bool same = true;
        for (int i = 0; i < 60; ++i) {
            const qint64 first = random.bounded(200);
            const qint64 count = 1 + random.bounded(int(qMin<qint64>(40, 200 - first)));
            QByteArray into(count * SectorSource::kSectorSize, '\0');
            same = same && cache.read(first, count, into.data())
                   && into == disc.mid(first * SectorSource::kSectorSize, into.size());
        }
        return same;
    });
    for (bool same : results)
        QVERIFY(same);
    // Within budget, but never less than the one chunk being handed out.
    QVERIFY(cache.keptBytes() <= qMax(budget, SectorCache::kChunkSectors * SectorSource::kSectorSize));
    QVERIFY(!cache.read(199, 2, QByteArray(4 * SectorSource::kSectorSize, '\0').data()));
    if (budget >= disc.size()) {
        // Kept whole, the disc was read at most once per chunk, whatever the readers.
        QVERIFY(sectors->reads.loadRelaxed() <= 200 / SectorCache::kChunkSectors + 1);
        const int before = sectors->reads.loadRelaxed();
        QByteArray all(disc.size(), '\0');
        QVERIFY(cache.read(0, 200, all.data()));
        QCOMPARE(all, disc);
        QCOMPARE(sectors->reads.loadRelaxed(), before);
    }
}

void TestDiscReading::manySiblingDirectoriesOpenAtOnce()
{
    if (!haveXorriso())
        QSKIP("needs xorriso to make images");
    QTemporaryDir tree;
    QDir root(tree.path());
    constexpr int kDirectories = 32000;
    for (int i = 0; i < kDirectories; ++i)
        QVERIFY(root.mkdir(QStringLiteral("d%1").arg(i, 5, 10, QLatin1Char('0'))));
    QFile marker(tree.path() + QStringLiteral("/d31999/song.jpg"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("marker");
    marker.close();
    QTemporaryDir out;
    const QString image = out.path() + QStringLiteral("/siblings.iso");
    const QString failure = makeImage(tree.path(), image, {QStringLiteral("-J"), QStringLiteral("-R")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    std::shared_ptr<DriveModel> model;
    QElapsedTimer timer;
    timer.start();
    QString error;
    auto disc = DriveModel::openImage(image, DriveModel::k24x, &model, &error, false);
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(disc, qPrintable(error));
    // Under a second as built; the sanitizers' own checks make every step several times
    // slower, which a quadratic walk of the tree would still be far beyond.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr qint64 kBoundMs = 5000;
#else
    constexpr qint64 kBoundMs = 1000;
#endif
    QVERIFY2(elapsed < kBoundMs, qPrintable(QStringLiteral("opened in %1 ms").arg(elapsed)));
    QCOMPARE(disc->entryCount(), kDirectories + 1);
    const auto figures = model->figures();
    QCOMPARE(figures.again, 0);
    QVERIFY(ascending(model->log(), 0, model->readCount()));
    QCOMPARE(disc->openRead({QStringLiteral("D31999"), QStringLiteral("SONG.JPG")})->readAll(), QByteArray("marker"));
    QCOMPARE(disc->probe({QStringLiteral("d12345")}), Presence::Present);
    QCOMPARE(disc->probe({QStringLiteral("d32000")}), Presence::Absent);
}

void TestDiscReading::walkReadsEachSectorOnce_data()
{
    // Screens shown one on top of the other, as a user walks in; "-" goes back.
    QTest::addColumn<QStringList>("walk");
    QTest::newRow("start to a dual view") << QStringList{"splash", "main", "chapter3", "Frm0302", "item0"};
    QTest::newRow("two dual views") << QStringList{"main", "chapter3", "Frm0302", "item0", "-", "item1", "-", "item0"};
    QTest::newRow("in and out of the chapters")
        << QStringList{"main", "chapter3", "-", "chapter1", "-", "chapter3", "Frm0302", "-", "Frm0303", "-", "Frm0302"};
}

void TestDiscReading::walkReadsEachSectorOnce()
{
    QFETCH(QStringList, walk);
    const QString imagePath = qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE");
    if (!QFile::exists(imagePath))
        QSKIP("the sample disc's image has not been built");
    std::shared_ptr<DriveModel> model;
    QString error;
    auto disc = DriveModel::openImage(imagePath, DriveModel::k24x, &model, &error, false);
    QVERIFY2(disc, qPrintable(error));
    // The tree, in the drive's order.
    const int opened = model->readCount();
    QVERIFY(ascending(model->log(), 0, opened));

    QTemporaryDir work;
    DriveMap drives;
    drives.map(QLatin1Char('c'), std::make_shared<DirectoryRoot>(work.path(), true));
    drives.map(QLatin1Char('d'), disc);
    CourseGraph course(std::move(drives), std::make_unique<LinkedMediaBackend>(), sampledisc::kSampleScrambleKey);
    AppWindow &window = showFromDriveD(course);
    ScreenContext &context = course.context();
    for (const QString &step : walk) {
        const int before = model->readCount();
        if (step == QLatin1String("-"))
            window.top()->unload();
        else if (step == QLatin1String("splash"))
            window.push(std::make_unique<SplashScreen>(context), {});
        else if (step == QLatin1String("main")) {
            if (window.top())
                window.top()->unload();
            window.push(std::make_unique<MainMenu>(context), {});
        } else if (step.startsWith(QLatin1String("chapter")))
            window.push(createChapterMenu(context, step.mid(7).toInt()), {});
        else if (step.startsWith(QLatin1String("Frm")))
            window.push(createSectionPage(context, step), {});
        else if (auto *page = qobject_cast<SectionPage *>(window.top()))
            page->buttons()->click(step.mid(4).toInt());
        QTest::qWait(200);
        const auto figures = model->figures(before, model->readCount());
        QVERIFY2(figures.again == 0, qPrintable(QStringLiteral("%1: %2 bytes served again").arg(step).arg(figures.again)));
        // A menu's or a page's pictures, asked for together, are read up the disc.
        if (step.startsWith(QLatin1String("chapter")) || step.startsWith(QLatin1String("Frm")))
            QVERIFY2(ascending(model->log(), before, model->readCount()), qPrintable(step));
    }
    window.closeAll();
    QTest::qWait(50);
    QCOMPARE(model->figures().again, 0);
    QVERIFY(model->figures(opened, model->readCount()).served > 0);
}

namespace {

// The sample disc's image on a drive model, as drive d:, with drive c: in `work`.
struct ModelCourse {
    explicit ModelCourse(const QString &work, double rate = DriveModel::k8x)
    {
        QString error;
        disc = DriveModel::openImage(qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE"), rate, &model, &error);
        if (!disc)
            qFatal("%s", qPrintable(error));
        drives.map(QLatin1Char('c'), std::make_shared<DirectoryRoot>(work, true));
        drives.map(QLatin1Char('d'), disc);
    }
    std::shared_ptr<DriveModel> model;
    std::shared_ptr<ImageRoot> disc;
    DriveMap drives;
};

} // namespace

namespace {

// Where a button that opens `target` is: on a chapter menu (`chapter`) or a section
// page (`page`). The page of sixteen thumbnails that chapter 3 opens comes first, and
// is the section page looked at: its dual views' clips lie far below their pages on
// the disc, which a sweep up the disc reads first when they are asked for together.
struct ButtonPlace {
    int chapter = 0;
    QString page;
    int index = -1;
};

ButtonPlace firstButtonOpening(catalog::Target target)
{
    const QString sixteen = QStringLiteral("Frm0302");
    const auto find = [&](const catalog::Button &button) {
        return button.opens.target == target
               && (target != catalog::Target::SectionPage || button.opens.page == sixteen);
    };
    const auto &thumbnails = catalog::sectionPage(sixteen)->buttons;
    for (int i = 0; i < thumbnails.size(); ++i)
        if (find(thumbnails.at(i)))
            return {0, sixteen, i};
    for (int chapter = 1; chapter <= 8; ++chapter) {
        const auto &buttons = catalog::chapterMenu(chapter).buttons;
        for (int i = 0; i < buttons.size(); ++i)
            if (find(buttons.at(i)))
                return {chapter, {}, i};
    }
    for (const catalog::SectionPage &page : catalog::sectionPages())
        for (int i = 0; i < page.buttons.size(); ++i)
            if (find(page.buttons.at(i)))
                return {0, page.name, i};
    return {};
}

// What drive c: holds: a digest of each file, by name.
QMap<QString, QByteArray> contentsOf(const QString &directory)
{
    QMap<QString, QByteArray> contents;
    for (const QString &name : QDir(directory).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(directory + QLatin1Char('/') + name);
        contents.insert(name, file.open(QIODevice::ReadOnly)
                                  ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
                                  : QByteArray("unreadable"));
    }
    return contents;
}

} // namespace

void TestDiscReading::inputDuringSlowReadsActsAtOnce_data()
{
    // A screen opened from its menu or page on an 8x drive, and a button pressed while
    // the screen's reads are under way: Back or Return, or the music button.
    QTest::addColumn<catalog::Target>("opened");
    QTest::addColumn<QString>("press"); // "back" (Back or Return), "music" or "next page"
    QTest::newRow("section page, Back") << catalog::Target::SectionPage << "back";
    QTest::newRow("section page, music") << catalog::Target::SectionPage << "music";
    QTest::newRow("dual view, Return") << catalog::Target::DualView << "back";
    QTest::newRow("dual view, music") << catalog::Target::DualView << "music";
    QTest::newRow("paged pictures, Return") << catalog::Target::PagedPictures << "back";
    QTest::newRow("paged pictures, next page") << catalog::Target::PagedPictures << "next page";
    QTest::newRow("single picture, music") << catalog::Target::SinglePicture << "music";
    QTest::newRow("picture with clip, Return") << catalog::Target::PictureClip << "back";
    QTest::newRow("picture with clip, music") << catalog::Target::PictureClip << "music";
    QTest::newRow("lesson, Return") << catalog::Target::Lesson << "back";
}

void TestDiscReading::inputDuringSlowReadsActsAtOnce()
{
    QFETCH(catalog::Target, opened);
    QFETCH(QString, press);
    const bool back = press == QLatin1String("back");
    if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE")))
        QSKIP("the sample disc's image has not been built");
    const ButtonPlace place = firstButtonOpening(opened);
    QVERIFY(place.index >= 0);
    QTemporaryDir work;
    ModelCourse disc(work.path());
    CourseGraph course(std::move(disc.drives), std::make_unique<LinkedMediaBackend>(), sampledisc::kSampleScrambleKey);
    AppWindow &window = showFromDriveD(course);
    window.push(place.page.isEmpty() ? createChapterMenu(course.context(), place.chapter)
                                     : createSectionPage(course.context(), place.page),
                {});
    QTRY_VERIFY_WITH_TIMEOUT(PictureDecoding::outstanding() == 0, 20000);
    Screen *opener = window.top();
    auto *menu = qobject_cast<ChapterMenu *>(opener);
    auto *page = qobject_cast<SectionPage *>(opener);
    ButtonArray *openerButtons = menu ? menu->buttons() : page ? page->buttons() : nullptr;
    QVERIFY(openerButtons);

    // The screen is up, and takes input, at once: the 8x drive takes a few tenths of a
    // second for its pictures.
    QElapsedTimer timer;
    timer.start();
    openerButtons->click(place.index);
    const qint64 shown = timer.elapsed();
    Screen *screen = window.top();
    QVERIFY(screen != opener);
    QVERIFY2(shown < 100, qPrintable(QStringLiteral("the screen took %1 ms to show").arg(shown)));
    // A screen reader asking whether its pictures are missing does not wait for them.
    QElapsedTimer asked;
    asked.start();
    for (const PictureBox *box : screen->findChildren<PictureBox *>())
        QVERIFY(!box->pictureMissing());
    QVERIFY2(asked.elapsed() < 50, qPrintable(QStringLiteral("asking took %1 ms").arg(asked.elapsed())));
    QAbstractButton *button = nullptr;
    if (back)
        button = qobject_cast<QAbstractButton *>(screen->backButton());
    else if (auto *section = qobject_cast<SectionPage *>(screen))
        button = section->musicButton();
    else if (auto *viewer = qobject_cast<Viewer *>(screen); viewer && press == QLatin1String("music"))
        button = viewer->musicButton();
    else if (viewer)
        for (int index : viewer->buttons()->indexes())
            if (viewer->buttons()->at(index)->accessibleName() == QLatin1String("Next page"))
                button = viewer->buttons()->at(index);
    QVERIFY(button && !button->isHidden());

    // Pressed 30 ms later, the button is acted on within 100 ms of then.
    const qint16 musicBefore = course.state().MusicOn;
    bool inFlight = false;
    int readsBefore = 0;
    qint64 acted = -1;
    QMap<QString, QByteArray> driveC;
    QTimer::singleShot(30, [&] {
        inFlight = PictureDecoding::outstanding() > 0;
        button->click();
        acted = timer.elapsed() - shown - 30;
        // The drive model's log waits for the read under way, which then counts as one
        // after the press.
        readsBefore = disc.model->readCount();
        driveC = contentsOf(work.path());
    });
    QTRY_VERIFY(acted >= 0);
    QVERIFY2(inFlight, "the screen's pictures were all in already");
    QVERIFY2(acted < 100, qPrintable(QStringLiteral("the press was acted on after %1 ms").arg(acted)));
    if (back) {
        QCOMPARE(window.top(), opener);
        QTRY_COMPARE(PictureDecoding::outstanding(), 0);
        QTest::qWait(1000);
        // The read under way ends; what the screen had asked for besides is never read,
        // and nothing is written on drive c: for it once it is closed.
        const auto after = disc.model->figures(readsBefore, disc.model->readCount());
        QVERIFY2(after.reads <= 2, qPrintable(QStringLiteral("%1 reads after closing").arg(after.reads)));
        QCOMPARE(contentsOf(work.path()), driveC);
    } else {
        QCOMPARE(window.top(), screen);
        QCOMPARE(course.state().MusicOn != musicBefore, press == QLatin1String("music"));
        // The screen's pictures come on as they arrive, whole.
        QTRY_VERIFY_WITH_TIMEOUT(PictureDecoding::outstanding() == 0, 20000);
        QVERIFY(screen->stage()->hasPicture());
        if (opened != catalog::Target::SectionPage) {
            // The drawing in view, descrambled into its working file byte for byte, and
            // shown from there.
            const ViewerRequest &item = course.context().request;
            const QString page = press == QLatin1String("next page") ? QStringLiteral("2") : QStringLiteral("1");
            const QString source = opened == catalog::Target::DualView
                                       ? (hasTwoPages(item) ? item.PictureB1 : item.PictureB2)
                                   : opened == catalog::Target::PagedPictures
                                       ? item.PicturePath + page + QStringLiteral(".song")
                                       : item.PicturePath;
            bool read = false;
            QByteArray plain = course.context().files.readAll(source, FileServices::kReadLimit, &read);
            QVERIFY2(read, qPrintable(source));
            applyScrambleMasks(plain, sampledisc::kSampleScrambleKey);
            QFile written(work.filePath(opened == catalog::Target::DualView ? QStringLiteral("01.jpg")
                                                                            : QStringLiteral("01.bmp")));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY(written.readAll() == plain);
            const QImage expected = PictureFile::fromData(plain);
            QVERIFY(!expected.isNull());
            const auto boxes = screen->stage()->findChildren<PictureBox *>();
            QVERIFY(std::any_of(boxes.begin(), boxes.end(),
                                [&](PictureBox *box) { return !box->isHidden() && box->picture() == expected; }));

            // The clip that plays is read after the drawing, not ahead of it.
            const QString playing = opened == catalog::Target::DualView ? item.VideoB : item.ClipPath;
            if (!playing.isEmpty()) {
                const auto firstReadOf = [&](const QString &path) {
                    const auto location = course.context().files.drives().locate(path);
                    const qint64 sector = location ? location->root->filePosition(location->components) : -1;
                    const auto log = disc.model->log();
                    for (size_t i = 0; i < log.size(); ++i)
                        if (log[i].first <= sector && sector < log[i].first + log[i].count)
                            return int(i);
                    return -1;
                };
                QTRY_VERIFY_WITH_TIMEOUT(firstReadOf(playing) >= 0, 10000);
                QVERIFY2(firstReadOf(playing) > firstReadOf(source), qPrintable(playing));
            }
        }
    }
    window.closeAll();
}

void TestDiscReading::leavingDoesNotWaitForARead()
{
    if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE")))
        QSKIP("the sample disc's image has not been built");
    QTemporaryDir work;
    const QString working = work.filePath(QStringLiteral("01.jpg"));
    QElapsedTimer timer;
    std::shared_ptr<DriveModel> model;
    {
        ModelCourse disc(work.path());
        model = disc.model;
        Program::Options options;
        options.scrambleKey = sampledisc::kSampleScrambleKey;
        Program program(std::move(disc.drives), std::make_unique<LinkedMediaBackend>(), std::move(options));
        QVERIFY(program.context().files.writeFile(QStringLiteral("c:\\01.jpg"), QByteArray("working")));
        QVERIFY(QFile::exists(working));
        // Once the splash is up, the drive stops answering, with its clip playing and
        // a picture asked for.
        PictureBox box;
        QObject::connect(&program.window(), &AppWindow::firstFramePainted, [&] {
            model->setStalled(true);
            box.loadPicture(program.context().files, QStringLiteral("d:\\temp\\map\\song.jpg"));
            QTimer::singleShot(400, [&] {
                timer.start();
                program.leave();
            });
        });
        QCOMPARE(program.run(), 0);
    }
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QStringLiteral("leaving took %1 ms").arg(timer.elapsed())));
    QVERIFY(!QFile::exists(working));
    // Let the reader that was left behind end.
    model->setStalled(false);
}

// Exit on the main menu: the closing picture is read and descrambled off the user-interface
// thread, the exit screen follows with it, and nothing else is opened meanwhile.
void TestDiscReading::exitWaitsForItsPictureOffTheUserInterface()
{
    if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE")))
        QSKIP("the sample disc's image has not been built");
    QTemporaryDir work;
    ModelCourse disc(work.path());
    CourseGraph course(std::move(disc.drives), std::make_unique<LinkedMediaBackend>(), sampledisc::kSampleScrambleKey);
    AppWindow &window = showFromDriveD(course);
    window.push(std::make_unique<MainMenu>(course.context()), {});
    auto *menu = qobject_cast<MainMenu *>(window.top());
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(PictureDecoding::outstanding() == 0, 20000);

    QElapsedTimer timer;
    timer.start();
    menu->buttons()->click(8);
    QVERIFY2(timer.elapsed() < 100, qPrintable(QStringLiteral("Exit took %1 ms").arg(timer.elapsed())));
    QCOMPARE(window.top(), menu);
    menu->buttons()->click(0); // a chapter pressed on the way out opens nothing
    QCOMPARE(window.top(), menu);
    QTRY_VERIFY_WITH_TIMEOUT(window.top() != menu, 10000);
    QVERIFY(window.top()->stage()->hasPicture());
    QVERIFY(QFile::exists(work.filePath(QStringLiteral("end.bmp"))));
}

QTEST_MAIN(TestDiscReading)
#include "tst_discreading.moc"
