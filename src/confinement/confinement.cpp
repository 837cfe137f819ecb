#include "confinement/confinement.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QCoreApplication>

#include <linux/landlock.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tuxelan::Confinement {

namespace {

// Access rights by the ABI version that brought them. The system's header may be
// older than the kernel, so the later ones are spelled out here; a kernel is only
// ever asked to handle the rights its ABI version has.
constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kAbi1Rights = (1ULL << 13) - 1; // execute .. make symlink
constexpr std::uint64_t kRefer = 1ULL << 13;            // ABI 2: renaming across directories
constexpr std::uint64_t kTruncate = 1ULL << 14;         // ABI 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;         // ABI 5: ioctl on device nodes
// The rights that apply to a file as opposed to a directory.
constexpr std::uint64_t kFileRights = kExecute | kWriteFile | kReadFile | kTruncate | kIoctlDev;

// ABI 4: TCP. ABI 6: scopes.
constexpr std::uint64_t kBindTcp = 1ULL << 0;
constexpr std::uint64_t kConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

// ABI 8: the rules are applied to every thread of the process, not the caller alone.
constexpr std::uint32_t kRestrictAllThreads = 1U << 3;

// The rule set's attributes as later kernels take them; the system's header may
// know only the first field. The kernel is given the size its ABI version reads.
struct RulesetAttributes {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0; // ABI 4
    std::uint64_t scoped = 0;           // ABI 6
};

std::size_t attributesSize(int abi)
{
    if (abi >= 6)
        return sizeof(RulesetAttributes);
    if (abi >= 4)
        return offsetof(RulesetAttributes, scoped);
    return offsetof(RulesetAttributes, handledAccessNet);
}

// Whether the sound server or the display is named as a TCP address, which a
// refusal of TCP connections would cut off when the program reconnects.
bool reachesServersOverTcp(const QProcessEnvironment &environment)
{
    const QString pulse = environment.value(QStringLiteral("PULSE_SERVER"));
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    return pulse.contains(QLatin1String("tcp")) || (!display.isEmpty() && !display.startsWith(QLatin1Char(':'))
                                                    && !display.startsWith(QLatin1Char('/'))
                                                    && !display.startsWith(QLatin1String("unix")));
}

std::uint64_t handledRights(int abi)
{
    std::uint64_t rights = kAbi1Rights;
    if (abi >= 2)
        rights |= kRefer;
    if (abi >= 3)
        rights |= kTruncate;
    if (abi >= 5)
        rights |= kIoctlDev;
    return rights;
}

void addExisting(QStringList &list, const QString &path)
{
    if (!path.isEmpty() && !list.contains(path))
        list.append(path);
}

QString environmentPath(const QProcessEnvironment &environment, const char *name, const QString &fallback)
{
    const QString value = environment.value(QLatin1String(name));
    return value.startsWith(QLatin1Char('/')) ? value : fallback;
}

} // namespace

Machine thisMachine()
{
    Machine machine;
    machine.home = QDir::homePath();
    for (const auto location : {QLibraryInfo::PrefixPath, QLibraryInfo::LibrariesPath, QLibraryInfo::PluginsPath,
                                QLibraryInfo::DataPath, QLibraryInfo::TranslationsPath})
        addExisting(machine.qtPaths, QLibraryInfo::path(location));
    if (QCoreApplication::instance()) {
        for (const QString &path : QCoreApplication::libraryPaths())
            addExisting(machine.qtPaths, path);
        machine.programDirectory = QCoreApplication::applicationDirPath();
    }
    for (const QString &path : QStandardPaths::standardLocations(QStandardPaths::FontsLocation))
        addExisting(machine.fontPaths, path);
    return machine;
}

Rules programRules(const QStringList &discs, const QString &driveC, const QString &settingsFile,
                   const Machine &machine)
{
    Rules rules;
    const QProcessEnvironment &environment = machine.environment;
    rules.denyTcp = !reachesServersOverTcp(environment);
    const QString home = machine.home;
    auto readOnly = [&](const QString &path) { addExisting(rules.readOnly, path); };

    for (const QString &disc : discs) {
        if (disc.startsWith(QLatin1String("/dev/")))
            addExisting(rules.devices, disc);
        else
            readOnly(disc);
    }
    readOnly(settingsFile);
    addExisting(rules.readWrite, driveC);

    // Libraries (Qt's plugins and the decoders' own modules are loaded as needed),
    // Qt's data, the locale, the time zone and the fonts.
    for (const char *path : {"/usr", "/lib", "/lib64", "/lib32", "/libx32"})
        readOnly(QLatin1String(path));
    for (const char *name : {"fonts", "ld.so.cache", "ld.so.conf", "ld.so.conf.d", "localtime", "timezone",
                             "locale.alias", "locale.conf", "xdg", "X11", "pulse", "machine-id", "passwd",
                             "group", "nsswitch.conf", "host.conf", "hosts", "gai.conf"})
        readOnly(QLatin1String("/etc/") + QLatin1String(name));
    readOnly(QStringLiteral("/var/cache/fontconfig"));
    readOnly(QStringLiteral("/var/lib/dbus/machine-id"));
    for (const QString &path : machine.qtPaths)
        readOnly(path);
    for (const QString &path : machine.fontPaths)
        readOnly(path);
    const QString configHome =
        environmentPath(environment, "XDG_CONFIG_HOME", home.isEmpty() ? QString() : home + QLatin1String("/.config"));
    const QString cacheHome =
        environmentPath(environment, "XDG_CACHE_HOME", home.isEmpty() ? QString() : home + QLatin1String("/.cache"));
    if (!cacheHome.isEmpty())
        readOnly(cacheHome + QLatin1String("/fontconfig"));
    if (!configHome.isEmpty())
        readOnly(configHome + QLatin1String("/fontconfig"));
    readOnly(environmentPath(environment, "FONTCONFIG_FILE", {}));
    readOnly(environmentPath(environment, "FONTCONFIG_PATH", {}));
    readOnly(environmentPath(environment, "LOCPATH", {}));
    if (!machine.programDirectory.isEmpty())
        readOnly(machine.programDirectory);

    // The sound server: libpulse reads its client configuration and the server's
    // cookie when it connects, also when it connects again after losing the server.
    // Connecting to its socket is not a file access the rules cover.
    if (!configHome.isEmpty())
        readOnly(configHome + QLatin1String("/pulse"));
    if (!home.isEmpty()) {
        readOnly(home + QLatin1String("/.pulse-cookie"));
        readOnly(home + QLatin1String("/.pulse"));
    }
    readOnly(environmentPath(environment, "PULSE_COOKIE", {}));
    readOnly(environmentPath(environment, "PULSE_CLIENTCONFIG", {}));
    const QString runtime = environmentPath(environment, "XDG_RUNTIME_DIR", {});
    if (!runtime.isEmpty())
        readOnly(runtime + QLatin1String("/pulse"));

    // The process's own entries (thread counts, memory maps) and the processor list.
    readOnly(QStringLiteral("/proc/self"));
    readOnly(QStringLiteral("/sys/devices/system/cpu"));
    readOnly(QStringLiteral("/proc/sys/vm/overcommit_memory")); // the C library's allocator asks
    for (const char *device : {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"})
        readOnly(QLatin1String(device));
#if defined(__SANITIZE_ADDRESS__)
    // A build with the sanitizers reads its suppression files when the process ends.
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        for (const QString &option : environment.value(QLatin1String(name)).split(QLatin1Char(':')))
            if (option.startsWith(QLatin1String("suppressions=")))
                readOnly(option.mid(int(qstrlen("suppressions="))));
#endif
    return rules;
}

int abiVersion()
{
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version > 0 ? int(version) : 0;
}

Outcome apply(const Rules &rules)
{
    Outcome outcome;
    outcome.abi = abiVersion();
    if (outcome.abi <= 0) {
        outcome.kind = Outcome::Kind::Unsupported;
        outcome.detail = errno == EOPNOTSUPP ? QStringLiteral("Landlock is turned off in this kernel")
                                             : QStringLiteral("this kernel has no Landlock");
        return outcome;
    }
    const std::uint64_t handled = handledRights(outcome.abi);
    auto fail = [&](const char *step) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.detail = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
        return outcome;
    };

    RulesetAttributes attributes;
    attributes.handledAccessFs = handled;
    if (outcome.abi >= 4 && rules.denyTcp)
        attributes.handledAccessNet = kBindTcp | kConnectTcp; // no rule allows any port
    if (outcome.abi >= 6 && rules.scopeSocketsAndSignals)
        attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attributes, attributesSize(outcome.abi), 0));
    if (ruleset < 0)
        return fail("creating the rule set");

    const std::uint64_t read = kReadFile | kReadDir;
    const std::uint64_t readWrite = read | kWriteFile | kRemoveFile | kMakeReg | kRefer | kTruncate;
    const std::uint64_t device = kReadFile | kIoctlDev;
    auto allow = [&](const QString &path, std::uint64_t rights) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
        if (fd < 0)
            return true; // not on this machine: nothing to allow
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            return true;
        }
        landlock_path_beneath_attr rule {};
        rule.allowed_access = rights & handled & (S_ISDIR(info.st_mode) ? ~std::uint64_t(0) : kFileRights);
        rule.parent_fd = fd;
        const bool ok = rule.allowed_access == 0
                        || ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
        ::close(fd);
        return ok;
    };
    // A path Landlock takes no rule for is left out, with the rest still holding;
    // without drive c: the course cannot show its pictures, so that one fails it.
    auto allowOrSkip = [&](const QStringList &paths, std::uint64_t rights) {
        for (const QString &path : paths)
            if (!allow(path, rights))
                outcome.skipped.append(QStringLiteral("%1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    };
    allowOrSkip(rules.readOnly, read);
    for (const QString &path : rules.readWrite)
        if (!allow(path, readWrite)) {
            ::close(ruleset);
            return fail("allowing drive c: to be written");
        }
    allowOrSkip(rules.devices, device);
    allowOrSkip(rules.scratch, ~kExecute);
    allowOrSkip(rules.executable, read | kExecute);

    // Needed by an unprivileged process, and what keeps a program it could still
    // start from gaining rights.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        ::close(ruleset);
        return fail("PR_SET_NO_NEW_PRIVS");
    }
    outcome.allThreads = outcome.abi >= 8;
    outcome.deniedTcp = attributes.handledAccessNet != 0;
    outcome.scoped = attributes.scoped != 0;
    const long restricted =
        ::syscall(SYS_landlock_restrict_self, ruleset, outcome.allThreads ? kRestrictAllThreads : 0U);
    const int restrictError = errno;
    ::close(ruleset);
    if (restricted != 0) {
        errno = restrictError;
        return fail("restricting the process");
    }
    outcome.kind = Outcome::Kind::Confined;
    return outcome;
}

QString describe(const Outcome &outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::Confined: {
        QString reach = QStringLiteral("the disc and the settings are read-only, only drive c: is written, no "
                                       "program but the decoding process can be started");
        if (outcome.abi >= 4 && outcome.deniedTcp)
            reach += QStringLiteral(", no TCP connection made");
        if (outcome.abi >= 6 && outcome.scoped)
            reach += QStringLiteral(", no abstract socket or process outside reached");
        return QStringLiteral("confined with Landlock (ABI %1)%2: %3")
            .arg(outcome.abi)
            .arg(outcome.allThreads ? QString() : QStringLiteral(", threads started before it unrestricted"), reach);
    }
    case Outcome::Kind::Unsupported:
        return QStringLiteral("not confined: %1").arg(outcome.detail);
    case Outcome::Kind::Failed:
        return QStringLiteral("not confined (Landlock ABI %1): %2").arg(outcome.abi).arg(outcome.detail);
    }
    return {};
}

} // namespace tuxelan::Confinement
