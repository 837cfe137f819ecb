// Checks the sample disc against its file list: every listed file is there, in the
// disc's spelling, with the content its kind promises; and the list's notation and
// the generator's safe replacement work.

#include "sampledisc/discwriter.h"
#include "sampledisc/entrywriter.h"
#include "sampledisc/filelist.h"
#include "sampledisc/samplekey.h"

#include "core/scramble.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLineF>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace sampledisc;

namespace {

// Turns a host path into the form used by FileEntry::discPath, so that the two can be compared as
// strings: with root /d, /d/temp/map/a.jpg becomes temp\map\a.jpg. Letter case is kept, because
// the callers check spelling too.
QString relativeBackslashPath(const QString &root, const QString &hostPath)
{
    return QDir(root).relativeFilePath(hostPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// The disc's files found by a backslash path, each component matched ignoring
// letter case, as the program must find them. Independent of the program's own
// lookup, which is someone else's code under test.
class CaseBlindLookup {
public:
    explicit CaseBlindLookup(const QString &root) : m_root(root) {}

    // Host path of the file, or an empty string.
    QString find(const QString &backslashPath)
    {
        // Grows by one matched component at a time, each in the spelling found on the disc. The
        // result therefore shows how the disc really spells the path, whatever case the caller
        // used.
        QString dir = m_root;
        const QStringList components = backslashPath.split(QLatin1Char('\\'));
        for (qsizetype i = 0; i < components.size(); ++i) {
            const QString match = matchIn(dir, components.at(i));
            // The first component without a match ends the search. An empty component, as from a
            // doubled or leading backslash, matches no directory entry and ends it as well.
            if (match.isEmpty())
                return {};
            dir += QLatin1Char('/') + match;
        }
        // A path whose last component names a directory counts as not found.
        return QFileInfo(dir).isFile() ? dir : QString();
    }

private:
    // Returns the entry as the disc spells it, or an empty string. If two entries differ only in
    // case, the first one listed wins; the directory walk in discHoldsExactlyTheListedFiles is
    // what rules such pairs out.
    QString matchIn(const QString &dir, const QString &name)
    {
        // Each directory is listed once and kept under its host path. That path is built from
        // matched names, so requests for Disk1 and disk1 share one listing.
        auto listed = m_listings.find(dir);
        if (listed == m_listings.end())
            listed = m_listings.insert(
                dir, QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        for (const QString &entry : *listed)
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return entry;
        return {};
    }

    QString m_root;
    // Listings by host directory. They are not refreshed, so the disc must not change while a
    // lookup object is in use.
    QHash<QString, QStringList> m_listings;
};

// The first 32x32 image of a .cur file as the format defines it, read here without
// the program's cursor loader.
struct CursorFile {
    // Starts at a value the test does not accept for reserved, so a file too short to be read
    // fails the first comparison instead of passing as zero.
    quint16 reserved = 0xFFFF, type = 0, count = 0;
    int width = 0, height = 0;
    QPoint hotspot;
    quint32 bytesInRes = 0, imageOffset = 0;
    quint32 headerSize = 0;
    qint32 dibWidth = 0, dibHeight = 0;
    quint16 planes = 0, bitCount = 0;
    QList<QPoint> opaque; // pixels the AND mask leaves visible

    // Reports no error of its own: a file that is too short leaves the remaining fields at their
    // defaults and opaque empty, and the comparisons in the test catch that.
    static CursorFile read(const QByteArray &bytes)
    {
        CursorFile c;
        // The smallest size worth reading: 6 bytes of file header, 16 of directory entry and 40 of
        // bitmap header.
        if (bytes.size() < 62)
            return c;
        const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
        c.reserved = qFromLittleEndian<quint16>(d);
        c.type = qFromLittleEndian<quint16>(d + 2);
        c.count = qFromLittleEndian<quint16>(d + 4);
        // The directory stores width and height in one byte each, which cannot hold 256, so the
        // format writes 0 for it.
        c.width = d[6] ? d[6] : 256;
        c.height = d[7] ? d[7] : 256;
        // In a cursor these two fields hold the hotspot; an icon keeps its planes and bit count in
        // the same place.
        c.hotspot = QPoint(qFromLittleEndian<quint16>(d + 10), qFromLittleEndian<quint16>(d + 12));
        c.bytesInRes = qFromLittleEndian<quint32>(d + 14);
        c.imageOffset = qFromLittleEndian<quint32>(d + 18);
        // The offset comes from the file, so the 40 header bytes read below must be shown to lie
        // inside it. The sum is made in 64 bits because a large 32-bit offset would wrap round and
        // pass.
        if (qint64(c.imageOffset) + 40 > bytes.size())
            return c;
        const uchar *h = d + c.imageOffset;
        c.headerSize = qFromLittleEndian<quint32>(h);
        c.dibWidth = qFromLittleEndian<qint32>(h + 4);
        c.dibHeight = qFromLittleEndian<qint32>(h + 8);
        c.planes = qFromLittleEndian<quint16>(h + 12);
        c.bitCount = qFromLittleEndian<quint16>(h + 14);
        quint32 colours = qFromLittleEndian<quint32>(h + 32);
        // A colour count of 0 stands for the full palette at depths up to 8 bits: 4 bits give 16
        // entries. Deeper images have no implied palette.
        if (colours == 0 && c.bitCount <= 8)
            colours = 1u << c.bitCount;
        // Bitmap rows are padded to whole 32-bit words. A row 32 pixels wide takes 16 bytes at 4
        // bits per pixel and 4 bytes in the one-bit mask.
        const int xorStride = ((c.width * c.bitCount + 31) / 32) * 4;
        const int andStride = ((c.width + 31) / 32) * 4;
        // The mask follows the bitmap header, the palette and the colour rows. For a 32x32 image
        // at 4 bits with offset 22 this gives 22 + 40 + 64 + 512 = 638. The height is the
        // directory's, since dibHeight counts colour rows and mask rows together.
        const qint64 andStart = c.imageOffset + c.headerSize + colours * 4 + xorStride * c.height;
        // Without the whole mask in the file no pixel is collected, and the test then fails on the
        // size of opaque.
        if (andStart + qint64(andStride) * c.height > bytes.size())
            return c;
        for (int y = 0; y < c.height; ++y) {
            const uchar *row = d + andStart + qint64(c.height - 1 - y) * andStride; // bottom-up
            // The highest bit of a mask byte is its leftmost pixel, so x = 10 tests bit 0x20 of
            // row[1]. A cleared bit is a pixel of the cursor, a set one lets the screen through.
            for (int x = 0; x < c.width; ++x)
                if (!(row[x / 8] & (0x80 >> (x % 8))))
                    c.opaque.append(QPoint(x, y));
        }
        return c;
    }
};

// Opens a media file and reads its stream information. An empty result means success, and the
// caller then owns *out and must close it; otherwise the result says what failed and *out is left
// untouched.
QString streamsOf(const QString &path, AVFormatContext **out)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return QStringLiteral("libavformat cannot open it");
    if (avformat_find_stream_info(format, nullptr) < 0) {
        // From here on the context is open, so this failure has to close it. When the open call
        // itself fails, libavformat has already freed it.
        avformat_close_input(&format);
        return QStringLiteral("libavformat finds no stream information");
    }
    *out = format;
    return {};
}

// Lets a unique_ptr own a format context. The QtTest checks return from the function when they
// fail, so a close call at the end of the loop body would be skipped. The pointer is a local copy
// because avformat_close_input wants its address and sets it to null.
struct FormatCloser {
    void operator()(AVFormatContext *format) const { avformat_close_input(&format); }
};

// Maps the list's clip codecs to the identifiers libavformat reports. A new ClipCodec needs a case
// here; without one it falls through to AV_CODEC_ID_NONE and the clip comparison fails.
AVCodecID codecIdOf(ClipCodec codec)
{
    switch (codec) {
    case ClipCodec::Cinepak: return AV_CODEC_ID_CINEPAK;
    case ClipCodec::MsVideo1: return AV_CODEC_ID_MSVIDEO1;
    case ClipCodec::Mjpeg: return AV_CODEC_ID_MJPEG;
    case ClipCodec::MsRle: return AV_CODEC_ID_MSRLE;
    case ClipCodec::Raw: return AV_CODEC_ID_RAWVIDEO;
    }
    return AV_CODEC_ID_NONE;
}

// The same mapping for files that hold sound only. The sound track of a clip has its own type,
// ClipSound, and is compared directly in clipsAndSoundsHaveTheirStreams.
AVCodecID codecIdOf(SoundCodec codec)
{
    switch (codec) {
    case SoundCodec::PcmU8: return AV_CODEC_ID_PCM_U8;
    case SoundCodec::PcmS16: return AV_CODEC_ID_PCM_S16LE;
    case SoundCodec::ImaAdpcm: return AV_CODEC_ID_ADPCM_IMA_WAV;
    case SoundCodec::MsAdpcm: return AV_CODEC_ID_ADPCM_MS;
    }
    return AV_CODEC_ID_NONE;
}

} // namespace

// initTestCase fills m_list and m_disc, and the other tests only read them. Tests that need a
// faulty list or a directory to overwrite make their own, so the shared disc stays as it was
// written.
class TestSampleDisc : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void notation_data();
    void notation();
    void faultyListsAreRefused_data();
    void faultyListsAreRefused();

    void discHoldsExactlyTheListedFiles();
    void spellingsOfTheProgramReachOneFile_data();
    void spellingsOfTheProgramReachOneFile();
    void entriesOfTheTables_data();
    void entriesOfTheTables();

    void scrambledPicturesNeedTheSampleKey();
    void plainPicturesHaveTheirListedSize();
    void clipsAndSoundsHaveTheirStreams();
    void cursorIsAPenWithTheHotspotAtItsTip();

    void replacingKeepsForeignDirectoriesAndSwapsOldDiscs();
    void commandLineErrors_data();
    void commandLineErrors();

private:
    // The pointers refer to entries of m_list, which must not be assigned again while they are in
    // use.
    QList<const FileEntry *> entriesOf(FileKind kind) const;

    // Holds the disc only if the environment names none, and removes it when the test object goes.
    QTemporaryDir m_scratch;
    QString m_disc;
    FileList m_list;
};

// QtTest runs this first and skips the other tests if it fails, so they can rely on a loaded list
// and a complete disc.
void TestSampleDisc::initTestCase()
{
    QString error;
    m_list = FileList::load(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Many checks below are loops over the entries, and with an empty list they would pass without
    // checking anything.
    QVERIFY(!m_list.entries().isEmpty());

    // The build writes the disc and names it; run on its own, the test writes one.
    m_disc = qEnvironmentVariable("TUXELAN_SAMPLE_DISC");
    if (m_disc.isEmpty()) {
        QVERIFY(m_scratch.isValid());
        m_disc = m_scratch.filePath(QStringLiteral("disc"));
        QVERIFY2(DiscWriter(m_list).replace(m_disc, nullptr, &error), qPrintable(error));
    }
    // Asked of a disc named by the environment and of one just written alike, so a wrong path or a
    // half-written disc is reported here once and not as many missing files later.
    QVERIFY2(QFile::exists(m_disc + QLatin1Char('/') + DiscWriter::completeMarker()),
             qPrintable(m_disc + QStringLiteral(" holds no complete sample disc")));
}

QList<const FileEntry *> TestSampleDisc::entriesOf(FileKind kind) const
{
    QList<const FileEntry *> found;
    for (const FileEntry &entry : m_list.entries())
        if (entry.kind == kind)
            found.append(&entry);
    return found;
}

// ---------------------------------------------------------------- the list's notation

void TestSampleDisc::notation_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<QStringList>("programPaths");
    QTest::addColumn<QStringList>("discPaths");
    // Roles are compared after $1 and $2 have been replaced by the text of the first and second
    // brace group.
    QTest::addColumn<QStringList>("roles");

    // The bound 08 has two digits, so the range yields 08, 09, 10, 11. $1 stands for the text as
    // it was put into the name, leading zero included.
    QTest::newRow("range keeps the width of its first bound")
        << "a\\{08..11}.jpg jpeg 10x10 item $1" << ""
        << QStringList{"a\\08.jpg", "a\\09.jpg", "a\\10.jpg", "a\\11.jpg"}
        << QStringList{"a\\08.jpg", "a\\09.jpg", "a\\10.jpg", "a\\11.jpg"}
        << QStringList{"item 08", "item 09", "item 10", "item 11"};
    // The first group changes slowest: 1 with nothing, 1 with b, then 0 with nothing, 0 with b. An
    // empty value is a value like the others and leaves $2 empty, hence the role "1 .".
    QTest::newRow("lists, an empty value, two groups in order")
        << "m\\{1,0}{,b}.song scrambled/jpeg 10x10 $1 $2." << ""
        << QStringList{"m\\1.song", "m\\1b.song", "m\\0.song", "m\\0b.song"}
        << QStringList{"m\\1.song", "m\\1b.song", "m\\0.song", "m\\0b.song"}
        << QStringList{"1 .", "1 b.", "0 .", "0 b."};
    // A range may be one item of a list, so {07..08,15} gives three values, not two.
    QTest::newRow("ranges inside a list")
        << "m\\{07..08,15}b.song scrambled/bmp 10x10 x" << ""
        << QStringList{"m\\07b.song", "m\\08b.song", "m\\15b.song"}
        << QStringList{"m\\07b.song", "m\\08b.song", "m\\15b.song"}
        << QStringList{"x", "x", "x"};
    // The second rule's target still says disk1, yet the disc path becomes temp\DISK1\Map: each
    // rule contributes its last component and the one above it comes from its own rule. The first
    // rule also covers Disk1 in the second line, while the program paths keep their own spelling.
    QTest::newRow("a spelling rule renames its last component only")
        << "temp\\disk1\\map\\a.jpg jpeg 10x10 r\ntemp\\Disk1\\b.wav wav/ima/speech 2s r"
        << "temp\\disk1 temp\\DISK1\ntemp\\disk1\\map temp\\disk1\\Map"
        << QStringList{"temp\\disk1\\map\\a.jpg", "temp\\Disk1\\b.wav"}
        << QStringList{"temp\\DISK1\\Map\\a.jpg", "temp\\DISK1\\b.wav"}
        << QStringList{"r", "r"};
}

void TestSampleDisc::notation()
{
    QFETCH(QString, list);
    QFETCH(QString, spelling);
    QFETCH(QStringList, programPaths);
    QFETCH(QStringList, discPaths);
    QFETCH(QStringList, roles);

    FileList parsed;
    QString error;
    QVERIFY2(FileList::parse(list, spelling, &parsed, &error), qPrintable(error));
    // Collected in the order of the entries, so the comparisons below fix the order of expansion
    // as well as the values.
    QStringList gotProgram, gotDisc, gotRoles;
    for (const FileEntry &entry : parsed.entries()) {
        gotProgram << entry.programPath;
        gotDisc << entry.discPath;
        gotRoles << entry.role;
    }
    QCOMPARE(gotProgram, programPaths);
    QCOMPARE(gotDisc, discPaths);
    QCOMPARE(gotRoles, roles);
}

void TestSampleDisc::faultyListsAreRefused_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("spelling");
    // A part of the expected message, enough to tell one reason for refusal from another.
    QTest::addColumn<QString>("complaint");

    QTest::newRow("unknown kind") << "a\\x.jpg picture 10x10 r" << "" << "unknown kind";
    // The kind is made of known parts, but this pairing of codec and sound track is not accepted.
    QTest::newRow("sound track on MS RLE")
        << "a\\x.avi avi/msrle+pcm8 10x10 r" << "" << "unknown kind";
    QTest::newRow("size without height") << "a\\x.jpg jpeg 10x r" << "" << "bad size";
    // The length is given as 2 where the notation wants the unit as well, as in 2s.
    QTest::newRow("sound without seconds") << "a\\x.wav wav/u8/chime 2 r" << "" << "bad size";
    QTest::newRow("kind does not fit the name") << "a\\x.bmp jpeg 10x10 r" << "" << "does not fit";
    QTest::newRow("no role") << "a\\x.jpg jpeg 10x10" << "" << "want path";
    QTest::newRow("forward slashes") << "a/x.jpg jpeg 10x10 r" << "" << "backslashes";
    QTest::newRow("reversed range") << "a\\{5..3}.jpg jpeg 10x10 r" << "" << "bad range";
    QTest::newRow("unclosed brace") << "a\\{5..3.jpg jpeg 10x10 r" << "" << "braces";
    QTest::newRow("$2 without a second range") << "a\\{1..2}.jpg jpeg 10x10 $2" << "" << "$2";
    // The second line names a\x.jpg only once its braces are expanded, so duplicates must be
    // looked for after expansion and without regard to case.
    QTest::newRow("one file twice, in two cases")
        << "a\\X.jpg jpeg 10x10 r\na\\{x,y}.jpg jpeg 10x10 r" << "" << "listed twice";
    // The two files differ, but their directory would need two names on the disc. With a rule in
    // the spelling table such a pair is accepted, as the last row of notation_data shows.
    QTest::newRow("a directory spelled two ways")
        << "A\\x.jpg jpeg 10x10 r\na\\y.jpg jpeg 10x10 r" << "" << "spelled";
    QTest::newRow("a spelling rule that changes more than case")
        << "a\\x.jpg jpeg 10x10 r" << "a\\x.jpg a\\y.jpg" << "spelling table";
}

void TestSampleDisc::faultyListsAreRefused()
{
    QFETCH(QString, list);
    QFETCH(QString, spelling);
    QFETCH(QString, complaint);

    FileList parsed;
    QString error;
    QVERIFY(!FileList::parse(list, spelling, &parsed, &error));
    // Checking the reason as well keeps a row from passing because its list was refused for some
    // other fault.
    QVERIFY2(error.contains(complaint), qPrintable(error));
}

// ---------------------------------------------------------------- files and names

void TestSampleDisc::discHoldsExactlyTheListedFiles()
{
    // The check runs both ways: first from the list to the disc, then from the disc back to the
    // list. One lookup serves all entries so that each directory is read once.
    CaseBlindLookup lookup(m_disc);
    for (const FileEntry &entry : m_list.entries()) {
        const QString found = lookup.find(entry.programPath);
        QVERIFY2(!found.isEmpty(), qPrintable(entry.programPath + QStringLiteral(" is missing")));
        // Written in the disc's spelling, and that spelling only.
        QCOMPARE(relativeBackslashPath(m_disc, found), entry.discPath);
        // An empty file would satisfy the name checks, so its size is checked here; the kinds are
        // opened and examined in the tests further down.
        QVERIFY2(QFileInfo(found).size() > 0, qPrintable(entry.programPath));
    }

    // Nothing unlisted, and no directory with two names that differ only in case.
    QDirIterator walk(m_disc, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    // Lower-cased paths of files and directories alike, so Map beside map is caught even if the
    // files inside them have different names.
    QSet<QString> seen;
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString relative = relativeBackslashPath(m_disc, path);
        QVERIFY2(!seen.contains(relative.toLower()),
                 qPrintable(relative + QStringLiteral(" collides with another name")));
        seen.insert(relative.toLower());
        // The list names files, so directories are not looked up in it. The marker is the one file
        // on the disc that is allowed to be unlisted.
        if (walk.fileInfo().isFile() && relative != DiscWriter::completeMarker())
            QVERIFY2(m_list.find(relative),
                     qPrintable(relative + QStringLiteral(" is not listed")));
    }
}

void TestSampleDisc::spellingsOfTheProgramReachOneFile_data()
{
    // Places where the program itself spells one file in two ways.
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::newRow("Disk1 and disk1")
        << "temp\\Disk1\\map\\nrty.jpg" << "temp\\disk1\\map\\nrty.jpg";
    QTest::newRow("Disk6 and disk6")
        << "temp\\Disk6\\map\\1-01.song" << "temp\\disk6\\map\\1-01.song";
    QTest::newRow("fh.JPG and fh.jpg") << "temp\\menu\\fh.JPG" << "temp\\menu\\fh.jpg";
}

void TestSampleDisc::spellingsOfTheProgramReachOneFile()
{
    QFETCH(QString, one);
    QFETCH(QString, other);

    CaseBlindLookup lookup(m_disc);
    const QString found = lookup.find(one);
    QVERIFY2(!found.isEmpty(), qPrintable(one));
    // Compares the host paths found, so both spellings must lead to the same file and not to two
    // copies.
    QCOMPARE(lookup.find(other), found);
    // The disc matches at most one of them letter for letter, so that a lookup that
    // does not ignore case fails on the sample disc as it would on the real one.
    auto exact = [this](const QString &path) {
        return QFileInfo::exists(EntryWriter::hostPath(m_disc, path));
    };
    // This relies on a file system that tells case apart. Where names are matched without regard
    // to case both spellings exist and the check fails.
    QVERIFY2(!(exact(one) && exact(other)), qPrintable(found));
}

void TestSampleDisc::entriesOfTheTables_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("present");
    // The path serves as the row's name too, so a failure names the file directly.
    auto row = [](const char *path, bool present) {
        QTest::newRow(path) << QString::fromLatin1(path) << present;
    };

    // One-picture items of chapter 4 name their picture with or without b.
    row("temp\\disk4\\map\\4a\\12b.song", true);
    // The absent rows matter as much as the present ones: they fail if a brace group in the list
    // is written too wide and yields files that should not exist.
    row("temp\\disk4\\map\\4a\\12.song", false);
    row("temp\\disk4\\map\\4b\\20.song", true);
    row("temp\\disk4\\map\\4b\\20b.song", false);
    row("temp\\disk4\\map\\3a\\05.song", true);
    row("temp\\disk4\\map\\3a\\05b.song", false);
    // ... and those of chapter 3 without.
    row("temp\\disk3\\map\\4a\\01.song", true);
    row("temp\\disk3\\map\\4a\\01b.song", false);
    row("temp\\disk3\\map\\7b\\10b.song", false);
    row("temp\\disk3\\map\\7b\\11b.song", true);
    // Chapter 8 numbers its pictures 1 and 0, its clips 1 to 3.
    row("temp\\disk8\\map\\1.song", true);
    row("temp\\disk8\\map\\0.song", true);
    row("temp\\disk8\\map\\1b.song", true);
    row("temp\\disk8\\map\\0b.song", true);
    row("temp\\disk8\\map\\6.song", false);
    row("temp\\disk8\\avi\\3b.avi", true);
    row("temp\\disk8\\avi\\0.avi", false);
    // Lessons: page files from prefixes and PageCount.
    row("temp\\disk6\\wav\\2-7.wav", true);
    // Sounds number their pages without a leading zero and pictures with one, so page 7 is 2-7.wav
    // beside 2-07.song. The absent 2-08.song marks the end of the pages.
    row("temp\\disk6\\wav\\2-07.wav", false);
    row("temp\\disk6\\map\\2-07.song", true);
    row("temp\\disk6\\map\\2-08.song", false);
    row("temp\\disk7\\map\\jj04.song", true);
    row("temp\\disk7\\wav\\04.wav", true);
    row("temp\\disk7\\map\\jg07.song", true);
    row("temp\\disk7\\map\\jg08.song", false);
    // Chapter 7 clips begin with the letter l; its thumbnails are BMP files.
    row("temp\\disk7\\avi\\l9b.avi", true);
    // The same name with the digit one in place of the letter, an easy slip when editing the list.
    row("temp\\disk7\\avi\\19b.avi", false);
    row("temp\\disk7\\menu\\9_down.bmp", true);
    row("temp\\disk7\\map\\09-2b.song", true);
    // Chapter 1: "-1" on Frm0102 only, xmx13 beside xmx14, clip items without stills.
    row("temp\\disk1\\map\\dx5\\01-1.bmw", true);
    row("temp\\disk1\\map\\dx5\\01.bmw", false);
    row("temp\\disk1\\map\\zxx18\\01-1.bmw", false);
    // Picture 14 lies in map\xmx13, while its _up picture lies in menu\xmx14.
    row("temp\\disk1\\map\\xmx13\\14.bmw", true);
    row("temp\\disk1\\map\\xmx14\\14.bmw", false);
    row("temp\\disk1\\menu\\xmx14\\14_up.jpg", true);
    row("temp\\disk1\\avi\\xmx13\\07.bmp", false);
    row("temp\\disk1\\avi\\3.avi", true);
    // Markers and shell files.
    row("temp\\map\\song.jpg", true);
    row("temp\\map\\end.song", true);
    row("temp\\wave\\NRTY.wav", true);
}

void TestSampleDisc::entriesOfTheTables()
{
    QFETCH(QString, path);
    QFETCH(bool, present);

    // The list and the disc are asked separately, so a failure here points to the list and a
    // failure of the next check alone points to the files written.
    QCOMPARE(m_list.find(path) != nullptr, present);
    QCOMPARE(!CaseBlindLookup(m_disc).find(path).isEmpty(), present);
}

// ---------------------------------------------------------------- content

void TestSampleDisc::scrambledPicturesNeedTheSampleKey()
{
    const QList<const FileEntry *> scrambled = entriesOf(FileKind::Scrambled);
    // Both flags must be set by the end, which also keeps the test from passing when the list
    // holds no scrambled files.
    bool sawJpeg = false;
    bool sawBmp = false;
    for (const FileEntry *entry : scrambled) {
        const QString path = EntryWriter::hostPath(m_disc, entry->discPath);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QByteArray bytes = file.readAll();
        const QString what = entry->programPath;

        // If the picture loaded without its key, a program that forgot to unscramble would still
        // seem to work on this disc.
        QVERIFY2(QImage::fromData(bytes).isNull(),
                 qPrintable(what + QStringLiteral(" loads as it is")));
        // The key has to follow from the scrambled bytes, so this comes before the masks are
        // applied; the next call changes bytes in place.
        QCOMPARE(tuxelan::inferScrambleKey(bytes, bytes.size()), kSampleScrambleKey);

        tuxelan::applyScrambleMasks(bytes, kSampleScrambleKey);
        // The buffer reads straight from bytes, which must stay alive and unchanged until the
        // reader is done.
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // The format is asked before read(), because once the image has been read the reader
        // reports an empty format.
        QCOMPARE(reader.format(), entry->format == PictureFormat::Bmp ? QByteArray("bmp")
                                                                       : QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(what + QStringLiteral(": ") + reader.errorString()));
        QCOMPARE(image.size(), entry->size);
        (entry->format == PictureFormat::Bmp ? sawBmp : sawJpeg) = true;
    }
    QVERIFY2(sawJpeg && sawBmp, "the scrambled files should hold JPEG and BMP pictures alike");
}

void TestSampleDisc::plainPicturesHaveTheirListedSize()
{
    // Pictures and buttons are stored unscrambled, so both kinds are read directly from the file
    // and held to the same checks.
    const QList<const FileEntry *> pictures =
        entriesOf(FileKind::Picture) + entriesOf(FileKind::Button);
    for (const FileEntry *entry : pictures) {
        QImageReader reader(EntryWriter::hostPath(m_disc, entry->discPath));
        QCOMPARE(reader.format(), entry->format == PictureFormat::Bmp ? QByteArray("bmp")
                                                                       : QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(),
                 qPrintable(entry->programPath + QStringLiteral(": ") + reader.errorString()));
        QCOMPARE(image.size(), entry->size);
    }
}

void TestSampleDisc::clipsAndSoundsHaveTheirStreams()
{
    // Keeps libavformat's warnings out of the test output; errors are still printed.
    av_log_set_level(AV_LOG_ERROR);
    for (const FileEntry *entry : entriesOf(FileKind::Clip) + entriesOf(FileKind::Sound)) {
        const QString what = entry->programPath;
        AVFormatContext *opened = nullptr;
        const QString failure = streamsOf(EntryWriter::hostPath(m_disc, entry->discPath), &opened);
        QVERIFY2(failure.isEmpty(), qPrintable(what + QStringLiteral(": ") + failure));
        // Takes ownership before the first check that could leave the function, so the context is
        // closed on every path.
        const std::unique_ptr<AVFormatContext, FormatCloser> format(opened);

        // Both point into the open context and are good only while format lives. With several
        // streams of a type the last one would be kept, which is why the streams are counted too.
        const AVCodecParameters *video = nullptr;
        const AVCodecParameters *audio = nullptr;
        int videoStreams = 0, audioStreams = 0;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters *p = format->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
                video = p;
                ++videoStreams;
            } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
                audio = p;
                ++audioStreams;
            }
        }
        if (entry->kind == FileKind::Sound) {
            // Has to come before the comparisons: a count of one audio stream is what guarantees
            // that audio is not null.
            QVERIFY2(videoStreams == 0 && audioStreams == 1, qPrintable(what));
            QCOMPARE(audio->codec_id, codecIdOf(entry->soundCodec));
            QCOMPARE(audio->ch_layout.nb_channels, 1);
            // libavformat gives the duration in units of 1/AV_TIME_BASE second, so 2000000 becomes
            // 2.0.
            const double seconds = double(format->duration) / AV_TIME_BASE;
            // The tolerance leaves room for codecs such as ADPCM that store sound in whole blocks
            // and need not end exactly on the listed second.
            QVERIFY2(std::fabs(seconds - entry->seconds) < 0.1,
                     qPrintable(what + QStringLiteral(" lasts %1 s").arg(seconds)));
            continue;
        }
        const bool withSound = entry->clipSound != ClipSound::None;
        // A clip listed without sound must have no audio stream at all, not merely a silent one.
        QVERIFY2(videoStreams == 1 && audioStreams == (withSound ? 1 : 0), qPrintable(what));
        QCOMPARE(video->codec_id, codecIdOf(entry->clipCodec));
        // The expected size is asked of EntryWriter, so the test follows the writer's own rule for
        // frame sizes and does not repeat it.
        QCOMPARE(QSize(video->width, video->height), EntryWriter::clipFrameSize(*entry));
        // Every clip sound other than Pcm8 is expected to be 16-bit here, so a further ClipSound
        // value needs its own case.
        if (withSound)
            QCOMPARE(audio->codec_id, entry->clipSound == ClipSound::Pcm8 ? AV_CODEC_ID_PCM_U8
                                                                          : AV_CODEC_ID_PCM_S16LE);
    }
}

void TestSampleDisc::cursorIsAPenWithTheHotspotAtItsTip()
{
    const QList<const FileEntry *> cursors = entriesOf(FileKind::Cursor);
    // With exactly one cursor in the list, first() below is valid and no second cursor goes
    // unchecked.
    QCOMPARE(cursors.size(), 1);
    QFile file(EntryWriter::hostPath(m_disc, cursors.first()->discPath));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const CursorFile cursor = CursorFile::read(bytes);

    QCOMPARE(cursor.reserved, quint16(0));
    QCOMPARE(cursor.type, quint16(2)); // a cursor, not an icon
    QCOMPARE(cursor.count, quint16(1));
    QCOMPARE(QSize(cursor.width, cursor.height), QSize(32, 32));
    // The image data must end exactly at the end of the file, neither cut short nor followed by
    // anything.
    QCOMPARE(qint64(cursor.imageOffset) + cursor.bytesInRes, qint64(bytes.size()));
    QCOMPARE(cursor.headerSize, quint32(40)); // BITMAPINFOHEADER
    QCOMPARE(cursor.dibWidth, 32);
    QCOMPARE(cursor.dibHeight, 64); // XOR bitmap and AND mask
    QCOMPARE(cursor.planes, quint16(1));
    QVERIFY(QList<quint16>({1, 4, 8, 24, 32}).contains(cursor.bitCount));

    // A pen: a thin shape, neither empty nor a block, whose hotspot is a visible pixel
    // at its far end (the tip), not somewhere in its middle.
    QVERIFY2(cursor.opaque.size() > 60 && cursor.opaque.size() < 400,
             qPrintable(QString::number(cursor.opaque.size())));
    QVERIFY(cursor.opaque.contains(cursor.hotspot));
    // The mean position of the visible pixels. For a long thin shape it lies near the middle, so
    // the distance from it tells the ends from the rest.
    QPointF centre;
    for (const QPoint &p : cursor.opaque)
        centre += p;
    centre /= cursor.opaque.size();
    double farthest = 0;
    for (const QPoint &p : cursor.opaque)
        farthest = qMax(farthest, QLineF(centre, p).length());
    // Two pixels of slack, since the outermost pixel need not be the hotspot itself: if the
    // farthest one is 18 away, the hotspot must be more than 16 away.
    QVERIFY2(QLineF(centre, cursor.hotspot).length() > farthest - 2.0,
             "the hotspot is not at an end of the pen");
}

// ---------------------------------------------------------------- writing

void TestSampleDisc::replacingKeepsForeignDirectoriesAndSwapsOldDiscs()
{
    // Two small files keep the writing quick and give an exact count to compare with the summary.
    FileList tiny;
    QString error;
    QVERIFY2(FileList::parse(QStringLiteral("temp\\map\\song.jpg jpeg 40x30 marker\n"
                                            "temp\\wave\\mm.wav wav/s16/melody 1s music"),
                             QString(), &tiny, &error),
             qPrintable(error));
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const DiscWriter writer(tiny);

    // A directory that is not a sample disc is left alone.
    const QString foreign = scratch.filePath(QStringLiteral("foreign"));
    QVERIFY(QDir().mkpath(foreign));
    // An ordinary file and no marker: this is what makes the directory foreign to the writer.
    QFile keep(foreign + QStringLiteral("/notes.txt"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    QVERIFY(!writer.replace(foreign, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("refusing")), qPrintable(error));
    QVERIFY(QFile::exists(keep.fileName()));

    // An earlier disc is replaced as a whole, and nothing is left beside it.
    const QString disc = scratch.filePath(QStringLiteral("disc"));
    // Imitates an earlier disc with a file the new list does not name. The marker in the next list
    // is what separates this directory from the foreign one, and an empty marker file is enough
    // for that.
    QVERIFY(QDir().mkpath(disc + QStringLiteral("/temp/old")));
    const QStringList earlier{QStringLiteral("/temp/old/stale.jpg"), QStringLiteral("/.complete")};
    for (const QString &name : earlier) {
        QFile stale(disc + name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    DiscSummary summary;
    QVERIFY2(writer.replace(disc, &summary, &error), qPrintable(error));
    // Only the listed files are counted; the marker is not among them.
    QCOMPARE(summary.files, 2);
    QVERIFY(!QFileInfo::exists(disc + QStringLiteral("/temp/old")));
    QVERIFY(QFileInfo(disc + QStringLiteral("/temp/map/song.jpg")).size() > 0);
    // The marker made above was empty, so a size above zero shows that the new disc brought its
    // own.
    QVERIFY(QFileInfo(disc + QStringLiteral("/.complete")).size() > 0);
    // The names come back sorted. Any working directory left over from the swap would appear as a
    // third one.
    QCOMPARE(QDir(scratch.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("disc"), QStringLiteral("foreign")}));
}

void TestSampleDisc::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "--out";
    QTest::newRow("no output directory") << QStringList{} << 1 << "--out DIR";
    QTest::newRow("stray argument") << QStringList{"disc"} << 1 << "unexpected argument";
    // commandLineErrors puts the path of its scratch directory in place of @foreign, since that
    // path is not known when the rows are built.
    QTest::newRow("foreign directory") << QStringList{"--out", "@foreign"} << 1 << "refusing";
}

void TestSampleDisc::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, says);

    const QString program = qEnvironmentVariable("TUXELAN_MAKESAMPLEDISC");
    // Without the command's path there is nothing to run, so the rows are reported as skipped and
    // not as failed.
    if (program.isEmpty())
        QSKIP("TUXELAN_MAKESAMPLEDISC does not name the command");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // Gives the scratch directory content that is not a sample disc, so the command has something
    // to refuse.
    QFile keep(scratch.filePath(QStringLiteral("notes.txt")));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    arguments.replaceInStrings(QStringLiteral("@foreign"), scratch.path());

    QProcess run;
    run.start(program, arguments);
    // Fails if the command could not be started as well as if it is still running after a minute.
    QVERIFY(run.waitForFinished(60000));
    // Checked first because an exit code means something only after a normal exit, not after a
    // crash.
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), exitCode);
    // Both channels are joined, so the rows fix what the command says but not where it says it.
    const QString output =
        QString::fromLocal8Bit(run.readAllStandardOutput() + run.readAllStandardError());
    QVERIFY2(output.contains(says), qPrintable(output));
    // The refusal must come before anything in the directory is removed.
    QVERIFY(QFile::exists(keep.fileName()));
}

QTEST_MAIN(TestSampleDisc)
#include "tst_sampledisc.moc"
