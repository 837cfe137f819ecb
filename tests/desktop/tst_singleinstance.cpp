// The one-instance lock: where it lives, and that a second claim on the same drive c:
// is refused wherever that is.

#include "desktop/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tuxelan;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void theLockIsNeverSkipped_data();
    void theLockIsNeverSkipped();
};

void TestSingleInstance::theLockIsNeverSkipped_data()
{
    // How $XDG_RUNTIME_DIR is: "private" a directory of the user's with mode 0700,
    // "open" one that others may enter, "unset", "missing" a path that does not exist.
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<bool>("inRuntimeDirectory");
    QTest::newRow("a private runtime directory") << QStringLiteral("private") << true;
    QTest::newRow("no runtime directory") << QStringLiteral("unset") << false;
    QTest::newRow("a runtime directory others may enter") << QStringLiteral("open") << false;
    QTest::newRow("a runtime directory that does not exist") << QStringLiteral("missing") << false;
}

void TestSingleInstance::theLockIsNeverSkipped()
{
    QFETCH(QString, runtime);
    QFETCH(bool, inRuntimeDirectory);
    QTemporaryDir root;
    const QString driveC = root.path() + QStringLiteral("/drive_c");
    const QString runtimeDir = root.path() + QStringLiteral("/runtime");
    QVERIFY(QDir().mkpath(driveC));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    if (runtime == QLatin1String("unset")) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        if (runtime != QLatin1String("missing")) {
            QVERIFY(QDir().mkpath(runtimeDir));
            QVERIFY(::chmod(QFile::encodeName(runtimeDir).constData(), runtime == QLatin1String("private") ? 0700 : 0755) == 0);
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
    }

    {
        SingleInstance first(driveC);
        SingleInstance second(driveC);
        QCOMPARE(first.claim(), SingleInstance::Claim::Ours);
        QCOMPARE(second.claim(), SingleInstance::Claim::Another);
        const QString lockDirectory = QFileInfo(first.lockPath()).absolutePath();
        QCOMPARE(lockDirectory, inRuntimeDirectory ? runtimeDir : QFileInfo(driveC).canonicalFilePath());
        QCOMPARE(QFileInfo(first.socketPath()).absolutePath(), lockDirectory);
    }
    // Once the first has gone, the drive is free again.
    SingleInstance later(driveC);
    QCOMPARE(later.claim(), SingleInstance::Claim::Ours);

    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
