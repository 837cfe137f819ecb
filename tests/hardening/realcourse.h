#pragma once

// What the hardening tests share: the program on the sample disc with the real media
// back end, drives that fail on demand, and helpers that find a screen's parts.

#include "catalog/catalog.h"
#include "core/drivemap.h"
#include "core/scramble.h"
#include "disc/unionroot.h"
#include "pages/opening.h"
#include "widgets/appwindow.h"
#include "widgets/buttonarray.h"
#include "disc/directoryroot.h"
#include "media/module/linkedmediabackend.h"
#include "media/mmcontrol.h"
#include "widgets/picturebutton.h"
#include "sampledisc/samplekey.h"
#include "shell/coursegraph.h"
#include "shell/mainmenu.h"
#include "viewers/viewer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace tuxelan::hardening {

inline QString sampleDisc() { return qEnvironmentVariable("TUXELAN_SAMPLE_DISC"); }

inline bool haveSampleDisc() { return QFile::exists(sampleDisc() + QStringLiteral("/.complete")); }

// "temp\map\song.jpg" as components.
inline QStringList componentsOf(const QString &path) { return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

inline QString folded(const QStringList &components) { return components.join(QLatin1Char('/')).toCaseFolded(); }

inline bool isScrambled(const QString &path)
{
    return path.endsWith(QLatin1String(".song"), Qt::CaseInsensitive)
           || path.endsWith(QLatin1String(".bmw"), Qt::CaseInsensitive);
}

// A file of the sample disc as stored (scrambled files still scrambled).
inline QByteArray sampleFile(const QString &path)
{
    DirectoryRoot disc(sampleDisc());
    auto device = disc.openRead(componentsOf(path));
    return device ? device->readAll() : QByteArray();
}

inline QByteArray plain(QByteArray bytes, const QString &path)
{
    if (isScrambled(path))
        applyScrambleMasks(bytes, sampledisc::kSampleScrambleKey);
    return bytes;
}

// A drive that passes everything on, except that reading one file fails as a bad
// sector does (the file is there, it cannot be read), and, when told, that writes
// fail as on a full medium (removing still works).
class GuardedRoot : public DiscRoot {
public:
    explicit GuardedRoot(std::shared_ptr<DiscRoot> inner) : m_inner(std::move(inner)) {}

    void denyReading(const QString &path) { m_denied = folded(componentsOf(path)); }
    void refuseWrites() { m_refuseWrites = true; }

    QString describe() const override { return m_inner->describe(); }
    Presence probe(const QStringList &components) override { return m_inner->probe(components); }
    std::unique_ptr<QIODevice> openRead(const QStringList &components) override
    {
        if (!m_denied.isEmpty() && folded(components) == m_denied)
            return nullptr;
        return m_inner->openRead(components);
    }
    bool writeFile(const QStringList &components, const QByteArray &bytes) override
    {
        return !m_refuseWrites && m_inner->writeFile(components, bytes);
    }
    bool remove(const QStringList &components) override { return m_inner->remove(components); }

private:
    std::shared_ptr<DiscRoot> m_inner;
    QString m_denied;
    bool m_refuseWrites = false;
};

enum class DriveC { Writable, ReadOnly, RefusingWrites };

// Where d: takes its files from: the sample disc alone, as the program runs on it,
// or an overlay directory in front of it that holds a test's damaged files.
enum class DriveD { SampleDisc, Overlay };

// The program with the real media back end: d: the sample disc (with or without an
// overlay), c: a temporary directory. The main menu starts on demand, so that a test
// can damage what it loads first.
struct Course {
    explicit Course(DriveC driveC = DriveC::Writable, DriveD driveD = DriveD::Overlay)
    {
        std::shared_ptr<DiscRoot> sample = std::make_shared<DirectoryRoot>(sampleDisc());
        disc = std::make_shared<GuardedRoot>(
            driveD == DriveD::SampleDisc
                ? sample
                : std::make_shared<UnionRoot>(std::vector<std::shared_ptr<DiscRoot>>{
                      std::make_shared<DirectoryRoot>(overlay.path()), sample}));
        auto c = std::make_shared<GuardedRoot>(
            std::make_shared<DirectoryRoot>(workDir.path(), driveC != DriveC::ReadOnly));
        if (driveC == DriveC::RefusingWrites)
            c->refuseWrites();
        course.drives().map(QLatin1Char('c'), c);
        course.drives().map(QLatin1Char('d'), disc);
        state.DiscDrive = QStringLiteral("d");
        context.informationBox = [](const QString &) {};
        window.resize(800, 600);
        window.show();
    }

    QString overlayPath(const QString &path) const
    {
        return overlay.path() + QLatin1Char('/') + componentsOf(path).join(QLatin1Char('/'));
    }
    void plant(const QString &path, const QByteArray &bytes) const
    {
        const QString host = overlayPath(path);
        QDir().mkpath(QFileInfo(host).path());
        QFile file(host);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QString working(const QString &name) const { return workDir.filePath(name); }

    void startMainMenu()
    {
        auto menu = std::make_unique<MainMenu>(context);
        mainMenu = menu.get();
        window.push(std::move(menu), {});
    }
    // Opens, over the main menu, the first item of the course that hands `discFile`
    // to its viewer, as its button does.
    bool openItemShowing(const QString &discFile)
    {
        const QString tail = QStringLiteral(":\\") + discFile;
        auto names = [&](const catalog::Button &button) {
            for (const catalog::Assignment &assignment : button.opens.assignments)
                if (assignment.value.compare(tail, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        for (int chapter = 1; chapter <= 8; ++chapter)
            for (const catalog::Button &button : catalog::chapterMenu(chapter).buttons)
                if (names(button))
                    return openFromCatalog(*mainMenu, button.opens), true;
        for (const catalog::SectionPage &page : catalog::sectionPages())
            for (const catalog::Button &button : page.buttons)
                if (names(button))
                    return openFromCatalog(*mainMenu, button.opens), true;
        return false;
    }
    // Opens, over the main menu, the first section page with a button showing `discFile`.
    bool openPageShowing(const QString &discFile)
    {
        const QString tail = QStringLiteral(":\\") + discFile;
        for (const catalog::SectionPage &page : catalog::sectionPages())
            for (const catalog::Button &button : page.buttons)
                if (button.picture.compare(tail, Qt::CaseInsensitive) == 0) {
                    catalog::Opens opens;
                    opens.target = catalog::Target::SectionPage;
                    opens.page = page.name;
                    openFromCatalog(*mainMenu, opens);
                    return true;
                }
        return false;
    }
    // The first item that opens `target`.
    bool openFirstItem(catalog::Target target)
    {
        for (const catalog::SectionPage &page : catalog::sectionPages())
            for (const catalog::Button &button : page.buttons)
                if (button.opens.target == target)
                    return openFromCatalog(*mainMenu, button.opens), true;
        return false;
    }
    QString top() const { return window.top() ? window.top()->name() : QString(); }

    QTemporaryDir overlay;
    QTemporaryDir workDir;
    std::shared_ptr<GuardedRoot> disc;
    tuxelan::CourseGraph course{DriveMap(), std::make_unique<LinkedMediaBackend>(), sampledisc::kSampleScrambleKey};
    AppState &state = course.state();
    ViewerRequest &request = course.request();
    FileServices &files = course.files();
    ScreenContext &context = course.context();
    AppWindow &window = course.window();
    MainMenu *mainMenu = nullptr;
};

inline MMControl *deviceOf(Screen *screen, const QString &name)
{
    for (MMControl *device : screen->findChildren<MMControl *>())
        if (device->name().endsWith(QLatin1Char('.') + name))
            return device;
    return nullptr;
}

// The Return button of a viewer: the Command1 button with the Return picture.
inline PictureButton *returnButton(Screen *screen)
{
    auto *viewer = qobject_cast<Viewer *>(screen);
    if (!viewer || !viewer->buttons())
        return nullptr;
    for (int index : viewer->buttons()->indexes()) {
        PictureButton *button = viewer->buttons()->at(index);
        const QString picture = button->picturePath().toLower();
        if (picture.endsWith(QLatin1String("\\menu\\fh.jpg")) || picture.endsWith(QLatin1String("\\menu\\fhup.jpg")))
            return button;
    }
    return nullptr;
}

// The button of `buttons` that shows the disc file `discFile` ("temp\menu\...").
inline PictureButton *buttonShowing(const ButtonArray *buttons, const QString &discFile)
{
    if (!buttons)
        return nullptr;
    for (int index : buttons->indexes())
        if (buttons->at(index)->picturePath().endsWith(QStringLiteral(":\\") + discFile, Qt::CaseInsensitive))
            return buttons->at(index);
    return nullptr;
}

inline void runEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QTest::qWait(10);
}

} // namespace tuxelan::hardening
