// The disc check (tuxelan --check), run as the user runs it, without a display: on the
// sample disc, its image, a copy with files removed, cut short and damaged, a half disc
// holding chapters 1 to 5, and an image cut off like an interrupted download. The list
// of files it checks is held against the sample disc's own list, written separately.

#include "catalog/coursefiles.h"
#include "check/disccheck.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "disc/directoryroot.h"
#include "disc/imageroot.h"
#include "media/module/mediumprobe.h"
#include "sampledisc/filelist.h"
#include "sampledisc/samplekey.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tuxelan;

namespace {

// The status stays -1 unless the process ends normally, so a check that crashed, hung or did not
// start matches no exit status a test expects.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

QString sampleDisc() { return qEnvironmentVariable("TUXELAN_SAMPLE_DISC"); }
QString sampleImage() { return qEnvironmentVariable("TUXELAN_SAMPLE_IMAGE"); }

// The disc-side path of a program-spelled one, under `root`.
QString onDisc(const QString &root, const QString &programPath)
{
    // The list is loaded once, at the first call. Program paths use backslashes; the result has
    // the disc's own spelling with forward slashes, so it can be opened directly.
    static const sampledisc::FileList list = sampledisc::FileList::load();
    return root + QLatin1Char('/') + list.toDiscPath(programPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Gives the file exactly these bytes, replacing what was there. A QVERIFY that fails in here
// returns from this helper alone: the caller runs on, with the test already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Removing a file needs write permission on its directory, not on the file, so a read-only
    // file that cp copied with its mode does not stop the write.
    QFile::remove(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty array as an empty file, so callers that need
// the difference must check for it themselves.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The faults the text report lists: "missing temp/..." and so on, one per line.
QStringList listedFaults(const QString &report)
{
    // A fault line starts with two blanks, and the path ends at the first blank or colon, which
    // leaves out the reason after it. "  missing  temp/menu/zt.jpg" yields "missing
    // temp/menu/zt.jpg".
    static const QRegularExpression line(QStringLiteral(R"(^  (missing|unreadable|not decodable)\s+([^\s:]+))"),
                                         QRegularExpression::MultilineOption);
    QStringList faults;
    for (auto it = line.globalMatch(report); it.hasNext();) {
        const auto match = it.next();
        faults << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    // Sorted, so the comparison with a row's expected list or with the JSON does not depend on the
    // order in which the report names the files. Expected lists must be in this order too.
    faults.sort();
    return faults;
}

// Trims first, so that the newline ending the output does not make the last section empty. The
// tests read the report's verdict this way.
QString lastLine(const QString &text)
{
    return text.trimmed().section(QLatin1Char('\n'), -1);
}

// A file whose reads fail halfway, as a scratched disc's do.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 size) : m_size(size) {}
    // The device must count as random access: for a sequential one QIODevice keeps pos() at 0, and
    // readData, which measures its progress by pos(), would not reach the failing half.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The first half reads as zeros and every read from there on fails. With a size of 1000, a
        // read of 4096 bytes at 0 returns 500, and the next one, at 500, returns -1. A size of 0
        // or 1 fails at the first read.
        if (pos() >= m_size / 2)
            return -1;
        const qint64 n = std::min(maxSize, m_size / 2 - pos());
        memset(data, 0, size_t(n));
        return n;
    }
    // QIODevice declares this pure virtual, so it has to be here even though the device is only
    // opened for reading.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_size;
};

// The sample disc, but for a few files whose reads fail.
class ScratchedRoot : public DirectoryRoot {
public:
    // The scratched files are named as the program spells them but without the drive, such as
    // temp\star.avi, because openRead joins the components with backslashes before it looks them
    // up.
    ScratchedRoot(const QString &directory, QStringList scratched)
        : DirectoryRoot(directory), m_scratched(std::move(scratched))
    {
    }
    std::unique_ptr<QIODevice> openRead(const QStringList &components) override
    {
        // The real file is opened first, so a missing one still comes back as null rather than as
        // a read error, and a scratched one can report its true size.
        auto device = DirectoryRoot::openRead(components);
        if (!device || !m_scratched.contains(components.join(QLatin1Char('\\')), Qt::CaseInsensitive))
            return device;
        // Only the size is taken over from the real device, which is closed when this function
        // returns. What the check reads before the failure is zeros, not the file's bytes.
        auto failing = std::make_unique<FailingDevice>(device->size());
        failing->open(QIODevice::ReadOnly);
        return failing;
    }

private:
    QStringList m_scratched;
};

} // namespace

// Most tests start the tuxelan binary through check() and compare its exit status and output with
// what the sample disc should give; readErrorsMakeFilesUnreadable calls DiscCheck in this process
// instead. Qt Test runs the slots in the order they are declared, and that order matters:
// reports_data makes the damaged copy that jsonSaysTheSame checks again. m_dir and m_courseFiles
// are shared by the tests and set up before the first of them.
class TestDiscCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void checksEveryFileTheSampleDiscHolds();
    void filesBelongToTheirChapters();
    void reports_data();
    void reports();
    void jsonSaysTheSame();
    void cutOffImageReadsWhatItHolds();
    void readErrorsMakeFilesUnreadable();
    void keyAsFound_data();
    void keyAsFound();
    void progressOnlyOnATerminal();
    void decodesOnlyInConfinedProcesses();
    void commandLine_data();
    void commandLine();

private:
    Run check(const QStringList &arguments, const QString &configHome = {}, const QStringList &under = {});
    // A copy of the sample disc, whose files a test may remove, cut short or damage.
    QString discCopy(const QString &name);

    // Holds the disc copies, the cut image, the strace log and the data and config directories
    // given to the check. It is removed with the test object, so copies last from one test to the
    // next.
    QTemporaryDir m_dir;
    // The number of entries in the sample disc's own list. The expected verdicts are built from
    // it, so it has to be set before any data function runs.
    int m_courseFiles = 0;
};

void TestDiscCheck::initTestCase()
{
    // A skip in initTestCase skips the whole suite. With TUXELAN_SAMPLE_DISC unset the path looked
    // for is just /.complete, which normally ends in the same skip.
    if (!QFileInfo::exists(sampleDisc() + QStringLiteral("/.complete")))
        QSKIP("the sample disc has not been built");
    QVERIFY(m_dir.isValid());
    QString error;
    m_courseFiles = int(sampledisc::FileList::load(&error).entries().size());
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Runs "tuxelan --check" with the given arguments, waits for its end and returns its exit status
// and both outputs. It checks nothing itself; on a timeout or crash the default Run comes back
// with empty outputs, and a QProcess still running is killed when it goes out of scope.
Run TestDiscCheck::check(const QStringList &arguments, const QString &configHome, const QStringList &under)
{
    // As on a machine without a display: no window system is named at all.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Data and config go to the temporary directory, so the check neither changes the user's files
    // nor picks up a scrambleKey from the user's own tuxelan.conf, which would change the key line
    // and perhaps the result.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.isEmpty() ? m_dir.filePath(QStringLiteral("config")) : configHome);
    QProcess process;
    process.setProcessEnvironment(env);
    // `under` is a program that runs the check (strace and its options).
    const QStringList command = QStringList{qEnvironmentVariable("TUXELAN_BINARY"), QStringLiteral("--check")}
                                + arguments;
    // With `under` set, its first word becomes the program and the whole check command follows its
    // options, as in "strace -f ... tuxelan --check --disc ...".
    if (under.isEmpty())
        process.start(command.first(), command.mid(1));
    else
        process.start(under.first(), under.mid(1) + command);
    Run run;
    // waitForFinished also returns false when the program could not be started. While it waits,
    // QProcess keeps collecting both pipes, so a long report cannot block the check.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Returns the path of the copy, or an empty string if cp fails, which callers must test. The name
// must be new within m_dir: given an existing directory, cp -r would put the disc inside it, one
// level too deep.
QString TestDiscCheck::discCopy(const QString &name)
{
    const QString copy = m_dir.filePath(name);
    QProcess cp;
    // A real copy: links that lead out of a directory disc are not read.
    cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral("--reflink=auto"), sampleDisc(), copy});
    if (!cp.waitForFinished(60000) || cp.exitCode() != 0)
        return {};
    return copy;
}

// Compares the two lists in both directions, so a file the check leaves out and a file it expects
// in vain are each reported by name.
void TestDiscCheck::checksEveryFileTheSampleDiscHolds()
{
    const sampledisc::FileList list = sampledisc::FileList::load();
    QSet<QString> listed;
    for (const sampledisc::FileEntry &entry : list.entries())
        listed << entry.programPath.toLower();
    QSet<QString> checked;
    // A tail is a path without its drive letter, such as :\temp\star.avi. mid(2) drops the colon
    // and the first backslash, which gives the form the disc's list uses; both sides are lowered
    // because spellings may differ in case.
    for (const catalog::CourseFile &file : catalog::courseFiles())
        checked << file.tail.mid(2).toLower();
    QStringList notChecked = (listed - checked).values();
    QStringList notOnTheDisc = (checked - listed).values();
    notChecked.sort();
    notOnTheDisc.sort();
    QCOMPARE(notChecked, QStringList{});
    QCOMPARE(notOnTheDisc, QStringList{});
    // A repeated entry vanishes in a set, so the comparisons above cannot see it; the sizes of the
    // lists themselves can.
    QCOMPARE(catalog::courseFiles().size(), list.entries().size()); // each once
}

// Works out each file's chapter from its path alone and compares it with the one the catalog
// gives. Files under temp\disk3 belong to 3, temp\map\61.jpg to 6 by its first digit, and whatever
// matches no rule, such as temp\star.avi, to 0, the shared files.
void TestDiscCheck::filesBelongToTheirChapters()
{
    static const QRegularExpression chapterDirectory(QStringLiteral(R"(^:\\temp\\disk(\d)\\)"),
                                                     QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sectionBackground(QStringLiteral(R"(^:\\temp\\map\\(\d)\d\.jpg$)"));
    QStringList misplaced;
    for (const catalog::CourseFile &file : catalog::courseFiles()) {
        int expected = 0;
        if (const auto match = chapterDirectory.match(file.tail); match.hasMatch())
            expected = match.captured(1).toInt();
        else if (const auto background = sectionBackground.match(file.tail); background.hasMatch())
            expected = background.captured(1).toInt();
        else if (file.tail.compare(QLatin1String(R"(:\temp\map\bj02.jpg)"), Qt::CaseInsensitive) == 0)
            expected = 6; // Frm0601's background
        // Collected rather than compared one by one, so a single run names all the misplaced
        // files.
        if (file.chapter != expected)
            misplaced << QStringLiteral("%1 in chapter %2").arg(file.tail).arg(file.chapter);
    }
    QCOMPARE(misplaced, QStringList{});
}

// Builds the discs as well as the rows. The copies are made and damaged here, before the first row
// runs, and stay in m_dir afterwards.
void TestDiscCheck::reports_data()
{
    QTest::addColumn<QString>("disc");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("faults");

    const QString all = QStringLiteral("all %1 files of chapters 1-8 are present and readable").arg(m_courseFiles);
    QTest::newRow("sample disc") << sampleDisc() << 0 << all << QStringList{};
    // The image may not have been built, so its row is added only if it exists. It expects exactly
    // the verdict of the directory disc.
    if (QFileInfo::exists(sampleImage()))
        QTest::newRow("its image") << sampleImage() << 0 << all << QStringList{};

    // Removed, cut short and damaged files, of several kinds and chapters.
    const QString damaged = discCopy(QStringLiteral("damaged"));
    QVERIFY(!damaged.isEmpty());
    QVERIFY(QFile::remove(onDisc(damaged, QStringLiteral(R"(temp\menu\zt.jpg)"))));
    QVERIFY(QFile::remove(onDisc(damaged, QStringLiteral(R"(temp\disk3\map\2a\01.song)"))));
    QVERIFY(QFile::remove(onDisc(damaged, QStringLiteral(R"(temp\disk3\wav\nrty-2.wav)"))));
    // Keeps the first `keep` bytes of the file. These files stay present and readable, so the
    // check can find them at fault only by decoding them.
    const auto cut = [&](const QString &programPath, qsizetype keep) {
        const QString path = onDisc(damaged, programPath);
        writeFile(path, readFile(path).left(keep));
    };
    cut(QStringLiteral(R"(temp\map\31.jpg)"), 300);
    cut(QStringLiteral(R"(temp\disk5\avi\1a\00.avi)"), 100);
    cut(QStringLiteral(R"(temp\disk1\map\dx5\02-1.bmw)"), 400);
    // Bytes from a fixed formula, so the damage is the same in every run: i = 1 gives 7919 >> 3 =
    // 989, whose low byte is 221. The largest product, 19999 * 7919, is about 158 million and fits
    // an int.
    QByteArray garbage(20000, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) >> 3);
    writeFile(onDisc(damaged, QStringLiteral(R"(temp\disk7\wav\01.wav)")), garbage);
    writeFile(onDisc(damaged, QStringLiteral(R"(temp\disk4\map\2a\01.song)")), garbage);
    writeFile(onDisc(damaged, QStringLiteral(R"(temp\pen_l.cur)")), garbage.left(500));
    // The verdict counts by chapter, not by directory: temp\map\31.jpg is the undecodable file of
    // chapter 3, while zt.jpg and pen_l.cur are shared. The counts add up to the nine faults
    // listed, which stand in the order listedFaults sorts them.
    QTest::newRow("copy with files removed, cut short and damaged")
        << damaged << 1
        << QStringLiteral("shared files: 1 file missing, 1 file not decodable; chapter 1: 1 file not decodable; "
                          "chapter 3: 2 files missing, 1 file not decodable; chapter 4: 1 file not decodable; "
                          "chapter 5: 1 file not decodable; chapter 7: 1 file not decodable, see above")
        << QStringList{QStringLiteral(R"(missing temp/disk3/map/2a/01.song)"),
                       QStringLiteral(R"(missing temp/disk3/wav/nrty-2.wav)"),
                       QStringLiteral(R"(missing temp/menu/zt.jpg)"),
                       QStringLiteral(R"(not decodable temp/disk1/map/dx5/02-1.bmw)"),
                       QStringLiteral(R"(not decodable temp/disk4/map/2a/01.song)"),
                       QStringLiteral(R"(not decodable temp/disk5/avi/1a/00.avi)"),
                       QStringLiteral(R"(not decodable temp/disk7/wav/01.wav)"),
                       QStringLiteral(R"(not decodable temp/map/31.jpg)"),
                       QStringLiteral(R"(not decodable temp/pen_l.cur)")};

    // The first disc of the two: chapters 1 to 5 and what every disc holds.
    const QString half = discCopy(QStringLiteral("half"));
    QVERIFY(!half.isEmpty());
    // onDisc translates file paths, so a made-up file x is appended to the directory and path()
    // takes it off again, leaving the directory in the disc's spelling.
    for (const QString &directory : {QStringLiteral("disk6"), QStringLiteral("disk7"), QStringLiteral("disk8")})
        QVERIFY(QDir(QFileInfo(onDisc(half, QStringLiteral(R"(temp\)") + directory + QStringLiteral(R"(\x)"))).path())
                    .removeRecursively());
    // These section backgrounds belong to chapters 6 and 7 but lie in temp\map, so removing the
    // chapter directories does not reach them. bj02.jpg counts for chapter 6. Left in place, they
    // would still be there in a disc meant to end at chapter 5.
    for (const char *background : {"61", "62", "63", "71", "72", "73", "74", "bj02"})
        QVERIFY(QFile::remove(onDisc(half, QStringLiteral(R"(temp\map\%1.jpg)").arg(QLatin1String(background)))));
    // The expected number is counted on the copy itself. Counting under temp leaves out the
    // .complete marker at the top, which is not a course file.
    int remaining = 0;
    for (QDirIterator it(half + QStringLiteral("/temp"), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++remaining;
    // The status is 0: chapters that are absent as a whole are taken to be on the other disc and
    // are not reported as missing files.
    QTest::newRow("half disc")
        << half << 0
        << QStringLiteral("all %1 files of chapters 1-5 are present and readable (chapters 6-8 are on the other disc)")
               .arg(remaining)
        << QStringList{};
}

void TestDiscCheck::reports()
{
    QFETCH(QString, disc);
    QFETCH(int, status);
    QFETCH(QString, verdict);
    QFETCH(QStringList, faults);
    const Run run = check({QStringLiteral("--disc"), disc});
    // QVERIFY2 rather than QCOMPARE, so a wrong status prints the report as well. "exit -1" there
    // means the check did not end normally.
    QVERIFY2(run.status == status, qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.status).arg(run.out, run.err)));
    QCOMPARE(lastLine(run.out), verdict);
    QCOMPARE(listedFaults(run.out), faults);
    QVERIFY2(run.out.contains(QStringLiteral("d: ") + disc), qPrintable(run.out));
}

// Runs the check twice on the same damaged copy, once for text and once for JSON, and holds the
// two against each other. Run by itself, without reports before it, this test stops at the
// directory check.
void TestDiscCheck::jsonSaysTheSame()
{
    const QString disc = m_dir.filePath(QStringLiteral("damaged"));
    QVERIFY2(QFileInfo(disc).isDir(), "made by reports_data");
    const Run text = check({QStringLiteral("--disc"), disc});
    const Run json = check({QStringLiteral("--json"), QStringLiteral("--disc"), disc});
    QCOMPARE(json.status, text.status);
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + json.out));
    QCOMPARE(document.value(QStringLiteral("verdict")).toString(), lastLine(text.out));
    QCOMPARE(document.value(QStringLiteral("complete")).toBool(), false);
    QCOMPARE(document.value(QStringLiteral("disc")).toString(), disc);
    // All eight chapters are expected although chapter 3 lacks files: single missing files do not
    // take a chapter off the disc.
    QCOMPARE(document.value(QStringLiteral("chapters")).toArray(), (QJsonArray{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(document.value(QStringLiteral("files")).toInt(), m_courseFiles);
    QStringList faults;
    int counted = 0;
    for (const QJsonValue &group : document.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject g = group.toObject();
        // The count's key is "undecodable", but a fault's status has to read "not decodable", as
        // in the text report, or the comparison of the sorted lists below fails.
        counted += g.value(QStringLiteral("missing")).toInt() + g.value(QStringLiteral("unreadable")).toInt()
                   + g.value(QStringLiteral("undecodable")).toInt();
        for (const QJsonValue &fault : g.value(QStringLiteral("faults")).toArray())
            faults << fault.toObject().value(QStringLiteral("status")).toString() + QLatin1Char(' ')
                          + fault.toObject().value(QStringLiteral("path")).toString();
    }
    faults.sort();
    QCOMPARE(faults, listedFaults(text.out));
    // Ties each group's numbers to its list of faults, so a count cannot drift from the files it
    // stands for.
    QCOMPARE(counted, int(faults.size()));
}

void TestDiscCheck::cutOffImageReadsWhatItHolds()
{
    if (!QFileInfo::exists(sampleImage()))
        QSKIP("the sample disc's image has not been built (xorriso is missing)");
    const QByteArray image = readFile(sampleImage());
    const QString cut = m_dir.filePath(QStringLiteral("cut.iso"));
    // Keeps six tenths of the image and 1000 bytes more: of 100,000,000 bytes, 60,001,000 remain.
    // Enough must be left for the directory and some whole files, and enough lost that others
    // fail.
    writeFile(cut, image.left(image.size() * 6 / 10 + 1000));
    const Run json = check({QStringLiteral("--json"), QStringLiteral("--disc"), cut});
    QCOMPARE(json.status, 1);
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // Output that is not JSON parses to an empty object, over which the loops below would run
    // without a word; this shows what the check printed instead.
    QVERIFY2(!document.isEmpty(), qPrintable(json.out + json.err));
    QSet<QString> unreadable;
    for (const QJsonValue &group : document.value(QStringLiteral("groups")).toArray())
        for (const QJsonValue &fault : group.toObject().value(QStringLiteral("faults")).toArray()) {
            // Past the cut a file cannot be read; before it, everything is whole.
            QCOMPARE(fault.toObject().value(QStringLiteral("status")).toString(), QStringLiteral("unreadable"));
            unreadable << fault.toObject().value(QStringLiteral("path")).toString().toLower();
        }
    // The cut has to fall among the files. With none unreadable, or all of them, the comparison
    // below would prove only half of what it is for.
    QVERIFY2(!unreadable.isEmpty() && unreadable.size() < m_courseFiles,
             qPrintable(QStringLiteral("%1 of %2 files unreadable").arg(unreadable.size()).arg(m_courseFiles)));
    // What the check passed reads from the cut image exactly as from the disc.
    QString error;
    // Opens the same cut image in this process, to test the check's answers against what ImageRoot
    // really gives.
    const auto root = ImageRoot::open(cut, &error);
    QVERIFY2(root, qPrintable(error));
    int whole = 0;
    for (const catalog::CourseFile &file : catalog::courseFiles()) {
        const QString tail = file.tail.mid(2);
        const auto device = root->openRead(tail.split(QLatin1Char('\\')));
        // Holds both ways: a file reported unreadable must fail to open, and one that passed must
        // open. The tail is brought to the report's form first, with forward slashes and in lower
        // case.
        QCOMPARE(!device, unreadable.contains(QString(tail).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower()));
        if (!device)
            continue;
        QVERIFY2(device->readAll() == readFile(onDisc(sampleDisc(), tail)), qPrintable(tail));
        ++whole;
    }
    // Every course file is either whole or reported. A reported path that is no course file would
    // not be met in the loop and would make this sum too large.
    QCOMPARE(whole + unreadable.size(), m_courseFiles);
    QVERIFY(lastLine(json.err).contains(QStringLiteral("past the end of the image")) || json.err.contains(QStringLiteral("cut off")));
}

// A directory disc cannot be made to fail its reads, so the check runs in this process on a
// ScratchedRoot mapped as drive d, with the probe given to it directly.
void TestDiscCheck::readErrorsMakeFilesUnreadable()
{
    const QStringList scratched{QStringLiteral(R"(temp\star.avi)"), QStringLiteral(R"(temp\disk6\map\1-01.song)")};
    DriveMap drives;
    drives.map(QLatin1Char('d'), std::make_shared<ScratchedRoot>(sampleDisc(), scratched));
    const FileServices files(drives);
    DiscCheck::Input input;
    input.letter = QLatin1Char('d');
    input.drive = sampleDisc();
    input.probe = &probeMedium;
    int calls = 0;
    const DiscCheck::Result result = DiscCheck::run(files, input, [&](int, int, qint64, qint64) { ++calls; });
    QStringList unreadable;
    for (const DiscCheck::File &file : result.files) {
        if (file.status == DiscCheck::Status::Ok)
            continue;
        QCOMPARE(file.status, DiscCheck::Status::Unreadable);
        // The files open and give their first half before the error, so the reason must speak of a
        // read error after some bytes, not of a file that failed to open.
        QVERIFY2(file.reason.startsWith(QStringLiteral("a read error after ")), qPrintable(file.reason));
        unreadable << file.file.tail.mid(2);
    }
    unreadable.sort(Qt::CaseInsensitive);
    QCOMPARE(unreadable, (QStringList{QStringLiteral(R"(temp\disk6\map\1-01.song)"), QStringLiteral(R"(temp\star.avi)")}));
    QCOMPARE(result.exitStatus(), 1);
    QCOMPARE(result.verdict(), QStringLiteral("shared files: 1 file unreadable; chapter 6: 1 file unreadable, see above"));
    // The progress callback must come at least once for each file, the failing ones included;
    // further calls within a file are allowed.
    QVERIFY(calls >= int(result.files.size()));
    // The chapter marker that cannot be read still says which chapters the disc holds.
    QCOMPARE(result.chapters, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

void TestDiscCheck::keyAsFound_data()
{
    QTest::addColumn<QString>("configured"); // tuxelan.conf's scrambleKey, or empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");
    // Only the digits are put in upper case, not the 0x before them, because the report's key line
    // is compared letter by letter.
    const QString sample = QStringLiteral("0x%1").arg(QString::number(sampledisc::kSampleScrambleKey, 16).toUpper());
    QTest::newRow("inferred") << QString() << 0 << QStringLiteral("Key:         %1, inferred from temp/map/end.song").arg(sample);
    // The expected text stops after "set in " because the path that follows lies in a temporary
    // directory whose name differs in each run.
    QTest::newRow("configured, the disc's own") << sample << 0 << QStringLiteral("Key:         %1, set in ").arg(sample);
    // A wrong key set by the user: no scrambled picture decodes.
    QTest::newRow("configured, a wrong one") << QStringLiteral("0x1111") << 1 << QStringLiteral("Key:         0x1111, set in ");
}

void TestDiscCheck::keyAsFound()
{
    QFETCH(QString, configured);
    QFETCH(int, status);
    QFETCH(QString, line);
    // A new config directory for each row, so that a key set by one row cannot reach the next.
    // Without a configured key no file is written, and the check has to infer the key from the
    // disc.
    QTemporaryDir config;
    if (!configured.isEmpty()) {
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("tuxelan"))));
        writeFile(config.filePath(QStringLiteral("tuxelan/tuxelan.conf")), "[disc]\nscrambleKey=" + configured.toLatin1() + "\n");
    }
    const Run run = check({QStringLiteral("--disc"), sampleDisc()}, config.path());
    QCOMPARE(run.status, status);
    QVERIFY2(run.out.contains(line), qPrintable(run.out.left(600)));
    if (status != 0)
        QVERIFY2(run.out.contains(QStringLiteral("not a picture that decodes after descrambling with the key 0x1111")),
                 qPrintable(run.out.left(2000)));
}

void TestDiscCheck::progressOnlyOnATerminal()
{
    // QProcess connects both outputs to pipes, so here the check sees no terminal on either.
    const Run piped = check({QStringLiteral("--disc"), sampleDisc()});
    QCOMPARE(piped.status, 0);
    QVERIFY2(!piped.err.contains(QStringLiteral("checking:")) && !piped.out.contains(QLatin1Char('\r')), qPrintable(piped.err));

    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed: no terminal to run the check on");
    // script runs the check on a pseudo-terminal of its own.
    QProcess process;
    const QString command = QStringLiteral("'%1' --check --disc '%2'").arg(qEnvironmentVariable("TUXELAN_BINARY"), sampleDisc());
    // -c runs the command, -e makes script return the command's exit status, which the comparison
    // below relies on, and -q leaves out script's own messages. The typescript goes to /dev/null.
    process.start(script, {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    QVERIFY(process.waitForFinished(120000));
    // The terminal carries the check's standard output and error as one stream, so the progress
    // and the verdict are both looked for here.
    const QString seen = QString::fromLocal8Bit(process.readAllStandardOutput());
    QCOMPARE(process.exitCode(), 0);
    // Each progress line starts with a carriage return and the escape sequence that clears to the
    // end of the line, so it overwrites the one before. "checking: 12 of %1 files, 3.4 of 56.7 MB"
    // would match, with the number of course files for %1.
    static const QRegularExpression progress(QStringLiteral(R"(\r\x1b\[Kchecking: \d+ of %1 files, [\d.]+ of [\d.]+ MB)").arg(m_courseFiles));
    QVERIFY2(progress.match(seen).hasMatch(), qPrintable(seen.left(400)));
    QVERIFY(seen.contains(QStringLiteral("are present and readable")));
}

// Under strace: every file is still checked, and every picture, cursor, clip and sound
// is decoded in a decoding process that installed its system call filter before it took
// its first message and opened no file after; the check confines itself and loads no
// codec. The decoding processes forked by the zygote install their own filter on top of
// the zygote's before their first message too, and the zygote takes nothing but their
// channels.
void TestDiscCheck::decodesOnlyInConfinedProcesses()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("needs strace");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Traced and sanitized at once, a decode can outlast the decoding deadline, and the
    // check then rightly names the file: this one is for the plain and confined suites.
    QSKIP("too slow under a sanitizer and strace together for the decoding deadline");
#endif
    const QString log = m_dir.filePath(QStringLiteral("check-strace.log"));
    // -f follows child processes and threads and puts the pid before each line of the log, on
    // which all the matching below rests. -y adds what a descriptor refers to, and -e limits the
    // log to the calls examined here.
    const Run run = check({QStringLiteral("--disc"), sampleDisc()}, QString(),
                          {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                           log, QStringLiteral("-y"), QStringLiteral("-e"),
                           QStringLiteral("trace=execve,clone,seccomp,landlock_restrict_self,openat,recvmsg")});
    QCOMPARE(run.status, 0);
    QVERIFY2(
        run.out.contains(QStringLiteral("all %1 files of chapters 1-8 are present and readable").arg(m_courseFiles)),
        qPrintable(run.out));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    // strace starts the check itself, so the log's first line is the check's own execve and begins
    // with its pid.
    const QString checker = lines.first().section(QLatin1Char(' '), 0, 0);
    static const QRegularExpression execDecoder(QStringLiteral("^(\\d+) +execve\\(\"[^\"]*/tuxelan-decoder\""));
    static const QRegularExpression pidOf(QStringLiteral("^(\\d+) "));
    // Matches only an openat that returned a descriptor; a refused one ends in "= -1" and does not
    // count. The codec pattern below ignores the result, so even a failed attempt to load a codec
    // is noticed.
    static const QRegularExpression openedFile(QStringLiteral("openat\\(.*\\) += \\d+"));
    static const QRegularExpression codec(QStringLiteral("openat\\(.*/lib(avcodec|avformat)"));
    // A process forked (no thread): its pid is the call's result, on the line that ends it.
    static const QRegularExpression forked(QStringLiteral("(clone\\(|<\\.\\.\\. clone resumed>).*\\) += (\\d+)$"));
    // A descriptor that came with a message (-y names what it is).
    static const QRegularExpression passedFd(QStringLiteral("cmsg_data=\\[\\d+<([^>]*)>"));
    // strace cuts a call that another process's line interrupts in two: "<unfinished ...>"
    // and "<... name resumed>".
    auto calls = [](const QString &line, const char *call) {
        return line.contains(QLatin1String(call) + QLatin1Char('('))
               || line.contains(QStringLiteral("<... %1 resumed>").arg(QLatin1String(call)));
    };
    // True where the call returned 0. The first half of a cut call ends in "<unfinished ...>" and
    // a failure in an error name, so neither passes.
    auto ends = [&](const QString &line, const char *call) {
        return calls(line, call) && line.endsWith(QLatin1String("= 0"));
    };
    // The decoding processes: those that run the decoding program, and those a zygote
    // forked (it runs it too), whose lines may come before the zygote's line that says so.
    QSet<QString> decoders;
    QSet<QString> zygotes;
    QSet<QString> forking; // a fork's call cut in two
    // The first pass only finds out which pids are decoding processes. The second judges every
    // line, and needs the complete set because a child's lines can precede the one that gives its
    // pid.
    for (const QString &line : lines) {
        const QString pid = pidOf.match(line).captured(1);
        if (const QRegularExpressionMatch exec = execDecoder.match(line); exec.hasMatch())
            decoders.insert(exec.captured(1));
        if (!decoders.contains(pid) || !calls(line, "clone"))
            continue;
        // The flags stand on the first half of a cut call and the child's pid on the second. "100
        // clone(... <unfinished ...>" notes 100, and "100 <... clone resumed>) = 101" then adds
        // 101. Without the note, a new thread's id would pass for a process.
        if (line.contains(QLatin1String("clone(")) && !line.contains(QLatin1String("CLONE_THREAD")))
            forking.insert(pid);
        if (const QRegularExpressionMatch child = forked.match(line); child.hasMatch() && forking.contains(pid)) {
            forking.remove(pid);
            decoders.insert(child.captured(2));
            zygotes.insert(pid);
        }
    }
    QSet<QString> filtering; // a filter's call cut in two by strace
    QSet<QString> filtered;
    QSet<QString> served;
    QStringList faults;
    bool checkerConfined = false;
    for (const QString &line : lines) {
        const QString pid = pidOf.match(line).captured(1);
        // A successful landlock_restrict_self by the check's own pid is what counts; the same call
        // in a decoding process does not.
        if (pid == checker && ends(line, "landlock_restrict_self"))
            checkerConfined = true;
        if (!decoders.contains(pid)) {
            if (codec.match(line).hasMatch())
                faults << QStringLiteral("a codec library loaded outside the decoding process: ") + line;
            continue;
        }
        if (line.contains(QLatin1String("seccomp(SECCOMP_SET_MODE_FILTER")))
            filtering.insert(pid);
        // The pid counts as filtered only once the call has returned 0, on the same line or on the
        // resumed one. A forked process starts out unfiltered here, although it inherits the
        // zygote's filter, so it must be seen installing its own.
        if (filtering.contains(pid) && ends(line, "seccomp"))
            filtered.insert(pid);
        // Media would show as RIFF, the first bytes of AVI and WAV files, or as a passed
        // descriptor that is not a socket.
        if (zygotes.contains(pid)) {
            // A zygote decodes nothing: it takes the channels of the processes it forks.
            if (calls(line, "recvmsg")
                && (line.contains(QLatin1String("RIFF"))
                    || (passedFd.match(line).hasMatch()
                        && !passedFd.match(line).captured(1).startsWith(QLatin1String("socket:")))))
                faults << QStringLiteral("the zygote took more than a channel: ") + line;
            if (line.contains(QLatin1String("recvmsg(")) && !filtered.contains(pid))
                faults << QStringLiteral("the zygote took a message before its filter: ") + line;
        } else if (line.contains(QLatin1String("recvmsg("))) {
            // Judged at the line where recvmsg begins, since a process already waiting for a
            // message when its filter goes in would have called it too early.
            served.insert(pid);
            if (!filtered.contains(pid))
                faults << QStringLiteral("a decoding process took a message before its filter: ") + line;
        }
        if (filtered.contains(pid) && openedFile.match(line).hasMatch())
            faults << QStringLiteral("a confined decoding process opened a file: ") + line;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // The pictures' processes, and one for each clip and sound.
    QVERIFY2(served.size() > 2, qPrintable(QString::number(served.size())));
    QVERIFY(served.size() <= decoders.size());
    // They were forked by the zygote, which the check started.
    QVERIFY2(zygotes.size() == 1 && served.size() == decoders.size() - 1,
             qPrintable(QStringLiteral("%1 zygotes, %2 of %3 decoding processes served")
                            .arg(zygotes.size())
                            .arg(served.size())
                            .arg(decoders.size())));
    QVERIFY(checkerConfined);
}

void TestDiscCheck::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("--help names the check") << QStringList{"--help"} << 0 << "--check          checks the disc";
    QTest::newRow("--json without --check") << QStringList{"--json"} << 2 << "--json goes with --check";
    QTest::newRow("a disc that is not there") << QStringList{"--check", "--disc", "/nonexistent/disc"} << 2
                                              << "/nonexistent/disc: no such directory";
    QTest::newRow("no disc anywhere") << QStringList{"--check", "--drive", "c=/tmp"} << 1 << "no drive holds the disc";
}

// Starts the binary directly instead of through check(), because some rows leave out --check. Both
// outputs are joined, so a row does not fix which of them carries the message.
void TestDiscCheck::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("TUXELAN_BINARY"), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString all = QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(all.contains(said), qPrintable(all));
}

// The guiless main creates a QCoreApplication, so the test program needs no display either.
QTEST_GUILESS_MAIN(TestDiscCheck)
#include "tst_disccheck.moc"
