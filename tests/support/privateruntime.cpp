// Linked into every test: before anything else runs, the test process gets a runtime
// directory, a data directory and a settings directory of its own, in a temporary
// directory that goes when the test ends. The programs a test starts inherit them, so
// that their sockets, lock files, drives c: and settings never land in the user's
// directories, and two tests running side by side never meet (a test that wants two
// programs apart still gives each its own).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class PrivateRuntime {
public:
    PrivateRuntime()
    {
        if (!m_dir.isValid())
            return;
        for (const auto &[variable, name] : {std::pair{"XDG_RUNTIME_DIR", "runtime"}, std::pair{"XDG_DATA_HOME", "data"},
                                             std::pair{"XDG_CONFIG_HOME", "config"}}) {
            const QString path = m_dir.filePath(QLatin1String(name));
            if (!QDir().mkpath(path))
                continue;
            // A runtime directory is its owner's alone.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(variable, QFile::encodeName(path));
        }
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tuxelan-test-XXXXXX")};
};

const PrivateRuntime privateRuntime;

} // namespace
