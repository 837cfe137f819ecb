// The disc search over c..z and the paths built on the disc's letter.

#include "core/appstate.h"
#include "core/disclocator.h"
#include "core/drivemap.h"
#include "core/fileservices.h"
#include "support/fakeroot.h"

#include <QtTest>

using namespace tuxelan;
using tuxelan::testing::FakeRoot;

namespace {
const QString kMarker = QStringLiteral("temp\\map\\song.jpg");
}

class TestDiscLocator : public QObject {
    Q_OBJECT
private slots:
    void search_data();
    void search();
    void driveErrorStopsTheSearch();
    void searchStartsAfresh();
    void discPathJoinsLetterAndTail();
    void locateRejectsEscapes_data();
    void locateRejectsEscapes();
};

void TestDiscLocator::search_data()
{
    QTest::addColumn<QString>("drivesWithMarker"); // letters whose drive holds the disc
    QTest::addColumn<QString>("expected");         // DiscDrive afterwards, empty when not found

    QTest::newRow("disc in d, nothing on c") << "d" << "d";
    QTest::newRow("material copied to c") << "cd" << "c";
    // The string is only searched with contains(), so "fe" puts the marker on both drives; e is
    // expected because the search climbs from c.
    QTest::newRow("two drives: the lower letter wins") << "fe" << "e";
    QTest::newRow("last letter") << "z" << "z";
    QTest::newRow("no disc anywhere") << "" << "";
}

void TestDiscLocator::search()
{
    QFETCH(QString, drivesWithMarker);
    QFETCH(QString, expected);

    DriveMap drives;
    // Keeps a second hold on each root, so that its probe count can be read once the search is
    // over.
    std::map<QChar, std::shared_ptr<FakeRoot>> roots;
    for (char16_t c = u'c'; c <= u'z'; ++c) {
        auto root = std::make_shared<FakeRoot>(QString(QChar(c)));
        if (drivesWithMarker.contains(QChar(c)))
            root->add(kMarker);
        // Letters without the marker are mapped too: they stand for readable drives that lack the
        // file, and their probes can be counted.
        drives.map(QChar(c), root);
        roots[QChar(c)] = root;
    }
    FileServices files(drives);
    AppState state;
    const LocateResult result = LocateDisc(files, state);

    QCOMPARE(state.DiscDrive, expected);
    QCOMPARE(result.outcome, expected.isEmpty() ? LocateResult::NotFound : LocateResult::Found);
    // Drives after the one found are never asked.
    const char16_t last = expected.isEmpty() ? u'z' : expected.at(0).unicode();
    // For "d" this expects one probe on c and on d, and none from e to z; with no disc, all 24
    // drives are asked exactly once.
    for (char16_t c = u'c'; c <= u'z'; ++c)
        QCOMPARE(roots[QChar(c)]->probes(), c <= last ? 1 : 0);
}

void TestDiscLocator::driveErrorStopsTheSearch()
{
    DriveMap drives;
    auto c = std::make_shared<FakeRoot>();
    auto e = std::make_shared<FakeRoot>();
    auto f = std::make_shared<FakeRoot>();
    e->setUnreadable(true);
    // The marker lies beyond the unreadable drive, so a search that carried on past the error
    // would report Found with f.
    f->add(kMarker);
    // No drive is mapped at d, so the search has to pass over a gap before it meets the error at
    // e.
    drives.map(QLatin1Char('c'), c);
    drives.map(QLatin1Char('e'), e);
    drives.map(QLatin1Char('f'), f);
    FileServices files(drives);
    AppState state;

    const LocateResult result = LocateDisc(files, state);
    QCOMPARE(result.outcome, LocateResult::DriveError);
    QCOMPARE(result.letter, QLatin1Char('e'));
    QVERIFY(state.DiscDrive.isEmpty());
    QCOMPARE(f->probes(), 0);
}

void TestDiscLocator::searchStartsAfresh()
{
    DriveMap drives;
    FileServices files(drives);
    AppState state;
    // A letter left from an earlier search; with no drives mapped, the search must clear it and
    // not merely leave it unchanged.
    state.DiscDrive = QStringLiteral("q");
    QCOMPARE(LocateDisc(files, state).outcome, LocateResult::NotFound);
    QVERIFY(state.DiscDrive.isEmpty());
}

void TestDiscLocator::discPathJoinsLetterAndTail()
{
    AppState state;
    state.DiscDrive = QStringLiteral("d");
    // The tail brings its own colon and leading backslash, so DiscDrive holds the bare letter.
    QCOMPARE(DiscPath(state, kDiscMarkerTail), QStringLiteral("d:\\temp\\map\\song.jpg"));

    // Both spellings of a directory reach the same file on the drive.
    DriveMap drives;
    auto d = std::make_shared<FakeRoot>();
    d->add(QStringLiteral("temp\\disk1\\map\\nrty.jpg"));
    drives.map(QLatin1Char('d'), d);
    FileServices files(drives);
    QCOMPARE(files.exists(DiscPath(state, QStringLiteral(":\\temp\\Disk1\\map\\nrty.jpg"))), Presence::Present);
    QCOMPARE(files.exists(DiscPath(state, QStringLiteral(":\\temp\\disk1\\map\\nrty.jpg"))), Presence::Present);
}

void TestDiscLocator::locateRejectsEscapes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("located");
    QTest::newRow("plain") << "d:\\temp\\map\\x.jpg" << true;
    QTest::newRow("upper-case letter") << "D:\\temp\\x.jpg" << true;
    QTest::newRow("parent directory") << "d:\\temp\\..\\..\\etc\\passwd" << false;
    QTest::newRow("dot") << "d:\\temp\\.\\x.jpg" << false;
    QTest::newRow("empty component") << "d:\\temp\\\\x.jpg" << false;
    QTest::newRow("unmapped drive") << "q:\\temp\\x.jpg" << false;
    QTest::newRow("no drive") << "\\temp\\x.jpg" << false;
    QTest::newRow("relative after colon") << "d:temp\\x.jpg" << false;
    // This letter is mapped in the test below, so the refusal comes from the letter itself and not
    // from a missing drive.
    QTest::newRow("drive a is never a drive") << "a:\\temp\\x.jpg" << false;
}

void TestDiscLocator::locateRejectsEscapes()
{
    QFETCH(QString, path);
    QFETCH(bool, located);
    DriveMap drives;
    drives.map(QLatin1Char('d'), std::make_shared<FakeRoot>());
    drives.map(QLatin1Char('a'), std::make_shared<FakeRoot>());
    // The roots hold no files, so a path can be located without the file existing; only the form
    // of the path and its drive decide.
    QCOMPARE(drives.locate(path).has_value(), located);
}

QTEST_GUILESS_MAIN(TestDiscLocator)
#include "tst_disclocator.moc"
