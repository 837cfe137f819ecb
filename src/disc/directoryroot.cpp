#include "disc/directoryroot.h"

#include "disc/readerrors.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDrive, "tuxelan.drive", QtWarningMsg)

namespace tuxelan {

namespace {

enum class StatResult { File, Directory, Missing, Error };

StatResult statPath(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? StatResult::Directory : StatResult::File;
    return (errno == ENOENT || errno == ENOTDIR) ? StatResult::Missing : StatResult::Error;
}

QString folded(const QString &name) { return name.toCaseFolded(); }

} // namespace

DirectoryRoot::DirectoryRoot(QString directory, bool writable)
    : m_directory(QDir::cleanPath(std::move(directory))), m_writable(writable),
      m_files(std::make_unique<ReadQueue>(QStringLiteral("files")))
{
}

DirectoryRoot::~DirectoryRoot() = default;

const DirectoryRoot::Index &DirectoryRoot::indexOf(const QString &hostDirectory)
{
    auto it = m_indexes.find(hostDirectory);
    if (it != m_indexes.end())
        return *it;
    Index index;
    QDir dir(hostDirectory);
    if (dir.isReadable()) {
        index.readable = true;
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                QDir::Name);
        for (const QString &name : names) {
            const QString key = folded(name);
            if (index.byFoldedName.contains(key)) {
                qCWarning(lcDrive) << "names differ only in letter case, keeping"
                                   << index.byFoldedName.value(key) << "over" << name << "in" << hostDirectory;
                continue;
            }
            index.byFoldedName.insert(key, name);
        }
    }
    return *m_indexes.insert(hostDirectory, std::move(index));
}

void DirectoryRoot::forget(const QString &hostDirectory)
{
    m_indexes.remove(hostDirectory);
}

QString DirectoryRoot::resolve(const QStringList &components, Presence *presence)
{
    const std::lock_guard lock(m_lock);
    auto answer = [&](Presence value, QString path) {
        if (presence)
            *presence = value;
        return path;
    };
    if (components.isEmpty())
        return answer(Presence::Absent, {});

    // Fast path: the name as spelled.
    const QString exact = m_directory + QLatin1Char('/') + components.join(QLatin1Char('/'));
    switch (statPath(exact)) {
    case StatResult::File:
    case StatResult::Directory:
        return answer(Presence::Present, exact);
    case StatResult::Missing:
    case StatResult::Error:
        break;
    }

    QString current = m_directory;
    if (statPath(current) == StatResult::Error)
        return answer(Presence::Unreadable, {});
    for (const QString &component : components) {
        const Index &index = indexOf(current);
        if (!index.readable)
            return answer(statPath(current) == StatResult::Missing ? Presence::Absent : Presence::Unreadable, {});
        const auto found = index.byFoldedName.constFind(folded(component));
        if (found == index.byFoldedName.constEnd())
            return answer(Presence::Absent, {});
        current += QLatin1Char('/') + *found;
    }
    switch (statPath(current)) {
    case StatResult::File:
    case StatResult::Directory:
        return answer(Presence::Present, current);
    case StatResult::Missing:
        return answer(Presence::Absent, {});
    case StatResult::Error:
        break;
    }
    return answer(Presence::Unreadable, {});
}

Presence DirectoryRoot::probe(const QStringList &components)
{
    const std::lock_guard lock(m_lock);
    Presence presence = Presence::Absent;
    resolve(components, &presence);
    return presence;
}

namespace {

// A file of the drive whose read errors of the medium are told (ReadErrors).
class DiscFile : public QFile {
public:
    DiscFile(const QString &path, QString disc, QString name) : QFile(path), m_disc(std::move(disc)), m_name(std::move(name)) {}

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 read = QFile::readData(data, maxSize);
        if (read < 0 && errno == EIO)
            ReadErrors::report(m_disc, m_name);
        return read;
    }

private:
    QString m_disc;
    QString m_name;
};

} // namespace

std::unique_ptr<QIODevice> DirectoryRoot::openRead(const QStringList &components)
{
    const std::lock_guard lock(m_lock);
    const QString path = resolve(components);
    if (path.isEmpty())
        return nullptr;
    // Only a regular file inside the drive's directory is read: a FIFO would block the
    // read for good and a device node or a link to one (/dev/zero) never ends, so they
    // are unreadable, as is a link that leads out of the drive. Opening without
    // blocking is what keeps a FIFO from holding up the open itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || !insideDrive(fd)) {
        qCDebug(lcDrive, "not read: %s is %s", qPrintable(path), regular ? "outside the drive" : "not a regular file");
        ::close(fd);
        return nullptr;
    }
    // Opened again by its name, which the logs and the media's probes go by, and
    // taken only when it is still the file just looked at.
    auto file = std::make_unique<DiscFile>(path, m_directory, components.join(QLatin1Char('/')));
    struct stat opened {};
    const bool same = file->open(QIODevice::ReadOnly) && ::fstat(file->handle(), &opened) == 0
                      && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino;
    ::close(fd);
    if (!same)
        return nullptr;
    return file;
}

bool DirectoryRoot::insideDrive(int fd) const
{
    char target[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, PATH_MAX);
    if (length <= 0)
        return true; // no /proc: the path was resolved inside the drive
    if (m_canonicalDirectory.isEmpty())
        m_canonicalDirectory = QFile::encodeName(QDir(m_directory).canonicalPath());
    const QByteArray real(target, int(length));
    return !m_canonicalDirectory.isEmpty()
           && (m_canonicalDirectory == "/" || real.startsWith(m_canonicalDirectory + '/'));
}

bool DirectoryRoot::writeFile(const QStringList &components, const QByteArray &bytes)
{
    const std::lock_guard lock(m_lock);
    if (!m_writable || components.isEmpty())
        return false;
    // The directory the file goes into must exist; the file's own name is taken as
    // given unless a file of that name in another letter case is already there.
    QString directory = m_directory;
    if (components.size() > 1) {
        directory = resolve(components.mid(0, components.size() - 1));
        if (directory.isEmpty())
            return false;
    }
    QString name = components.last();
    const Index &index = indexOf(directory);
    if (const auto found = index.byFoldedName.constFind(folded(name)); found != index.byFoldedName.constEnd())
        name = *found;
    const QString target = directory + QLatin1Char('/') + name;
    // Noted before it is written: a run killed at any moment after this leaves a file
    // that the next start knows as its own.
    if (directory == m_directory && !noteWritten(name))
        return false;

    QByteArray temporary = QFile::encodeName(directory + QLatin1Char('/') + QLatin1String(kPartialPrefix)
                                             + QLatin1String("XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcDrive, "cannot write %s: %s", qPrintable(target), std::strerror(errno));
        return false;
    }
    int error = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (error == 0 && left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= written;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        // The new file takes the name in one step, so that a process killed at any
        // moment leaves the old file or the new one under it, never a part of either
        // nor no file. Exchanging the two names does it without the cost of renaming
        // over an existing file, which makes ext4 write the new file out at once (its
        // guard for files replaced by renaming); the old file, now under the
        // temporary name, goes next. Nothing is written through a link planted at
        // the name: the link itself is what moves aside. No fsync: a working file
        // that a power cut left damaged is removed at the next start.
        const QByteArray targetName = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, targetName.constData(), RENAME_EXCHANGE) == 0)
            ::unlink(temporary.constData());
        else if (::rename(temporary.constData(), targetName.constData()) != 0)
            error = errno;
    }
    if (error != 0) {
        qCWarning(lcDrive, "cannot write %s: %s", qPrintable(target), std::strerror(error));
        ::unlink(temporary.constData());
        forget(directory);
        return false;
    }
    // The directory now holds the file under `name`: noted in its index rather than
    // listing the directory again on the next lookup.
    if (const auto it = m_indexes.find(directory); it != m_indexes.end() && it->readable)
        it->byFoldedName.insert(folded(name), name);
    return true;
}

int DirectoryRoot::removeLeftovers(const QStringList &workingFiles)
{
    const std::lock_guard lock(m_lock);
    if (!m_writable)
        return 0;
    QStringList folded;
    for (const QString &name : workingFiles)
        folded.append(name.toCaseFolded());
    const QByteArray directory = QFile::encodeName(m_directory);
    DIR *listing = ::opendir(directory.constData());
    if (!listing)
        return 0;
    const int directoryFd = ::dirfd(listing);
    const QStringList written = readWritten();
    QStringList stillWritten = written;
    int removed = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        // A working file's name is removed only when this program wrote it; the same
        // name in a folder the user gave as drive c: is the user's own.
        const bool ours = (folded.contains(name.toCaseFolded()) && written.contains(name)) || isPartialName(name);
        if (!ours)
            continue;
        struct stat info {};
        // Files and the links planted at their names; never a directory.
        if (::fstatat(directoryFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode))
            continue;
        if (::unlinkat(directoryFd, entry->d_name, 0) == 0) {
            ++removed;
            stillWritten.removeAll(name);
            qCDebug(lcDrive, "removed %s, left by an earlier run", qPrintable(name));
        }
    }
    ::closedir(listing);
    m_indexes.clear();
    // Names noted but never written (a run killed in between) are forgotten too.
    for (const QString &name : written)
        if (folded.contains(name.toCaseFolded()) && statPath(m_directory + QLatin1Char('/') + name) == StatResult::Missing)
            stillWritten.removeAll(name);
    if (stillWritten != written)
        saveWritten(stillWritten);
    return removed;
}

QStringList DirectoryRoot::readWritten() const
{
    // Read once: from then on this program is the only one that writes it (one
    // program per drive c:), and what it holds is kept here.
    if (m_written)
        return *m_written;
    QFile record(m_directory + QLatin1Char('/') + QLatin1String(kWrittenRecord));
    QStringList names;
    // A record is a few short lines; anything longer is not one of ours.
    if (record.open(QIODevice::ReadOnly))
        for (const QByteArray &line : record.read(64 * 1024).split('\n'))
            if (!line.isEmpty() && !line.contains('/'))
                names.append(QFile::decodeName(line));
    m_written = names;
    return names;
}

bool DirectoryRoot::saveWritten(const QStringList &names)
{
    const QByteArray path = QFile::encodeName(m_directory + QLatin1Char('/') + QLatin1String(kWrittenRecord));
    if (names.isEmpty()) {
        const bool gone = ::unlink(path.constData()) == 0 || errno == ENOENT;
        if (gone)
            m_written = names;
        return gone;
    }
    QByteArray bytes;
    for (const QString &name : names)
        bytes += QFile::encodeName(name) + '\n';
    // Replaced as a whole, never written through a link planted at its name.
    QByteArray temporary = QFile::encodeName(m_directory + QLatin1Char('/') + QLatin1String(kPartialPrefix)
                                             + QLatin1String("XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (::close(fd) != 0 || !ok || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    m_written = names;
    return true;
}

bool DirectoryRoot::noteWritten(const QString &name)
{
    QStringList names = readWritten();
    if (names.contains(name))
        return true;
    names.append(name);
    if (saveWritten(names))
        return true;
    qCWarning(lcDrive, "cannot note %s in %s: %s", qPrintable(name), kWrittenRecord, std::strerror(errno));
    return false;
}

bool DirectoryRoot::isPartialName(const QString &name)
{
    // mkostemp's six characters after the prefix; earlier versions had no "partial-".
    static const QRegularExpression partial(QStringLiteral("^\\.tuxelan-(partial-)?[A-Za-z0-9]{6}$"));
    return partial.match(name).hasMatch();
}

bool DirectoryRoot::remove(const QStringList &components)
{
    const std::lock_guard lock(m_lock);
    if (!m_writable)
        return false;
    const QString path = resolve(components);
    if (path.isEmpty())
        return false;
    // At the root only what this program wrote is removed (see removeLeftovers).
    const QString directory = path.section(QLatin1Char('/'), 0, -2);
    const QString name = path.section(QLatin1Char('/'), -1);
    QStringList written;
    if (directory == m_directory) {
        written = readWritten();
        if (!written.contains(name))
            return false;
    }
    const bool ok = ::unlink(QFile::encodeName(path).constData()) == 0;
    forget(directory);
    if (ok && directory == m_directory) {
        written.removeAll(name);
        saveWritten(written);
    }
    return ok;
}

} // namespace tuxelan
