#include "media/mediamodule.h"

#include "media/mediaengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

// Set by the build: the module's file name, and the directory it is installed in
// relative to the directory the binary is installed in.
#ifndef TUXELAN_MEDIA_MODULE_FILE
#error "TUXELAN_MEDIA_MODULE_FILE is not set"
#endif
#ifndef TUXELAN_MEDIA_MODULE_INSTALLED_DIR
#error "TUXELAN_MEDIA_MODULE_INSTALLED_DIR is not set"
#endif

namespace tuxelan::MediaModule {

namespace {

QString loaderError()
{
    const char *text = ::dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

} // namespace

QStringList candidates(const QString &programDirectory)
{
    const QDir directory(programDirectory);
    const QString file = QStringLiteral(TUXELAN_MEDIA_MODULE_FILE);
    QStringList paths{
        QDir::cleanPath(directory.filePath(QStringLiteral(TUXELAN_MEDIA_MODULE_INSTALLED_DIR) + QLatin1Char('/') + file)),
        QDir::cleanPath(directory.filePath(file))};
    paths.removeDuplicates();
    return paths;
}

namespace {

struct Symbol {
    void *address = nullptr;
    QString origin;
    QString error;
};

// The first of `candidates` that exists, loaded, and `name` looked up in it.
Symbol loadSymbol(const QStringList &candidates, const char *name)
{
    Symbol result;
    for (const QString &path : candidates) {
        if (!QFileInfo(path).isAbsolute() || !QFileInfo::exists(path))
            continue;
        result.origin = path;
        // Bound at once, here on the loading thread: a symbol the binary lacks fails the
        // load instead of a later call.
        void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            result.error = QStringLiteral("cannot load the media module: %1").arg(loaderError());
            return result;
        }
        ::dlerror();
        result.address = ::dlsym(handle, name);
        if (!result.address) {
            result.error = QStringLiteral("the media module %1 is not usable: %2").arg(path, loaderError());
            ::dlclose(handle);
            return result;
        }
        // The module stays loaded for the life of the process: its players, threads and
        // meta-objects are in use until the very end.
        return result;
    }
    result.error = QStringLiteral("there is no media module at %1").arg(candidates.join(QLatin1String(" or ")));
    return result;
}

} // namespace

EngineBackend::Loaded load(const QStringList &candidates)
{
    EngineBackend::Loaded result;
    const Symbol symbol = loadSymbol(candidates, kEntryPoint);
    result.origin = symbol.origin;
    result.error = symbol.error;
    if (symbol.address) {
        const auto entry = reinterpret_cast<EntryPoint>(symbol.address);
        result.create = [entry] { return std::unique_ptr<MediaEngineFactory>(entry()); };
    }
    return result;
}

LoadedProbe loadProbe(const QStringList &candidates)
{
    const Symbol symbol = loadSymbol(candidates, kProbeEntryPoint);
    return {reinterpret_cast<MediaProbeFunction>(symbol.address), symbol.origin, symbol.error};
}

} // namespace tuxelan::MediaModule
