// The screen stack: load and activate order, modal continuations, modeless
// shows, unloading from under other screens, and the end of the program.

#include "widgets/appwindow.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "widgets/screen.h"
#include "shell/coursegraph.h"
#include "support/fakeroot.h"
#include "support/recordingbackend.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tuxelan;

namespace {

// The program's parts for one test, without a real player. The references point into `course`, so
// it has to stay the first member: members are initialised in the order they are declared.
struct Environment {
    CourseGraph course{DriveMap(), std::make_unique<RecordingBackend>()};
    DriveMap &drives = course.drives();
    // The cast is valid because the course was given a RecordingBackend just above.
    RecordingBackend &media = static_cast<RecordingBackend &>(course.media());
    ScreenContext &context = course.context();
    AppWindow &window = course.window();
    QStringList events;
};

// A screen that logs its handlers and runs scripted actions in them.
class LoggingScreen : public Screen {
public:
    // Keeps a reference to the environment and writes to its event list, so the environment must
    // outlive the screen's handlers.
    LoggingScreen(Environment &env, const QString &name) : Screen(env.context, name), m_env(env) {}
    std::function<void(LoggingScreen &)> onLoad;
    std::function<void(LoggingScreen &)> onActivate;

    // The event is logged and the stage created before the scripted action runs, so an onLoad that
    // unloads the screen still leaves its "load" entry behind.
    void load() override
    {
        m_env.events.append(name() + QStringLiteral(" load"));
        createStage(true);
        if (onLoad)
            onLoad(*this);
    }
    void activate() override
    {
        m_env.events.append(name() + QStringLiteral(" activate"));
        if (onActivate)
            onActivate(*this);
    }
    MMControl *device(const QString &name) { return createDevice(name); }

private:
    Environment &m_env;
};

} // namespace

// Each test follows the order of calls through Environment::events and the end of the program
// through the window's emptied signal.
class TestScreenStack : public QObject {
    Q_OBJECT
private slots:
    void modalShowWaitsForTheUnload();
    void modelessHandOverUnloadsFromUnder();
    void unloadDuringLoadShowsNothing();
    void onlyTheTopScreenIsVisible();
    void unloadClosesTheScreensDevices();
    void stageIsCentredAndFollowsTheWindow();
};

void TestScreenStack::modalShowWaitsForTheUnload()
{
    Environment env;
    env.window.resize(1024, 768);
    QSignalSpy emptied(&env.window, &AppWindow::emptied);
    auto menu = std::make_unique<LoggingScreen>(env, QStringLiteral("menu"));
    // The raw pointer is taken before the move, since the unique_ptr is empty once the window owns
    // the screen. The other tests do the same.
    LoggingScreen *menuScreen = menu.get();
    env.window.push(std::move(menu), {});

    auto page = std::make_unique<LoggingScreen>(env, QStringLiteral("page"));
    LoggingScreen *pageScreen = page.get();
    menuScreen->showModal(std::move(page), [&] { env.events.append(QStringLiteral("menu continues")); });
    QCOMPARE(env.window.top(), pageScreen);

    auto viewer = std::make_unique<LoggingScreen>(env, QStringLiteral("viewer"));
    LoggingScreen *viewerScreen = viewer.get();
    pageScreen->showModal(std::move(viewer), [&] { env.events.append(QStringLiteral("page continues")); });
    viewerScreen->unload();
    pageScreen->unload();
    // Unloading the top screen first runs the continuation given to showModal() and then activates
    // the screen below, hence "page continues" before "page activate". Opening a screen adds no
    // event for the one it covers.
    QCOMPARE(env.events, (QStringList{"menu load", "menu activate", "page load", "page activate", "viewer load",
                                      "viewer activate", "page continues", "page activate", "menu continues",
                                      "menu activate"}));
    // Two unloads have not emptied the stack because the menu is still on it. The signal comes
    // only with the last screen.
    QCOMPARE(emptied.size(), 0);
    menuScreen->unload();
    QCOMPARE(emptied.size(), 1);
    QCOMPARE(env.window.depth(), 0);
}

void TestScreenStack::modelessHandOverUnloadsFromUnder()
{
    // Splash -> introduction -> main menu, as the program starts.
    Environment env;
    QSignalSpy emptied(&env.window, &AppWindow::emptied);
    auto splash = std::make_unique<LoggingScreen>(env, QStringLiteral("splash"));
    LoggingScreen *splashScreen = splash.get();
    env.window.push(std::move(splash), {});

    auto intro = std::make_unique<LoggingScreen>(env, QStringLiteral("intro"));
    LoggingScreen *introScreen = intro.get();
    // The splash is unloaded while the intro is being activated on top of it, so the stack has to
    // cope with losing a lower screen in the middle of a show.
    intro->onActivate = [splashScreen](LoggingScreen &) { splashScreen->unload(); };
    splashScreen->showModeless(std::move(intro));
    QCOMPARE(env.window.screens(), std::vector<Screen *>{introScreen});

    auto menu = std::make_unique<LoggingScreen>(env, QStringLiteral("menu"));
    LoggingScreen *menuScreen = menu.get();
    introScreen->showModeless(std::move(menu));
    introScreen->unload();
    QCOMPARE(env.window.screens(), std::vector<Screen *>{menuScreen});
    // No second "activate" appears: removing a screen from under the top one leaves the top one
    // undisturbed.
    QCOMPARE(env.events, (QStringList{"splash load", "splash activate", "intro load", "intro activate", "menu load",
                                      "menu activate"}));
    QCOMPARE(emptied.size(), 0);

    // An exit screen whose continuation unloads the menu ends the program once.
    auto exitScreen = std::make_unique<LoggingScreen>(env, QStringLiteral("exit"));
    LoggingScreen *exitPointer = exitScreen.get();
    // The continuation unloads the menu while the exit screen's own unload is still under way.
    // Even with one unload nested in the other, emptied must come once, and the menu must not be
    // activated after it is gone, so "exit activate" stays the last event.
    menuScreen->showModal(std::move(exitScreen), [menuScreen] { menuScreen->unload(); });
    exitPointer->unload();
    QCOMPARE(emptied.size(), 1);
    QCOMPARE(env.events.last(), QStringLiteral("exit activate"));
}

// A screen that unloads itself in load() is never activated. As it was the only one, the stack
// still reports that it is empty.
void TestScreenStack::unloadDuringLoadShowsNothing()
{
    Environment env;
    QSignalSpy emptied(&env.window, &AppWindow::emptied);
    auto start = std::make_unique<LoggingScreen>(env, QStringLiteral("start"));
    start->onLoad = [](LoggingScreen &screen) { screen.unload(); };
    env.window.push(std::move(start), {});
    QCOMPARE(env.events, QStringList{"start load"});
    QCOMPARE(emptied.size(), 1);
}

void TestScreenStack::onlyTheTopScreenIsVisible()
{
    Environment env;
    // isVisible() is true only when all parents are shown too, so without this line both screens
    // would count as hidden.
    env.window.show();
    auto bottom = std::make_unique<LoggingScreen>(env, QStringLiteral("bottom"));
    LoggingScreen *bottomScreen = bottom.get();
    env.window.push(std::move(bottom), {});
    auto topScreen = std::make_unique<LoggingScreen>(env, QStringLiteral("top"));
    LoggingScreen *topPointer = topScreen.get();
    bottomScreen->showModal(std::move(topScreen));
    QVERIFY(topPointer->isVisible());
    QVERIFY(!bottomScreen->isVisible());
    topPointer->unload();
    QVERIFY(bottomScreen->isVisible());
}

void TestScreenStack::unloadClosesTheScreensDevices()
{
    Environment env;
    auto screen = std::make_unique<LoggingScreen>(env, QStringLiteral("viewer"));
    LoggingScreen *viewer = screen.get();
    env.window.push(std::move(screen), {});
    auto disc = std::make_shared<tuxelan::testing::FakeRoot>();
    // The root holds paths without a drive letter. Mapped to d, it serves this file as
    // d:\temp\wave\x.wav, the name the device is given below.
    disc->add(QStringLiteral("temp\\wave\\x.wav"));
    env.drives.map(QLatin1Char('d'), disc);
    MMControl *device = viewer->device(QStringLiteral("MMControl1"));
    device->setDeviceType(QStringLiteral("WaveAudio"));
    device->setFileName(QStringLiteral("d:\\temp\\wave\\x.wav"));
    device->command(QStringLiteral("Open"));
    device->command(QStringLiteral("Play"));
    // The back end knows the device by the screen's name, a dot and the control's name.
    QVERIFY(env.media.isPlaying(QStringLiteral("viewer.MMControl1")));
    // Attached only after Play, so it counts just the signals that the unload causes.
    QSignalSpy done(device, &MMControl::done);

    viewer->unload();
    QVERIFY(viewer->isUnloaded());
    QVERIFY(!env.media.player(QStringLiteral("viewer.MMControl1")));
    // Gives a queued notification the chance to arrive. Closing a playing device must not look
    // like a clip that reached its end.
    QCoreApplication::processEvents();
    QCOMPARE(done.size(), 0);
}

void TestScreenStack::stageIsCentredAndFollowsTheWindow()
{
    Environment env;
    env.window.resize(1024, 768);
    // Qt holds resize events back from a hidden widget, so the window must be shown for the later
    // resizes to move the stage at once.
    env.window.show();
    auto screen = std::make_unique<LoggingScreen>(env, QStringLiteral("menu"));
    LoggingScreen *menu = screen.get();
    env.window.push(std::move(screen), {});
    QCOMPARE(menu->stage()->geometry(), QRect(112, 84, 800, 600));
    env.window.resize(800, 600);
    QCOMPARE(menu->stage()->geometry(), QRect(0, 0, 800, 600));
    env.window.resize(640, 480);
    // The stage keeps its size in a smaller window and is cropped evenly: (640 - 800) / 2 = -80
    // and (480 - 600) / 2 = -60.
    QCOMPARE(menu->stage()->geometry(), QRect(-80, -60, 800, 600));
}

QTEST_MAIN(TestScreenStack)
#include "tst_screenstack.moc"
