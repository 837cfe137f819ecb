// The program's confinement applied in a child process: what the rules refuse and
// what they still allow, tried one access at a time.

#include "confinement/confinement.h"
#include "disc/directoryroot.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <arpa/inet.h>
#include <cstddef>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tuxelan;

namespace {

enum class Access {
    ReadFile, ListDirectory, CreateFile, WriteFile, RemoveFile, RenameInto, Execute, ReplaceWorkingFile,
    // Beyond files: `path` is a TCP port on 127.0.0.1, or an abstract socket's name,
    // listened on by the test itself; a signal goes to the test's own process.
    ConnectTcp, ConnectAbstractSocket, SignalOutside
};

// The Landlock ABI an access needs to be refused at all.
int abiThatRefuses(Access access)
{
    switch (access) {
    case Access::ConnectTcp:
        return 4;
    case Access::ConnectAbstractSocket:
    case Access::SignalOutside:
        return 6;
    default:
        return 1;
    }
}

// A socket listened on for the whole test: TCP on 127.0.0.1, or an abstract Unix one.
struct Listener {
    int fd = -1;
    QString address; // the port, or the abstract name
    ~Listener()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool listenTcp()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&where), size) != 0 || ::listen(fd, 4) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&where), &size) != 0)
            return false;
        address = QString::number(ntohs(where.sin_port));
        return true;
    }
    bool listenAbstract()
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const QString name = QStringLiteral("tuxelan-confinement-test-%1").arg(::getpid());
        const sockaddr_un where = abstractAddress(name);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&where), abstractSize(name)) != 0
            || ::listen(fd, 4) != 0)
            return false;
        address = name;
        return true;
    }
    static sockaddr_un abstractAddress(const QString &name)
    {
        sockaddr_un where {};
        where.sun_family = AF_UNIX;
        const QByteArray bytes = name.toLatin1();
        std::memcpy(where.sun_path + 1, bytes.constData(), size_t(bytes.size()));
        return where;
    }
    static socklen_t abstractSize(const QString &name)
    {
        return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    }
};

// The machine's layout in a temporary directory: a home with the user's documents and
// settings, a disc, drive c: inside the home (as by default), and a place elsewhere.
struct Layout {
    QTemporaryDir root;
    QString home() const { return root.path() + QStringLiteral("/home"); }
    QString disc() const { return root.path() + QStringLiteral("/disc"); }
    QString driveC() const { return home() + QStringLiteral("/.local/share/tuxelan/drive_c"); }
    QString settings() const { return home() + QStringLiteral("/.config/tuxelan/tuxelan.conf"); }
    QString elsewhere() const { return root.path() + QStringLiteral("/elsewhere"); }

    bool make() const
    {
        bool ok = root.isValid();
        for (const QString &dir : {home() + QStringLiteral("/Documents"), disc() + QStringLiteral("/temp/map"), driveC(),
                                   home() + QStringLiteral("/.config/tuxelan"), elsewhere()})
            ok = ok && QDir().mkpath(dir);
        auto write = [&ok](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            ok = ok && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        write(home() + QStringLiteral("/Documents/letter.txt"), "private");
        write(settings(), "[disc]\nscrambleKey=0x5AA5\n");
        write(disc() + QStringLiteral("/temp/map/song.jpg"), "picture");
        write(driveC() + QStringLiteral("/01.bmp"), "old working file");
        write(elsewhere() + QStringLiteral("/notes.txt"), "elsewhere");
        // A program the user could have put on drive c:.
        ok = ok && QFile::copy(QStringLiteral("/bin/true"), driveC() + QStringLiteral("/true"));
        ok = ok && QFile::setPermissions(driveC() + QStringLiteral("/true"),
                                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return ok;
    }

    Confinement::Rules rules() const
    {
        Confinement::Machine machine = Confinement::thisMachine();
        machine.home = home();
        machine.environment = QProcessEnvironment();
        machine.environment.insert(QStringLiteral("HOME"), home());
        return Confinement::programRules({disc()}, driveC(), settings(), machine);
    }
};

// Tries `access` on `path` in a child process confined by `rules`: 0 when it
// worked, else the errno it failed with. -1 when the child could not report.
int tryConfined(const Confinement::Rules &rules, Access access, const QString &path, const QString &other)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    QByteArray target = QFile::encodeName(path);
    const QByteArray second = QFile::encodeName(other);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        int result = 0;
        if (Confinement::apply(rules).kind != Confinement::Outcome::Kind::Confined) {
            result = -2;
        } else {
            auto outcome = [](bool ok) { return ok ? 0 : errno; };
            switch (access) {
            case Access::ReadFile: {
                const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
                char byte = 0;
                result = outcome(fd >= 0 && ::read(fd, &byte, 1) == 1);
                break;
            }
            case Access::ListDirectory: {
                const int fd = ::open(target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                result = outcome(fd >= 0);
                break;
            }
            case Access::CreateFile: {
                const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                result = outcome(fd >= 0 && ::write(fd, "x", 1) == 1);
                break;
            }
            case Access::WriteFile:
                result = outcome(::open(target.constData(), O_WRONLY | O_CLOEXEC) >= 0);
                break;
            case Access::RemoveFile:
                result = outcome(::unlink(target.constData()) == 0);
                break;
            case Access::RenameInto:
                result = outcome(::rename(second.constData(), target.constData()) == 0);
                break;
            case Access::Execute: {
                char *const arguments[] = {target.data(), nullptr};
                char *const environment[] = {nullptr};
                ::execve(target.constData(), arguments, environment);
                result = errno;
                break;
            }
            case Access::ConnectTcp: {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in where {};
                where.sin_family = AF_INET;
                where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                where.sin_port = htons(quint16(path.toUInt()));
                result = outcome(fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0);
                break;
            }
            case Access::ConnectAbstractSocket: {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_un where = Listener::abstractAddress(path);
                result = outcome(fd >= 0
                                 && ::connect(fd, reinterpret_cast<const sockaddr *>(&where),
                                              Listener::abstractSize(path)) == 0);
                break;
            }
            case Access::SignalOutside:
                result = outcome(::kill(::getppid(), 0) == 0);
                break;
            case Access::ReplaceWorkingFile: {
                DirectoryRoot driveC(path, true);
                result = driveC.writeFile({QStringLiteral("01.bmp")}, QByteArrayLiteral("new working file")) ? 0 : EIO;
                break;
            }
            }
        }
        [[maybe_unused]] const ssize_t written = ::write(report[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(report[1]);
    int result = 0;
    // An execve that worked closes the pipe without a word.
    const ssize_t got = ::read(report[0], &result, sizeof result);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got == 0 && access == Access::Execute)
        return 0;
    return got == sizeof result ? result : -1;
}

} // namespace

class TestConfinement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void accessesOfAConfinedProcess_data();
    void accessesOfAConfinedProcess();
    void rulesFollowTheDrives();

private:
    Layout m_layout;
    Listener m_tcp;
    Listener m_abstract;
};

void TestConfinement::initTestCase()
{
    if (Confinement::abiVersion() <= 0)
        QSKIP("this kernel has no Landlock: the program runs unconfined here, which tst_program covers");
    QVERIFY(m_layout.make());
    // Under the suite's own confinement this process may listen on neither.
    const bool selfConfined = qEnvironmentVariableIsSet("TUXELAN_TEST_CONFINEMENT");
    QVERIFY(m_tcp.listenTcp() || selfConfined);
    QVERIFY(m_abstract.listenAbstract() || selfConfined);
}

void TestConfinement::accessesOfAConfinedProcess_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("allowed");
    const Layout &l = m_layout;
    auto row = [](const char *name, Access access, const QString &path, bool allowed, const QString &other = {}) {
        QTest::newRow(name) << int(access) << path << other << allowed;
    };
    row("read a document in the home", Access::ReadFile, l.home() + QStringLiteral("/Documents/letter.txt"), false);
    row("list the home", Access::ListDirectory, l.home(), false);
    row("read a file outside home and disc", Access::ReadFile, l.elsewhere() + QStringLiteral("/notes.txt"), false);
    row("write a file outside drive c:", Access::CreateFile, l.elsewhere() + QStringLiteral("/new.txt"), false);
    row("write a file in the home", Access::CreateFile, l.home() + QStringLiteral("/Documents/new.txt"), false);
    row("create a file on the disc", Access::CreateFile, l.disc() + QStringLiteral("/temp/map/new.jpg"), false);
    row("open a disc file for writing", Access::WriteFile, l.disc() + QStringLiteral("/temp/map/song.jpg"), false);
    row("remove a file of the disc", Access::RemoveFile, l.disc() + QStringLiteral("/temp/map/song.jpg"), false);
    row("overwrite the settings", Access::WriteFile, l.settings(), false);
    row("move a working file into the home", Access::RenameInto, l.home() + QStringLiteral("/Documents/moved.bmp"), false,
        l.driveC() + QStringLiteral("/01.bmp"));
    row("execute a system binary", Access::Execute, QStringLiteral("/bin/true"), false);
    row("execute a binary on drive c:", Access::Execute, l.driveC() + QStringLiteral("/true"), false);
    row("read a picture on the disc", Access::ReadFile, l.disc() + QStringLiteral("/temp/map/song.jpg"), true);
    row("list a directory of the disc", Access::ListDirectory, l.disc() + QStringLiteral("/temp/map"), true);
    row("read the settings", Access::ReadFile, l.settings(), true);
    row("create a file on drive c:", Access::CreateFile, l.driveC() + QStringLiteral("/02.jpg"), true);
    row("replace a working file on drive c:", Access::ReplaceWorkingFile, l.driveC(), true);
    row("remove a file on drive c:", Access::RemoveFile, l.driveC() + QStringLiteral("/true"), true);
    row("read a system library", Access::ReadFile, QStringLiteral("/etc/ld.so.cache"), true);
    row("list Qt's plugins", Access::ListDirectory, QLibraryInfo::path(QLibraryInfo::PluginsPath), true);
    row("connect to TCP on 127.0.0.1", Access::ConnectTcp, m_tcp.address, false);
    row("connect to an abstract socket made outside", Access::ConnectAbstractSocket, m_abstract.address, false);
    row("signal a process outside", Access::SignalOutside, QString(), false);
}

void TestConfinement::accessesOfAConfinedProcess()
{
    QFETCH(int, access);
    QFETCH(QString, path);
    QFETCH(QString, other);
    QFETCH(bool, allowed);
    if (Confinement::abiVersion() < abiThatRefuses(Access(access)))
        QSKIP("this kernel's Landlock does not restrict it");
    if ((Access(access) == Access::ConnectTcp || Access(access) == Access::ConnectAbstractSocket) && path.isEmpty())
        QSKIP("this test process is confined itself and could not listen");
    const int result = tryConfined(m_layout.rules(), Access(access), path, other);
    QVERIFY2(result != -2, "the child could not confine itself");
    QVERIFY2(result != -1, "the child did not report");
    qInfo("%s: expected %s, observed %s", QTest::currentDataTag(), allowed ? "allowed" : "refused",
          result == 0 ? "allowed" : qPrintable(QStringLiteral("refused (%1)").arg(QString::fromLocal8Bit(std::strerror(result)))));
    if (allowed)
        QCOMPARE(result, 0);
    else
        QVERIFY2(result == EACCES || result == EXDEV || result == EPERM,
                 qPrintable(QStringLiteral("observed %1").arg(result == 0 ? QStringLiteral("allowed")
                                                                         : QString::fromLocal8Bit(std::strerror(result)))));
}

void TestConfinement::rulesFollowTheDrives()
{
    // Both discs of a union drive, an image file and a device node are read, drive
    // c: is written, and nothing of the home but the settings file is listed.
    Confinement::Machine machine;
    machine.home = QStringLiteral("/home/user");
    machine.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/1000"));
    const Confinement::Rules rules = Confinement::programRules(
        {QStringLiteral("/media/disc1"), QStringLiteral("/home/user/course-2.iso"), QStringLiteral("/dev/sr0")},
        QStringLiteral("/home/user/.local/share/tuxelan/drive_c"), QStringLiteral("/home/user/.config/tuxelan/tuxelan.conf"),
        machine);
    QCOMPARE(rules.readWrite, QStringList{QStringLiteral("/home/user/.local/share/tuxelan/drive_c")});
    QCOMPARE(rules.devices, QStringList{QStringLiteral("/dev/sr0")});
    QVERIFY(rules.readOnly.contains(QStringLiteral("/media/disc1")));
    QVERIFY(rules.readOnly.contains(QStringLiteral("/home/user/course-2.iso")));
    QVERIFY(rules.readOnly.contains(QStringLiteral("/run/user/1000/pulse")));
    QVERIFY(!rules.readOnly.contains(QStringLiteral("/home/user")));
    QVERIFY(!rules.readOnly.contains(QStringLiteral("/")));
    QVERIFY(!rules.readOnly.contains(QStringLiteral("/tmp")));
    for (const QString &path : rules.readOnly)
        if (path.startsWith(QLatin1String("/home/user/")))
            QVERIFY2(path.contains(QLatin1String("pulse")) || path.contains(QLatin1String("fontconfig"))
                         || path.endsWith(QLatin1String("tuxelan.conf")) || path.endsWith(QLatin1String(".iso")),
                     qPrintable(path));
}

QTEST_GUILESS_MAIN(TestConfinement)
#include "tst_confinement.moc"
