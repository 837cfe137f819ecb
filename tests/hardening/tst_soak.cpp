// A soak: five walks over the whole course on the sample disc with the real media back
// end, opening every chapter-menu entry and every section-page item from its button,
// letting its media play a moment and going back. Afterwards nothing plays and no
// player thread is left, resident memory has not grown past a few megabytes since the
// first walk, and the working files on c: hold the last items' pictures until the exit
// sequence deletes them. The sanitizer build runs it under LeakSanitizer.

#include "hardening/realcourse.h"
#include "disc/directoryroot.h"
#include "pages/chaptermenu.h"
#include "pages/sectionpage.h"
#include "memory/allocator.h"
#include "widgets/picturebox.h"
#include "viewers/dualviewstate.h"

#include <QDirIterator>
#include <QMap>

#include <algorithm>

using namespace tuxelan;
using namespace tuxelan::hardening;

namespace {

constexpr int kRounds = 5;
// Long enough for every device to open, show its first frames and start its sound
// (a few milliseconds each); short enough for five walks over ~270 items.
constexpr int kPlayMs = 60;

// Growth of resident memory allowed from the end of the first walk to the end of the
// fifth. The first walk fills what stays: Qt's caches (fonts, glyphs), the malloc
// arenas of the player threads, FFmpeg's codec tables. A leak of one thumbnail
// (105x81 ARGB, 34 KB) per item would grow by 37 MB over the four walks after it, a
// leak of one 4 KB buffer per item by 4.4 MB; 8 MB leaves room for the noise of
// fragmentation, which stays well under 2 MB here, and still catches any leak of a
// picture, a decoded frame or a sound buffer per item.
constexpr qint64 kGrowthKb = 8 * 1024;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory in quarantine, so resident memory grows with
// every allocation; LeakSanitizer checks for leaks instead.
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Threads of the process by name; players name theirs "media:<device>".
int threadsNamed(const QByteArray &prefix)
{
    int count = 0;
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile comm(tasks.next() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            ++count;
    }
    return count;
}

// The working files on c: and what each must hold after the item just opened: the
// descrambled picture of a disc file, or nothing (a view without that picture).
using WorkingFiles = QMap<QString, QString>; // "01.jpg" -> "d:\temp\...", or empty

void noteWorkingFiles(catalog::Target target, const ViewerRequest &item, WorkingFiles &files)
{
    auto picture = [](const QString &path) { return path == kNoFirstPicture ? QString() : path; };
    switch (target) {
    case catalog::Target::DualView: {
        const bool two = hasTwoPages(item);
        files[QStringLiteral("01.jpg")] = picture(two ? item.PictureB1 : item.PictureB2);
        files[QStringLiteral("02.jpg")] = picture(item.PictureB2);
        files[QStringLiteral("03.jpg")] = picture(two ? item.PictureA1 : item.PictureA2);
        files[QStringLiteral("04.jpg")] = picture(item.PictureA2);
        break;
    }
    case catalog::Target::PictureInset:
    case catalog::Target::SinglePicture:
    case catalog::Target::PictureClip:
        files[QStringLiteral("01.bmp")] = item.PicturePath;
        break;
    case catalog::Target::PagedPictures:
    case catalog::Target::Lesson:
        files[QStringLiteral("01.bmp")] = item.PicturePath + QStringLiteral("1.song"); // the first page
        break;
    default:
        break;
    }
}

// The viewers that start a clip or a sound as they open.
bool startsPlaying(catalog::Target target)
{
    using catalog::Target;
    switch (target) {
    case Target::Summary:
    case Target::DualView:
    case Target::PictureClip:
    case Target::Lesson:
    case Target::Clip:
    case Target::Slides:
        return true;
    default:
        return false;
    }
}

QStringList entriesOf(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    // The allocator set up as the program sets it up.
    void initTestCase() { tuneAllocator(); }
    void fiveWalksOverTheCourse();
};

void TestSoak::fiveWalksOverTheCourse()
{
    if (!haveSampleDisc())
        QSKIP("the sample disc has not been built");
    Course course(DriveC::Writable, DriveD::SampleDisc);
    course.startMainMenu();
    QCOMPARE(course.top(), QStringLiteral("FrmMain"));

    WorkingFiles working;
    int items = 0;
    // Opens the viewer of the button just clicked on `opener`, lets it play and
    // goes back with its Return button.
    auto visitViewer = [&](Screen *opener, catalog::Target target, const QString &where) {
        Screen *viewer = course.window.top();
        QVERIFY2(viewer != opener && qobject_cast<Viewer *>(viewer), qPrintable(where));
        noteWorkingFiles(target, course.request, working);
        runEvents(kPlayMs);
        QVERIFY2(course.window.top() == viewer, qPrintable(where));
        // Every clip and sound of the course outlasts the moment: a viewer that starts
        // one still plays it, unless the back end refused it.
        if (startsPlaying(target)) {
            const QList<MMControl *> devices = viewer->findChildren<MMControl *>();
            QVERIFY2(std::any_of(devices.cbegin(), devices.cend(),
                                 [](const MMControl *device) { return device->mode() == MMControl::Mode::Playing; }),
                     qPrintable(where));
        }
        PictureButton *back = returnButton(viewer);
        QVERIFY2(back, qPrintable(where));
        back->click();
        QVERIFY2(course.window.top() == opener, qPrintable(where));
        ++items;
    };

    QList<qint64> resident;
    QElapsedTimer clock;
    clock.start();
    for (int round = 1; round <= kRounds; ++round) {
        const int itemsBefore = items;
        for (int chapter = 1; chapter <= 8; ++chapter) {
            course.mainMenu->buttons()->click(chapter - 1);
            auto *menu = qobject_cast<ChapterMenu *>(course.window.top());
            QVERIFY(menu);
            const QList<catalog::Button> &entries = catalog::chapterMenu(chapter).buttons;
            for (int i = 0; i < entries.size(); ++i) {
                const QString where = QStringLiteral("round %1, %2 entry %3").arg(round).arg(menu->name()).arg(i);
                menu->buttons()->click(i);
                if (entries.at(i).opens.target != catalog::Target::SectionPage) {
                    visitViewer(menu, entries.at(i).opens.target, where);
                    if (QTest::currentTestFailed())
                        return;
                    continue;
                }
                auto *page = qobject_cast<SectionPage *>(course.window.top());
                QVERIFY2(page, qPrintable(where));
                const QList<catalog::Button> &pageItems = catalog::sectionPage(page->name())->buttons;
                for (int k = 0; k < pageItems.size(); ++k) {
                    page->buttons()->click(k);
                    visitViewer(page, pageItems.at(k).opens.target,
                                QStringLiteral("round %1, %2 item %3").arg(round).arg(page->name()).arg(k));
                    if (QTest::currentTestFailed())
                        return;
                }
                page->backButton()->click();
                QCOMPARE(course.window.top(), menu);
            }
            menu->backButton()->click();
            QCOMPARE(course.top(), QStringLiteral("FrmMain"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resident.append(residentKb());
        qInfo("round %d: %d items, %lld ms so far, VmRSS %lld kB, %d player threads", round, items - itemsBefore,
              clock.elapsed(), resident.last(), threadsNamed("media:"));
    }
    QVERIFY(items >= kRounds * 250); // the course has ~270 items: none was left out

    // The working files hold the last items' pictures, whole, private, and nothing
    // else is left beside them.
    QStringList expectedNames;
    for (auto it = working.cbegin(); it != working.cend(); ++it) {
        const QString file = course.working(it.key());
        if (it.value().isEmpty()) {
            QVERIFY2(!QFile::exists(file), qPrintable(it.key()));
            continue;
        }
        expectedNames.append(it.key());
        QByteArray picture = course.files.readAll(it.value());
        applyScrambleMasks(picture, sampledisc::kSampleScrambleKey);
        QFile held(file);
        QVERIFY2(held.open(QIODevice::ReadOnly), qPrintable(it.key()));
        QVERIFY2(!picture.isEmpty() && held.readAll() == picture,
                 qPrintable(it.key() + QStringLiteral(" from ") + it.value()));
        QCOMPARE(held.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    }
    expectedNames.append(QLatin1String(DirectoryRoot::kWrittenRecord)); // what the program wrote there
    expectedNames.sort();
    QCOMPARE(entriesOf(course.workDir.path()), expectedNames);

    // The exit sequence, as a user ends the program: Exit, then a click on the picture.
    course.mainMenu->buttons()->click(8);
    Screen *exitScreen = course.window.top();
    QCOMPARE(course.top(), QStringLiteral("FrmEnd"));
    runEvents(kPlayMs);
    QTest::mouseClick(exitScreen->stage(), Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(course.window.depth(), 0);
    QCOMPARE(entriesOf(course.workDir.path()), QStringList{});

    // Nothing plays any more: no device, no player thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(course.window.findChildren<MMControl *>().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(threadsNamed("media:"), 0, 2000);

    if (kMeasureMemory) {
        const qint64 growth = resident.last() - resident.first();
        QVERIFY2(growth <= kGrowthKb, qPrintable(QStringLiteral("VmRSS grew by %1 kB from round 1 to round %2")
                                                     .arg(growth)
                                                     .arg(kRounds)));
    }
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
