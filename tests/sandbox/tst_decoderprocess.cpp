// The decoding process: what its confinement refuses (applied in a forked child by the
// same code the process runs), that it still decodes as the program would in its own
// process, and that a crash or a hang costs one item and the next one decodes. The
// decoding processes are forked by a zygote that never started a thread, stack their own
// filter on its, and are ended through it; without it they are started as before.

#include "confinement/confinement.h"
#include "decoder/decoderconfinement.h"
#include "pictures/cursorfile.h"
#include "pictures/picturefile.h"
#include "sandbox/decoderchannel.h"
#include "sandbox/decoderprocess.h"
#include "support/childprocesses.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tuxelan;

namespace {

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

QImage drawing(QImage::Format format, QSize size = QSize(120, 90))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::darkBlue, 3));
    painter.drawEllipse(QRect(QPoint(10, 10), size - QSize(30, 30)));
    painter.fillRect(size.width() / 2, size.height() / 2, 50, 40, Qt::red);
    painter.end();
    return picture.convertToFormat(format);
}

// A socket listening where a confined process might want to connect.
struct Listener {
    int fd = -1;
    sockaddr_storage address{};
    socklen_t length = 0;
    ~Listener()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void listenUnix(Listener *listener, const QByteArray &name, bool abstract)
{
    listener->fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    auto *address = reinterpret_cast<sockaddr_un *>(&listener->address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
    if (!abstract)
        ::unlink(name.constData());
    listener->length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 0));
    QVERIFY(::bind(listener->fd, reinterpret_cast<sockaddr *>(address), listener->length) == 0);
    QVERIFY(::listen(listener->fd, 4) == 0);
}

// Nobody need listen: unconfined, the connection is made or refused by the port
// (ECONNREFUSED), never with EPERM or EACCES. (The suite's own confinement leaves it
// no TCP to listen with.)
void tcpAddress(Listener *listener)
{
    auto *address = reinterpret_cast<sockaddr_in *>(&listener->address);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address->sin_port = htons(9);
    listener->length = sizeof(sockaddr_in);
}

enum class Attempt {
    OpenFile,
    CreateFile,
    MakeSocket,
    ConnectPath,
    ConnectAbstract,
    ConnectTcp,
    Kill,
    Execute,
    Trace,
    Fork,
    Decode
};

// What the decoding process does with a picture's file once it passed it ahead.
enum class Afterwards { Nothing, Sealed, CutAndSealed, GrownAndSealed, OtherWidth, OtherFormat };

} // namespace

Q_DECLARE_METATYPE(Attempt)
Q_DECLARE_METATYPE(DecoderChannel::Kind)
Q_DECLARE_METATYPE(Afterwards)
Q_DECLARE_METATYPE(DecoderConfinement::Role)

class TestDecoderProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsThatFailAreReportedOnce();     // first, while no decoding process runs
    void startsUnderTheProgramsConfinement(); // as early: the child starts its own
    void confinementRefuses_data();
    void confinementRefuses();
    void decodesAsTheProgramWould_data();
    void decodesAsTheProgramWould();
    void picturesGoOutSealedAtTheirSize_data();
    void picturesGoOutSealedAtTheirSize();
    void pictureAheadIsTakenOnlyAsPassed_data();
    void pictureAheadIsTakenOnlyAsPassed();
    void crashOrHangCostsOneItem_data();
    void crashOrHangCostsOneItem();
    void handedOverToAFreeProcess();
    void forkedByAZygote();
    void withoutTheZygote(); // last: the zygote is gone for the rest

private:
    QTemporaryDir m_dir;
};

void TestDecoderProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    DecoderConfinement::prepare();
}

void TestDecoderProcess::confinementRefuses_data()
{
    QTest::addColumn<Attempt>("attempt");
    QTest::addColumn<bool>("landlock");
    QTest::addColumn<DecoderConfinement::Role>("role");
    QTest::addColumn<bool>("refused");
    const std::pair<const char *, Attempt> attempts[] = {{"open a file", Attempt::OpenFile},
                                                         {"create a file", Attempt::CreateFile},
                                                         {"make a socket", Attempt::MakeSocket},
                                                         {"connect to a path", Attempt::ConnectPath},
                                                         {"connect to an abstract socket", Attempt::ConnectAbstract},
                                                         {"connect over TCP", Attempt::ConnectTcp},
                                                         {"signal another process", Attempt::Kill},
                                                         {"start a program", Attempt::Execute},
                                                         {"trace another process", Attempt::Trace}};
    // The zygote's filter allows forking, and nothing else of those.
    using Role = DecoderConfinement::Role;
    for (const Role role : {Role::Decoder, Role::Zygote}) {
        const char *who = role == Role::Zygote ? "zygote" : "decoder";
        for (const bool landlock : {true, false}) {
            const char *with = landlock ? "with Landlock" : "filter alone";
            for (const auto &[name, attempt] : attempts)
                QTest::addRow("%s: %s, %s", who, name, with) << attempt << landlock << role << true;
            QTest::addRow("%s: fork a process, %s", who, with)
                << Attempt::Fork << landlock << role << (role == Role::Decoder);
            // What it is for still works.
            QTest::addRow("%s: decode a picture, %s", who, with) << Attempt::Decode << landlock << role << false;
        }
    }
}

void TestDecoderProcess::confinementRefuses()
{
    QFETCH(Attempt, attempt);
    QFETCH(bool, landlock);
    QFETCH(DecoderConfinement::Role, role);
    QFETCH(bool, refused);

    const QByteArray file = QFile::encodeName(m_dir.filePath(QStringLiteral("readable")));
    QFile readable(QString::fromLocal8Bit(file));
    QVERIFY(readable.open(QIODevice::WriteOnly));
    readable.write("bytes");
    readable.close();
    Listener listener;
    if (attempt == Attempt::ConnectPath)
        listenUnix(&listener, QFile::encodeName(m_dir.filePath(QStringLiteral("socket"))), false);
    else if (attempt == Attempt::ConnectAbstract)
        listenUnix(&listener, "tuxelan-test-" + QByteArray::number(::getpid()), true);
    else if (attempt == Attempt::ConnectTcp)
        tcpAddress(&listener);
    const QByteArray jpeg = encoded(drawing(QImage::Format_RGB32), "JPEG");
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A socket made before the confinement, as the channel is.
        const int socket = listener.length == 0 ? -1 : ::socket(listener.address.ss_family, SOCK_STREAM, 0);
        if (!DecoderConfinement::apply(landlock, role).confined)
            ::_exit(30);
        int result = -1;
        switch (attempt) {
        case Attempt::OpenFile:
            result = ::open(file.constData(), O_RDONLY);
            break;
        case Attempt::CreateFile:
            result = ::open((file + "-new").constData(), O_WRONLY | O_CREAT, 0600);
            break;
        case Attempt::MakeSocket:
            result = ::socket(AF_UNIX, SOCK_STREAM, 0);
            break;
        case Attempt::ConnectPath:
        case Attempt::ConnectAbstract:
        case Attempt::ConnectTcp:
            result = ::connect(socket, reinterpret_cast<const sockaddr *>(&listener.address), listener.length);
            break;
        case Attempt::Kill:
            result = ::kill(parent, SIGCONT);
            break;
        case Attempt::Execute:
            result = ::execl("/bin/true", "true", nullptr);
            break;
        case Attempt::Trace:
            result = int(::ptrace(PTRACE_ATTACH, parent, nullptr, nullptr));
            break;
        case Attempt::Fork:
            if ((result = ::fork()) == 0)
                ::_exit(0);
            break;
        case Attempt::Decode:
            result = PictureFile::fromData(jpeg).isNull() ? -1 : 0;
            break;
        }
        if (result >= 0)
            ::_exit(0);
        ::_exit(errno == EPERM || errno == EACCES ? 10 : 20);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    const bool killedByFilter = WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
    QVERIFY2(WIFEXITED(status) || killedByFilter, qPrintable(QStringLiteral("status %1").arg(status)));
    if (refused)
        QVERIFY2(
            killedByFilter || WEXITSTATUS(status) == 10,
            qPrintable(
                QStringLiteral("exit %1 (0: allowed, 20: another error, 30: not confined)").arg(WEXITSTATUS(status))));
    else
        QCOMPARE(WEXITSTATUS(status), 0);
}

void TestDecoderProcess::decodesAsTheProgramWould_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("cursor");
    QTest::newRow("colour JPEG") << encoded(drawing(QImage::Format_RGB32), "JPEG") << false;
    // Into the file the process makes ready between requests.
    QTest::newRow("stage-sized colour JPEG")
        << encoded(drawing(QImage::Format_RGB32, QSize(800, 600)), "JPEG") << false;
    QTest::newRow("stage-sized 8-bit BMP")
        << encoded(drawing(QImage::Format_Indexed8, QSize(800, 600)), "BMP") << false;
    QTest::newRow("grey JPEG (Qt's reader)") << encoded(drawing(QImage::Format_Grayscale8), "JPEG") << false;
    QTest::newRow("8-bit BMP with its colours") << encoded(drawing(QImage::Format_Indexed8), "BMP") << false;
    QTest::newRow("1-bit BMP") << encoded(drawing(QImage::Format_Mono), "BMP") << false;
    QTest::newRow("24-bit BMP") << encoded(drawing(QImage::Format_RGB888), "BMP") << false;
    QTest::newRow("not a picture") << QByteArray("GIF87a and then nothing") << false;
    QFile cursor(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/temp/pen_l.cur"));
    if (cursor.open(QIODevice::ReadOnly))
        QTest::newRow("cursor with its hotspot") << cursor.readAll() << true;
}

void TestDecoderProcess::decodesAsTheProgramWould()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, cursor);
    if (cursor) {
        const auto expected = CursorFile::parse(bytes);
        const auto confined = CursorFile::decodeConfined(bytes);
        QVERIFY(expected && confined);
        QCOMPARE(confined->image, expected->image);
        QCOMPARE(confined->hotspot, expected->hotspot);
        return;
    }
    const QImage expected = PictureFile::fromData(bytes);
    const QImage confined = PictureFile::decodeConfined(bytes);
    QCOMPARE(confined.isNull(), expected.isNull());
    QCOMPARE(confined.format(), expected.format());
    QCOMPARE(confined.colorTable(), expected.colorTable());
    QCOMPARE(confined.dotsPerMeterX(), expected.dotsPerMeterX());
    QVERIFY(confined == expected);
}

void TestDecoderProcess::picturesGoOutSealedAtTheirSize_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("ready"); // the size of the file made ready
    QTest::addColumn<bool>("intoIt");
    const QImage large = drawing(QImage::Format_RGB32, QSize(400, 300)); // 480 000 bytes
    QTest::newRow("filling the file") << large << 480000 << true;
    QTest::newRow("in a larger file, cut") << large << 960000 << true;
    QTest::newRow("a quarter of the file") << large << 1920000 << true;
    QTest::newRow("less than a quarter: a file of its own") << large << 1920004 << false;
    QTest::newRow("larger than the file: one of its own") << large << 479996 << false;
    QTest::newRow("none made ready") << large << 0 << false;
    QTest::newRow("8-bit, its colours after the pixels")
        << drawing(QImage::Format_Indexed8, QSize(600, 400)) << 300000 << true;
    QTest::newRow("1-bit with its two colours") << drawing(QImage::Format_Mono, QSize(800, 600)) << 60008 << true;
}

void TestDecoderProcess::picturesGoOutSealedAtTheirSize()
{
    QFETCH(QImage, picture);
    QFETCH(int, ready);
    QFETCH(bool, intoIt);
    DecoderChannel::PictureOutput output;
    output.prepare(std::size_t(ready));
    QCOMPARE(output.capacity(), std::size_t(ready));
    DecoderChannel::Reply reply;
    const int fd = output.write(picture, QPoint(3, 4), &reply);
    QVERIFY(fd >= 0);
    // The file made ready went with the picture, or is there for the next one.
    QCOMPARE(output.capacity(), intoIt ? 0 : std::size_t(ready));
    QCOMPARE(::fcntl(fd, F_GET_SEALS), F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    struct stat info {};
    QCOMPARE(::fstat(fd, &info), 0);
    QCOMPARE(qint64(info.st_size), picture.sizeInBytes() + picture.colorCount() * qint64(sizeof(QRgb)));
    const QImage received = DecoderChannel::pictureFromMemoryFile(fd, reply, PictureFile::kMaxSide);
    ::close(fd);
    QCOMPARE(received.format(), picture.format());
    QCOMPARE(received.colorTable(), picture.colorTable());
    QVERIFY(received == picture);
    QCOMPARE(QPoint(reply.hotspotX, reply.hotspotY), QPoint(3, 4));
}

void TestDecoderProcess::pictureAheadIsTakenOnlyAsPassed_data()
{
    QTest::addColumn<Afterwards>("afterwards");
    QTest::addColumn<bool>("taken");
    QTest::newRow("written and sealed") << Afterwards::Sealed << true;
    QTest::newRow("never sealed") << Afterwards::Nothing << false;
    QTest::newRow("cut short, then sealed") << Afterwards::CutAndSealed << false;
    QTest::newRow("grown, then sealed") << Afterwards::GrownAndSealed << false;
    QTest::newRow("a reply of another width") << Afterwards::OtherWidth << false;
    QTest::newRow("a reply of another format") << Afterwards::OtherFormat << false;
}

// The decoding process's part done by hand: the file passed ahead, then written (or not)
// and sealed (or not) while the program's mapping of it is there.
void TestDecoderProcess::pictureAheadIsTakenOnlyAsPassed()
{
    QFETCH(Afterwards, afterwards);
    QFETCH(bool, taken);
    const QImage picture = drawing(QImage::Format_RGB32, QSize(400, 300));
    const std::size_t size = std::size_t(picture.sizeInBytes());
    DecoderChannel::PictureOutput output;
    output.prepare(size);
    const int file = output.take(size);
    QVERIFY(file >= 0);
    DecoderChannel::Reply reply;
    reply.decoded = DecoderChannel::kAhead;
    reply.width = picture.width();
    reply.height = picture.height();
    reply.format = int(picture.format());
    reply.bytesPerLine = int(picture.bytesPerLine());
    DecoderChannel::PictureAhead ahead;
    QVERIFY(ahead.map(::dup(file), reply, PictureFile::kMaxSide));
    QVERIFY(DecoderChannel::writeAt(file, picture.constBits(), size, 0));
    if (afterwards == Afterwards::CutAndSealed)
        QCOMPARE(::ftruncate(file, off_t(size / 2)), 0);
    if (afterwards == Afterwards::GrownAndSealed)
        QCOMPARE(::ftruncate(file, off_t(size + 4096)), 0);
    if (afterwards != Afterwards::Nothing)
        QVERIFY(DecoderChannel::PictureOutput::seal(file));
    ::close(file);
    reply.decoded = 1;
    if (afterwards == Afterwards::OtherWidth)
        reply.width -= 1;
    if (afterwards == Afterwards::OtherFormat)
        reply.format = int(QImage::Format_ARGB32);
    const QImage received = ahead.take(reply);
    QCOMPARE(!received.isNull(), taken);
    if (taken)
        QVERIFY(received == picture);
}

void TestDecoderProcess::crashOrHangCostsOneItem_data()
{
    QTest::addColumn<DecoderChannel::Kind>("failure");
    QTest::newRow("crash") << DecoderChannel::Kind::Crash;
    QTest::newRow("hang") << DecoderChannel::Kind::Hang;
}

void TestDecoderProcess::crashOrHangCostsOneItem()
{
    QFETCH(DecoderChannel::Kind, failure);
    const QByteArray jpeg = encoded(drawing(QImage::Format_RGB32), "JPEG");
    const QImage expected = PictureFile::fromData(jpeg);
    constexpr int kDeadlineMs = 400;
    DecoderProcess::setDeadlineMs(kDeadlineMs);
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(DecoderProcess::decode(failure, jpeg, PictureFile::kMaxSide).picture.isNull());
        QVERIFY2(clock.elapsed() < 5 * kDeadlineMs, qPrintable(QString::number(clock.elapsed())));
        // A process started afresh takes the next item.
        QVERIFY(PictureFile::decodeConfined(jpeg) == expected);
    }
    DecoderProcess::setDeadlineMs(3000);
}

// A decode handed over is sent at once to a process that is free, and only to one:
// none is started or waited for. Its answer is the picture, given once; one not taken,
// or a crash, gives its process back or costs it, and the next is handed over again.
void TestDecoderProcess::handedOverToAFreeProcess()
{
    const QByteArray jpeg = encoded(drawing(QImage::Format_RGB32), "JPEG");
    const QImage expected = PictureFile::fromData(jpeg);
    QVERIFY(PictureFile::decodeConfined(jpeg) == expected); // a process is free now
    const auto handOver = [&](DecoderChannel::Kind kind = DecoderChannel::Kind::Picture) {
        return DecoderProcess::handOver(kind, jpeg, PictureFile::kMaxSide);
    };
    // Every free process takes one, and then none does.
    std::vector<DecoderProcess::Handed> handed;
    for (int i = 0; i < 4; ++i) {
        handed.push_back(handOver());
        if (!handed.back().isHanded())
            break;
    }
    QVERIFY(handed.front().isHanded());
    QVERIFY2(!handed.back().isHanded(), "more decodes handed over than there are processes");
    handed.pop_back();
    // One not waited for gives its process back as it goes.
    handed.erase(handed.begin());
    DecoderProcess::Handed again = handOver();
    QVERIFY(again.isHanded());
    handed.push_back(std::move(again));
    for (DecoderProcess::Handed &each : handed) {
        QVERIFY(each.answer().picture == expected);
        QVERIFY(each.answer().picture.isNull()); // given once
    }
    handed.clear();
    // A crash costs the item and its process; the next decode is as good.
    DecoderProcess::Handed crash = handOver(DecoderChannel::Kind::Crash);
    QVERIFY(crash.isHanded());
    QVERIFY(crash.answer().picture.isNull());
    QVERIFY(PictureFile::decodeConfined(jpeg) == expected);
    // Nothing to decode is not handed over.
    QVERIFY(!DecoderProcess::handOver(DecoderChannel::Kind::Picture, QByteArray(), PictureFile::kMaxSide).isHanded());
}

namespace {

QByteArray statusOf(const QString &pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed();
    return {};
}

// How many system call filters each child of `parent` has installed.
QByteArrayList filters(const QString &parent)
{
    QByteArrayList each;
    for (const QString &child : tuxelan::testing::childProcesses(parent))
        each << statusOf(child, "Seccomp_filters");
    return each;
}

QStringList zygotes()
{
    QStringList found;
    for (const QString &pid : tuxelan::testing::decodingProcesses()) {
        QFile arguments(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (arguments.open(QIODevice::ReadOnly) && arguments.readAll().split('\0').contains("--zygote"))
            found << pid;
    }
    return found;
}

} // namespace

// One zygote, a child of the program, single-threaded; every other decoding process is
// its child, with a filter of its own on top of the zygote's. A session's process ended
// by the program is gone even when it could not end itself (stopped).
void TestDecoderProcess::forkedByAZygote()
{
    const QByteArray jpeg = encoded(drawing(QImage::Format_RGB32), "JPEG");
    QVERIFY(!PictureFile::decodeConfined(jpeg).isNull());
    DecoderProcess::Session session = DecoderProcess::startSession();
    QVERIFY(session.isOpen());
    const QStringList found = zygotes();
    QCOMPARE(found.size(), 1);
    const QString zygote = found.first();
    QCOMPARE(statusOf(zygote, "PPid"), QByteArray::number(::getpid()));
    QCOMPARE(statusOf(zygote, "Threads"), QByteArray("1"));
    QCOMPARE(statusOf(zygote, "NoNewPrivs"), QByteArray("1"));
    QCOMPARE(statusOf(zygote, "Seccomp_filters"), QByteArray("1"));
    QVERIFY(filters(zygote).size() >= 2); // a picture's, the session's
    // (One started ahead for the next session may still be on its way.)
    QTRY_COMPARE_WITH_TIMEOUT(filters(zygote), QByteArrayList(filters(zygote).size(), "2"), 3000);
    // Stopped, none of them can end itself: the session's is ended all the same, and
    // reaped by the zygote, not left behind.
    const QStringList stopped = tuxelan::testing::childProcesses(zygote);
    for (const QString &child : stopped)
        ::kill(child.toInt(), SIGSTOP);
    session.end();
    const auto gone = [&] {
        QStringList ended;
        for (const QString &child : stopped)
            if (!QFile::exists(QStringLiteral("/proc/") + child))
                ended << child;
        return ended;
    };
    QTRY_COMPARE_WITH_TIMEOUT(gone().size(), 1, 3000);
    QTest::qWait(200);
    QCOMPARE(gone().size(), 1);
    for (const QString &child : stopped)
        ::kill(child.toInt(), SIGCONT);
    QVERIFY(PictureFile::decodeConfined(jpeg) == PictureFile::fromData(jpeg));
}

// A zygote that ended: the processes it forked decode on, and the next ones are started
// by the program, without a word on stderr.
void TestDecoderProcess::withoutTheZygote()
{
    const QByteArray jpeg = encoded(drawing(QImage::Format_RGB32), "JPEG");
    const QImage expected = PictureFile::fromData(jpeg);
    QVERIFY(PictureFile::decodeConfined(jpeg) == expected);
    const QStringList found = zygotes();
    QCOMPARE(found.size(), 1);
    QCOMPARE(::kill(found.first().toInt(), SIGKILL), 0);
    QVERIFY(PictureFile::decodeConfined(jpeg) == expected);
    // Crashes cost their processes: the next ones are the program's own children.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(DecoderProcess::decode(DecoderChannel::Kind::Crash, jpeg, PictureFile::kMaxSide).picture.isNull());
        QVERIFY(PictureFile::decodeConfined(jpeg) == expected);
    }
    DecoderProcess::Session session = DecoderProcess::startSession();
    QVERIFY(session.isOpen());
    QVERIFY(zygotes().isEmpty());
    QVERIFY(filters(QStringLiteral("self")).size() >= 2);
    QTRY_COMPARE_WITH_TIMEOUT(filters(QStringLiteral("self")),
                              QByteArrayList(filters(QStringLiteral("self")).size(), "1"), 3000);
}

void TestDecoderProcess::startsThatFailAreReportedOnce()
{
    // In a child of its own, whose decoding is off for good afterwards: a program that
    // ends at once stands for a decoding process that cannot confine itself.
    int lines[2];
    QVERIFY(::pipe(lines) == 0);
    const QByteArray jpeg = encoded(drawing(QImage::Format_RGB32), "JPEG");
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::dup2(lines[1], STDERR_FILENO);
        ::close(lines[0]);
        DecoderProcess::setProgram(QStringLiteral("/bin/false"));
        bool nothing = true;
        for (int i = 0; i < 6; ++i)
            nothing = nothing && PictureFile::decodeConfined(jpeg).isNull();
        ::_exit(nothing ? 0 : 1);
    }
    ::close(lines[1]);
    QFile said;
    QVERIFY(said.open(lines[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QList<QByteArray> text = said.readAll().split('\n');
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(text.size(), 2); // one line, and the end after it
    QVERIFY2(text.first().startsWith(
                 "tuxelan: the disc's pictures, cursors, clips and sounds are off: the decoding process /bin/false"),
             text.first().constData());
}

// A process started once the program confined itself (a second one for a dual view, or
// one after a crash) inherits a confinement that lets it read no file at all; it must
// still confine itself and decode.
void TestDecoderProcess::startsUnderTheProgramsConfinement()
{
    const QByteArray jpeg = encoded(drawing(QImage::Format_RGB32), "JPEG");
    const QImage expected = PictureFile::fromData(jpeg);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Confinement::Rules rules = Confinement::programRules({m_dir.path()}, QString(),
                                                             m_dir.filePath(QStringLiteral("tuxelan.conf")));
        rules.executable = DecoderProcess::executables();
        if (Confinement::apply(rules).kind != Confinement::Outcome::Kind::Confined)
            ::_exit(30);
        ::_exit(PictureFile::decodeConfined(jpeg) == expected ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 30)
        QSKIP("this kernel has no Landlock");
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_MAIN(TestDecoderProcess)
#include "tst_decoderprocess.moc"
