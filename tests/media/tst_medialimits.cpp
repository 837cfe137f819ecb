// Media whose headers claim what no course medium has: each ends as a failed open,
// and none takes the machine's memory on the way.

#include "media/mediaplayer.h"
#include "media/module/linkedmediabackend.h"
#include "support/childprocesses.h"
#include "support/mediafixtures.h"
#include "support/wavebytes.h"
#include "widgets/picturebox.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/resource.h>

using namespace tuxelan;
namespace fx = mediafixtures;

namespace {

// The most this process held at any moment, in MB.
long peakResidentMb()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The most any decoding process held, in MB: those that still run (waiting for the next
// medium, a zygote's children included) by their own peak, those this process started
// that ended by the largest of theirs; 0 for none.
long decodingPeakMb()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    long most = usage.ru_maxrss / 1024;
    for (const QString &child : tuxelan::testing::decodingProcesses()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(child));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                most = std::max(most, line.mid(6).trimmed().split(' ').value(0).toLong() / 1024);
    }
    return most;
}

void putLe32(QByteArray &bytes, qsizetype at, quint32 value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

} // namespace

class TestMediaLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void claimsBeyondTheLimitsFailTheOpen_data();
    void claimsBeyondTheLimitsFailTheOpen();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestMediaLimits::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestMediaLimits::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

void TestMediaLimits::claimsBeyondTheLimitsFailTheOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fails");
    QTest::newRow("a clip whose header says 16000x16000") << QStringLiteral("huge clip") << true;
    QTest::newRow("a sound at 1 Hz") << QStringLiteral("1 Hz") << true;
    QTest::newRow("a sound at 2^31-1 Hz") << QStringLiteral("2^31-1 Hz") << true;
    QTest::newRow("a sound at 22050 Hz") << QStringLiteral("22050 Hz") << false;
    QTest::newRow("a clip of 64x48") << QStringLiteral("small clip") << false;
}

void TestMediaLimits::claimsBeyondTheLimitsFailTheOpen()
{
    QFETCH(QString, kind);
    QFETCH(bool, fails);
    QString path;
    MediaType type = MediaType::WaveAudio;
    if (kind.endsWith(QLatin1String("clip"))) {
        type = MediaType::AviVideo;
        QString error;
        const std::optional<fx::Clip> clip = fx::writeClip(m_dir.filePath(kind.section(QLatin1Char(' '), 0, 0)),
                                                           sampledisc::VideoCodec::Raw, std::nullopt, QSize(64, 48), 4,
                                                           3, &error);
        QVERIFY2(clip, qPrintable(error));
        path = clip->path;
        if (kind == QLatin1String("huge clip")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            file.close();
            // The main header's width and height, and the stream format's (a bitmap
            // header: its size, then width and height).
            const qsizetype main = bytes.indexOf("avih");
            const qsizetype format = bytes.indexOf("strf");
            QVERIFY(main > 0 && format > 0);
            putLe32(bytes, main + 8 + 32, 16000);
            putLe32(bytes, main + 8 + 36, 16000);
            putLe32(bytes, format + 8 + 4, 16000);
            putLe32(bytes, format + 8 + 8, 16000);
            path = writeFile(QStringLiteral("huge.avi"), bytes);
        }
    } else {
        const int rate = kind == QLatin1String("1 Hz") ? 1 : kind == QLatin1String("22050 Hz") ? 22050 : 0x7fffffff;
        const QByteArray samples(176 * 1024, '\x10');
        path = writeFile(QStringLiteral("%1.wav").arg(rate),
                         wavebytes::wave(wavebytes::pcmFormat(1, rate, 16), samples, quint32(samples.size())));
    }
    QVERIFY(!path.isEmpty());

    const long before = peakResidentMb();
    {
        LinkedMediaBackend backend;
        PictureBox box;
        std::unique_ptr<MediaPlayer> player = backend.createPlayer(QStringLiteral("Test.MMControl1"));
        QSignalSpy failed(player.get(), &MediaPlayer::failed);
        QSignalSpy finished(player.get(), &MediaPlayer::finished);
        player->open(type, fx::openFile(path), type == MediaType::AviVideo ? &box : nullptr);
        player->play();
        if (fails) {
            QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
        } else {
            // It plays: its first second is heard, or its first picture shown.
            QTest::qWait(300); // a moment into the play
            QCOMPARE(failed.count(), 0);
        }
        player->close(TailPolicy::Cut);
    }
    // What the crafted headers asked for (gigabytes) was never taken: neither here nor
    // in the decoding process.
    const long grown = peakResidentMb() - before;
    QVERIFY2(grown < 200, qPrintable(QStringLiteral("the peak grew by %1 MB").arg(grown)));
    const long decoding = decodingPeakMb();
    QVERIFY2(decoding > 0, "no decoding process");
    QVERIFY2(decoding < 200, qPrintable(QStringLiteral("a decoding process held %1 MB").arg(decoding)));
}

QTEST_MAIN(TestMediaLimits)
#include "tst_medialimits.moc"
