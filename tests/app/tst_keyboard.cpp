// The course from the keyboard alone: the real program under a virtual X display,
// driven by xdotool key events from the start to one viewer of every kind and back,
// and to its end, judged by the screens it reports shown. And what screen readers
// read of every kind of screen: Qt's accessibility interfaces, which the AT-SPI
// bridge serves as they are (its names, roles and states are theirs).

#include "pages/pagefactory.h"
#include "shell/exitscreen.h"
#include "shell/introductionscreen.h"
#include "shell/mainmenu.h"
#include "shell/splashscreen.h"
#include "support/programhome.h"
#include "support/sessionbus.h"
#include "support/testdisplay.h"
#include "support/viewerfixture.h"
#include "viewers/viewer.h"
#include "widgets/appwindow.h"
#include "widgets/keyboardfocus.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tuxelan;
using catalog::Target;
using tuxelan::testing::ViewerFixture;

namespace {

// From any button of the main menu to its first, Chapter 1, and on to chapter n.
QString toChapter(int chapter)
{
    // Eight Ups cover the way from Exit, below Chapter 8, up to Chapter 1. From a higher button
    // some presses are left over, so the menu has to stay on Chapter 1 and not wrap round.
    QStringList keys(8, QStringLiteral("Up"));
    // Chapter 1 needs no Down, chapter 3 needs two and chapter 8 seven, so toChapter(3) gives
    // eight Ups, two Downs and Return.
    for (int i = 1; i < chapter; ++i)
        keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    return keys.join(QLatin1Char(' '));
}

QString repeated(const QString &key, int times)
{
    // There is no space at either end, so callers put their own before the next key:
    // repeated("Down", 4) + " Return" makes five separate presses.
    return QStringList(times, key).join(QLatin1Char(' '));
}

} // namespace

// Two groups of tests share this class. The walk is one run of the program spread over several
// slots, which Qt Test calls in the order they are declared: startFromTheKeyboard leaves the
// program on the main menu, each row of everyViewerKindAndBack sets out from there and comes back,
// and leaveFromTheKeyboard ends it. Moving those slots breaks the walk. The other tests build a
// ViewerFixture or a widget of their own and depend neither on the walk nor on each other.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startFromTheKeyboard();
    void everyViewerKindAndBack_data();
    void everyViewerKindAndBack();
    void leaveFromTheKeyboard();

    void screenReadersNameEveryScreen_data();
    void screenReadersNameEveryScreen();
    void focusOrderIsReadingOrder();
    void missingPictureIsSaid();
    void focusComesWithTheKeyboardAndReturns();
    void pageInTheDescription_data();
    void pageInTheDescription();

private:
    // Waits until the program reports `screen` shown, after those already seen.
    bool shown(const QString &screen);
    // Leaves m_busAddress empty when a needed part is absent, which turns the accessible tree
    // checks off without failing the walk.
    void startAccessibilityBus();
    // What AT-SPI tells of the program's window: "window|name|description" and one
    // "button|name|states" line per push button shown. Empty without the bus.
    QStringList readAccessibleTree() const;
    void checkAccessibleTree(const QString &windowName);

    // Why the walk through the program cannot run here, if it cannot.
    const char *m_cannotWalk = nullptr;
    tuxelan::testing::TestDisplay m_display;
    // A private session bus with the accessibility bus on it, where they are installed.
    tuxelan::testing::SessionBus m_bus;
    QProcess m_accessibilityBus;
    // Doubles as the switch for the tree checks: while it is empty, checkAccessibleTree returns at
    // once and the program is started without the bus settings.
    QString m_busAddress;
    // Declared before m_program, so the directory is removed only after the process object that
    // uses it is gone.
    QTemporaryDir m_home;
    QProcess m_program;
    // Everything the program has written to standard error so far. It is kept whole so that a
    // report arriving in two pieces can still match, and so that a failure can quote it.
    QString m_output;
    // Offset in m_output just past the last report taken; shown() searches from here, so each
    // report counts once.
    qsizetype m_read = 0;
};

void TestKeyboard::initTestCase()
{
    // The reason is stored and not given to QSKIP here, because a skip in initTestCase would also
    // skip the in-process tests, which need neither the tools nor the sample disc.
    if (!tuxelan::testing::TestDisplay::missingTools({"Xvfb", "xdotool"}).isEmpty())
        m_cannotWalk = "needs Xvfb and xdotool";
    else if (!QFile::exists(qEnvironmentVariable("TUXELAN_SAMPLE_DISC") + QStringLiteral("/.complete")))
        m_cannotWalk = "the sample disc has not been built";
    if (m_cannotWalk)
        return;
    // The display comes first: startAccessibilityBus builds the launcher's environment from it.
    QVERIFY2(m_display.start(), "Xvfb did not start");
    startAccessibilityBus();
}

namespace {

const QString kAtspiLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
// The same interpreter runs the import check and the tree script, so a passed check holds for the
// later readings.
const QString kSystemPython = QStringLiteral("/usr/bin/python3");

// Reads the tree of the application named tuxelan through pyatspi, as a screen
// reader does; only what is showing.
const char kTreeScript[] = R"(
import pyatspi
def walk(node):
    states = node.getState()
    if not states.contains(pyatspi.STATE_SHOWING):
        return
    role = node.getRole()
    if role == pyatspi.ROLE_FRAME:
        print('window|%s|%s' % (node.name, node.description))
    elif role == pyatspi.ROLE_PUSH_BUTTON:
        flags = [n for n, s in (('focusable', pyatspi.STATE_FOCUSABLE), ('checked', pyatspi.STATE_CHECKED)) if states.contains(s)]
        print('button|%s|%s' % (node.name, ','.join(flags)))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i))
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == 'tuxelan':
        for i in range(app.childCount):
            walk(app.getChildAtIndex(i))
)";

} // namespace

void TestKeyboard::startAccessibilityBus()
{
    // The tests run from left to right and stop at the first failure, so the session bus is
    // started only when the launcher and pyatspi are both there. A missing interpreter also ends
    // here, since QProcess::execute then returns a negative number and not 0.
    if (!QFile::exists(kAtspiLauncher)
        || QProcess::execute(kSystemPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0
        || !m_bus.start()) {
        qInfo("no dbus-daemon, AT-SPI bus launcher or pyatspi: the walk does not read the accessible tree");
        return;
    }
    m_busAddress = m_bus.address();
    QProcessEnvironment environment = m_display.environment();
    // The launcher, the program and the tree reader must all be given this same address, or the
    // reader would look for the program on another bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    m_accessibilityBus.setProcessEnvironment(environment);
    m_accessibilityBus.start(kAtspiLauncher, {QStringLiteral("--launch-immediately")});
    // A launcher that does not start turns the tree checks off again; the walk itself still runs.
    if (!m_accessibilityBus.waitForStarted(5000))
        m_busAddress.clear();
    qInfo("the walk reads the accessible tree through AT-SPI on %s", qPrintable(m_busAddress));
}

QStringList TestKeyboard::readAccessibleTree() const
{
    // Each reading is a fresh process, so it sees the tree as it is now and keeps nothing from the
    // screen before.
    QProcess reader;
    QProcessEnvironment environment = m_display.environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    reader.setProcessEnvironment(environment);
    reader.start(kSystemPython, {QStringLiteral("-c"), QString::fromLatin1(kTreeScript)});
    // After 20 seconds the reading is given up. The empty list does not pass unnoticed:
    // checkAccessibleTree then finds no window and fails.
    if (!reader.waitForFinished(20000))
        return {};
    return QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Requires one window showing, with the given name, and push buttons that each have a name, share
// it with no other and can take the focus. A failed check returns from this method only: the test
// is marked as failed, but the caller carries on with its next line.
void TestKeyboard::checkAccessibleTree(const QString &windowName)
{
    if (m_busAddress.isEmpty())
        return;
    const QStringList tree = readAccessibleTree();
    QStringList windows;
    QStringList buttons;
    for (const QString &line : tree) {
        // "button|Music|focusable,checked" gives three fields. value() returns an empty string for
        // a field that is not there, so a short line cannot read out of range.
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.value(0) == QLatin1String("window"))
            windows << fields.value(1);
        if (fields.value(0) != QLatin1String("button"))
            continue;
        const QString name = fields.value(1);
        QVERIFY2(!name.isEmpty(), qPrintable(tree.join(QLatin1Char('\n'))));
        // Two buttons with one name could not be told apart by ear.
        QVERIFY2(!buttons.contains(name), qPrintable(name + QStringLiteral(" twice on ") + windowName));
        QVERIFY2(fields.value(2).contains(QLatin1String("focusable")), qPrintable(name));
        buttons << name;
    }
    // Comparing whole lists also catches an empty tree and a second window, not just a wrong name.
    QCOMPARE(windows, QStringList{windowName});
}

void TestKeyboard::cleanupTestCase()
{
    // Still running here means that the walk broke off or never reached its end; after a complete
    // walk there is nothing to kill.
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    // The launcher goes after the program, which may still be connected to its bus.
    if (m_accessibilityBus.state() != QProcess::NotRunning) {
        m_accessibilityBus.terminate();
        m_accessibilityBus.waitForFinished(5000);
    }
}

bool TestKeyboard::shown(const QString &screen)
{
    // The name counts only once the " - " after it has arrived. If the output so far ends in
    // "shown Frm03", nothing matches yet, so a name cut short, such as Frm03 for Frm0301, is not
    // taken for another screen.
    static const QRegularExpression line(QStringLiteral("shown (\\S+) - "));
    QDeadlineTimer deadline(8000);
    while (!deadline.hasExpired()) {
        // No event loop runs here, so this wait is what lets QProcess collect output and notice
        // that the program has ended. Its result does not matter, as the loop looks at both below.
        m_program.waitForReadyRead(100);
        m_output += QString::fromLocal8Bit(m_program.readAllStandardError());
        QRegularExpressionMatch match = line.match(m_output, m_read);
        if (match.hasMatch()) {
            // Moved on before the name is compared, so a wrong report is used up too. When two
            // reports arrive together, the second stays in m_output for the next call.
            m_read = match.capturedEnd();
            if (match.captured(1) == screen)
                return true;
            // A different screen fails at once, without waiting for the deadline: the reports must
            // come in the exact order of the steps, with none between.
            qWarning() << "shown" << match.captured(1) << "where" << screen << "was expected";
            return false;
        }
        // Looked at only after the search, so a report written just before the program ended is
        // still found.
        if (m_program.state() == QProcess::NotRunning) {
            qWarning() << "the program ended, status" << m_program.exitCode() << "where" << screen
                       << "was expected; it said:" << m_output;
            return false;
        }
    }
    qWarning() << "no screen shown where" << screen << "was expected";
    return false;
}

void TestKeyboard::startFromTheKeyboard()
{
    if (m_cannotWalk)
        QSKIP(m_cannotWalk);
    QProcessEnvironment environment = tuxelan::testing::programHome(m_home.path(), m_display.environment());
    // shown() depends on the reports in the program's standard error; this rule switches on the
    // debug messages of the category tuxelan.screens.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tuxelan.screens.debug=true"));
    if (!m_busAddress.isEmpty()) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        // Qt otherwise starts its AT-SPI bridge only when the desktop says that assistive
        // technology is in use, which nothing does on this private bus.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }
    m_program.setProcessEnvironment(environment);
    m_program.start(qEnvironmentVariable("TUXELAN_BINARY"),
                    {QStringLiteral("--disc"), qEnvironmentVariable("TUXELAN_SAMPLE_DISC")});
    QVERIFY(m_program.waitForStarted(5000));
    QVERIFY(shown(QStringLiteral("FrmBeg")));
    // The report can come before the window has the keyboard focus, and keys sent before then
    // could be lost.
    QVERIFY2(m_display.waitForFocus(m_display.waitForWindow(QStringLiteral("^Tuxelan$"), true)),
             "the window has no focus");
    QVERIFY(m_display.keys(QStringLiteral("Return")));
    QVERIFY(shown(QStringLiteral("FrmRis")));
    QVERIFY(m_display.keys(QStringLiteral("space")));
    QVERIFY(shown(QStringLiteral("FrmMain")));
    // The program is left on the main menu, where the first row of everyViewerKindAndBack begins.
    checkAccessibleTree(QStringLiteral("Main menu"));
}

void TestKeyboard::everyViewerKindAndBack_data()
{
    // Each row starts and ends on the main menu. Steps are "keys>screen shown", with
    // "=what screen readers call it" where that is checked.
    QTest::addColumn<QStringList>("steps");
    const QString back = QStringLiteral("BackSpace");
    auto row = [](const char *name, std::initializer_list<QString> steps) {
        QTest::newRow(name) << QStringList(steps);
    };

    // Read as: the keys to chapter 1 must show Frm01, named "Chapter 1"; Return opens its first
    // entry, the summary; two BackSpaces lead back through Frm01 to the main menu.
    row("summary",
        {toChapter(1) + ">Frm01=Chapter 1", "Return>Frmnrty=Summary", "BackSpace>Frm01", "BackSpace>FrmMain"});
    // Goes back once with alt+Left, so that both keys for going back are tried, and reads the main
    // menu's tree again after the return.
    row("narrated slides",
        {toChapter(3) + ">Frm03", "Return>Frm0301=Narrated slides", "alt+Left>Frm03", "BackSpace>FrmMain=Main menu"});
    row("clip", {toChapter(5) + ">Frm05", "Return>Frm0501=Clip", "BackSpace>Frm05", "BackSpace>FrmMain"});
    row("lesson", {toChapter(7) + ">Frm07", "Return>FrmJj=Lesson", "BackSpace>Frm07", "BackSpace>FrmMain"});
    // The second entry of chapter 8, by the arrow.
    row("dual view", {toChapter(8) + ">Frm08", "Down Return>FrmBfz=Dual view", "BackSpace>Frm08", "BackSpace>FrmMain"});
    // The first item of Frm0102, then its third by Tab along the top row.
    row("picture and clip",
        {toChapter(1) + ">Frm01", "Down Return>Frm0102=Chapter 1, section 2", "Return>FrmBf1=Picture and clip",
         "BackSpace>Frm0102", "BackSpace>Frm01", "BackSpace>FrmMain"});
    row("picture with inset",
        {toChapter(1) + ">Frm01", "Down Return>Frm0102", "Tab Tab Return>FrmBfAV=Picture with inset",
         "BackSpace>Frm0102", "BackSpace>Frm01", "BackSpace>FrmMain"});
    // The first entry has the focus when the chapter opens, so four Downs reach the fifth, which
    // opens Frm0505.
    row("single picture",
        {toChapter(5) + ">Frm05", repeated(QStringLiteral("Down"), 4) + " Return>Frm0505=Chapter 5, section 5",
         "Return>FrmBfBMP=Picture", "BackSpace>Frm0505", "BackSpace>Frm05", "BackSpace>FrmMain"});
    // Five Downs from the first entry reach the sixth, Frm0706.
    row("paged pictures",
        {toChapter(7) + ">Frm07", repeated(QStringLiteral("Down"), 5) + " Return>Frm0706=Chapter 7, section 6",
         "Return>FrmBfBMP1=Paged pictures", "BackSpace>Frm0706", "BackSpace>Frm07", back + ">FrmMain"});
}

void TestKeyboard::everyViewerKindAndBack()
{
    if (m_cannotWalk)
        QSKIP(m_cannotWalk);
    QFETCH(QStringList, steps);
    // Without this check, each row after a failed start would press keys at nothing. A row that
    // breaks off midway leaves the program on an inner screen, so failures in the rows after it
    // may only follow from the first.
    QVERIFY2(m_program.state() == QProcess::Running, "the program is not running");
    for (const QString &step : steps) {
        // "Return>Frm0301=Narrated slides" splits into the keys "Return", the screen "Frm0301" and
        // the spoken name "Narrated slides". With no "=" the spoken name is empty and the tree is
        // not read. Neither sign may appear in the keys.
        const QString pressed = step.section(QLatin1Char('>'), 0, 0);
        const QString screen = step.section(QLatin1Char('>'), 1).section(QLatin1Char('='), 0, 0);
        const QString spoken = step.section(QLatin1Char('='), 1);
        QVERIFY(m_display.keys(pressed));
        QVERIFY2(shown(screen), qPrintable(step));
        if (!spoken.isEmpty())
            checkAccessibleTree(spoken);
    }
}

void TestKeyboard::leaveFromTheKeyboard()
{
    if (m_cannotWalk)
        QSKIP(m_cannotWalk);
    QVERIFY2(m_program.state() == QProcess::Running, "the program is not running");
    // Backspace on the main menu goes nowhere; the exit button is below Chapter 8.
    QVERIFY(m_display.keys(QStringLiteral("BackSpace ") + repeated(QStringLiteral("Up"), 8) + QLatin1Char(' ')
                           + repeated(QStringLiteral("Down"), 8) + QStringLiteral(" Return")));
    QVERIFY(shown(QStringLiteral("FrmEnd")));
    checkAccessibleTree(QStringLiteral("Exit"));
    QVERIFY(m_display.keys(QStringLiteral("Return")));
    QVERIFY2(m_program.waitForFinished(10000), "the program did not end");
    // A crash shows in the exit status and an error return in the exit code, so both are compared.
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

// In process, on the fixture's disc: every kind of screen.

namespace {

// Chooses how the screen is made and what the column "target" means: a chapter number for
// ChapterMenu, a catalog::Target for Viewer, and an unused 0 for the rest.
enum class Kind { Splash, Introduction, MainMenu, ChapterMenu, SectionPage, PreviewPage, Viewer, Exit };

} // namespace

// Needed to store a Kind in a test data column and fetch it again. It must stand at global scope,
// hence outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

void TestKeyboard::screenReadersNameEveryScreen_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("name");
    // Beginnings of names that must be among the buttons, not the full list: "Item 1 of" accepts
    // any total after it.
    QTest::addColumn<QStringList>("someButtons");

    QTest::newRow("splash") << Kind::Splash << 0 << "Splash screen" << QStringList{};
    QTest::newRow("introduction") << Kind::Introduction << 0 << "Introduction" << QStringList{};
    QTest::newRow("main menu") << Kind::MainMenu << 0 << "Main menu"
                               << QStringList{"Chapter 1", "Chapter 8", "Exit", "Music"};
    QTest::newRow("chapter menu") << Kind::ChapterMenu << 3 << "Chapter 3"
                                  << QStringList{"Item 1 of 7", "Section 2", "Section 7", "Back", "Music"};
    QTest::newRow("section page") << Kind::SectionPage << 0 << "Chapter 3, section 2"
                                  << QStringList{"Item 1 of", "Back", "Music"};
    QTest::newRow("preview page") << Kind::PreviewPage << 0 << "Chapter 5, section 5"
                                  << QStringList{"Item 5 of", "Back"};
    const struct {
        const char *row;
        Target target;
        const char *name;
        QStringList buttons;
    } viewers[] = {
        {"summary", Target::Summary, "Summary", {"Pause", "Return"}},
        {"picture with inset", Target::PictureInset, "Picture with inset", {"Return"}},
        {"dual view",
         Target::DualView,
         "Dual view",
         {"Play", "Pause", "Previous page", "Next page", "Return", "Large picture", "Large clip", "Picture and clip",
          "Music"}},
        {"paged pictures", Target::PagedPictures, "Paged pictures", {"Previous page", "Next page", "Return", "Music"}},
        {"single picture", Target::SinglePicture, "Picture", {"Return"}},
        {"picture and clip", Target::PictureClip, "Picture and clip", {"Play", "Pause", "Return"}},
        {"lesson", Target::Lesson, "Lesson", {"Previous page", "Next page", "Pause", "Return"}},
        {"clip", Target::Clip, "Clip", {"Return"}},
        {"narrated slides", Target::Slides, "Narrated slides", {"Previous page", "Next page", "Pause", "Return"}},
    };
    for (const auto &viewer : viewers)
        QTest::newRow(viewer.row) << Kind::Viewer << int(viewer.target) << viewer.name << viewer.buttons;
    QTest::newRow("exit") << Kind::Exit << 0 << "Exit" << QStringList{};
}

void TestKeyboard::screenReadersNameEveryScreen()
{
    QFETCH(Kind, kind);
    QFETCH(int, target);
    QFETCH(QString, name);
    QFETCH(QStringList, someButtons);

    // Each row gets a new fixture, so the music state and open screens of one row cannot reach the
    // next.
    ViewerFixture f;
    Screen *screen = nullptr;
    switch (kind) {
    case Kind::Splash:
    case Kind::Introduction: {
        auto splash = std::make_unique<SplashScreen>(f.context);
        // Taken before the move leaves splash empty; the introduction is opened from this screen,
        // on top of it.
        Screen *beg = splash.get();
        f.menu->showModal(std::move(splash));
        if (kind == Kind::Introduction)
            beg->showModeless(std::make_unique<IntroductionScreen>(f.context, nullptr));
        screen = f.window.top();
        break;
    }
    case Kind::MainMenu:
        screen = f.menu;
        break;
    case Kind::ChapterMenu:
        f.menu->showModal(createChapterMenu(f.context, target));
        screen = f.window.top();
        break;
    case Kind::SectionPage:
    case Kind::PreviewPage:
        f.menu->showModal(createSectionPage(f.context, kind == Kind::SectionPage ? QStringLiteral("Frm0302")
                                                                                 : QStringLiteral("Frm0505")));
        screen = f.window.top();
        break;
    case Kind::Viewer:
        screen = f.openExample(Target(target));
        break;
    case Kind::Exit:
        f.request.PicturePath = QStringLiteral("c:\\end.bmp");
        f.menu->showModal(std::make_unique<ExitScreen>(f.context));
        screen = f.window.top();
        break;
    }
    // Also catches a viewer that openExample could not open.
    QVERIFY(screen);
    QCOMPARE(f.window.top(), screen);

    // The window says where the user is.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&f.window);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    // The name is asked of the window, though it belongs to the screen on top: the window has to
    // take it over as screens change.
    QCOMPARE(window->text(QAccessible::Name), name);

    QStringList names;
    // findChildren returns hidden buttons as well, so names must differ even between buttons that
    // are not visible together, such as the dual view's two page buttons.
    for (PictureButton *button : screen->findChildren<PictureButton *>()) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face);
        const QString buttonName = face->text(QAccessible::Name);
        QVERIFY2(!buttonName.isEmpty(), qPrintable(button->objectName()));
        QVERIFY2(!names.contains(buttonName), qPrintable(buttonName));
        names << buttonName;
        QCOMPARE(face->role(), QAccessible::Button);
        QVERIFY2(face->state().focusable, qPrintable(buttonName));
    }
    for (const QString &expected : someButtons)
        QVERIFY2(std::any_of(names.cbegin(), names.cend(), [&](const QString &n) { return n.startsWith(expected); }),
                 qPrintable(expected + QStringLiteral(" among ") + names.join(QStringLiteral(", "))));

    // A clickable picture takes the focus too, named by what it shows.
    for (PictureBox *box : screen->findChildren<PictureBox *>()) {
        // Tests the one bit that makes a box reachable by Tab: Qt::StrongFocus contains it, while
        // Qt::ClickFocus and Qt::NoFocus do not, so plain pictures are passed over.
        if (!(box->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(box);
        QVERIFY(face);
        QVERIFY2(!face->text(QAccessible::Name).isEmpty(), qPrintable(box->objectName()));
        QVERIFY(face->state().focusable);
    }
    // The music button's state, where there is one.
    for (PictureButton *button : screen->findChildren<PictureButton *>()) {
        if (button->accessibleName() != QLatin1String("Music"))
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face->state().checkable);
        // The state is a one-bit integer field; the cast gives QCOMPARE two values of the same
        // type.
        QCOMPARE(bool(face->state().checked), f.state.MusicOn == kTrue);
        QCOMPARE(face->text(QAccessible::Description),
                 f.state.MusicOn == kTrue ? QStringLiteral("on") : QStringLiteral("off"));
    }
}

void TestKeyboard::focusOrderIsReadingOrder()
{
    ViewerFixture f;
    // The main menu: the chapters from the top, then Exit, then the music button.
    QStringList order;
    // The order is compared by accessible names, so renaming a button for screen readers changes
    // this list too.
    for (QWidget *widget : KeyboardFocus::focusOrder(*f.menu))
        order << widget->accessibleName();
    QCOMPARE(order, (QStringList{"Chapter 1", "Chapter 2", "Chapter 3", "Chapter 4", "Chapter 5", "Chapter 6",
                                 "Chapter 7", "Chapter 8", "Exit", "Music"}));

    // The dual view: one row along the bottom, from the left; of the two page buttons
    // in one place only the one shown.
    Viewer *viewer = f.openExample(Target::DualView);
    QVERIFY(viewer);
    order.clear();
    for (QWidget *widget : KeyboardFocus::focusOrder(*viewer))
        order << widget->accessibleName();
    QCOMPARE(order.first(), QStringLiteral("Large picture"));
    QCOMPARE(order.last(), QStringLiteral("Music"));
    // The count would show a button listed twice, which the checks of the first and last names
    // would miss.
    QCOMPARE(order.count(QStringLiteral("Return")), 1);
    QVERIFY(!(order.contains(QStringLiteral("Previous page")) && order.contains(QStringLiteral("Next page"))));
    QCOMPARE(viewer->backButton()->accessibleName(), QStringLiteral("Return"));
}

void TestKeyboard::focusComesWithTheKeyboardAndReturns()
{
    ViewerFixture f;
    f.window.show();
    f.window.activateWindow();
    // Qt gives a widget the keyboard focus only in an active window, so every focus check below
    // rests on this.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // The name of the focused button; the window itself holds the focus when none has it.
    auto focusedName = [&f] {
        // An empty string stands for no focused button, and a focused widget without an accessible
        // name would give it too.
        QWidget *focused = QApplication::focusWidget();
        return focused && focused != &f.window ? focused->accessibleName() : QString();
    };
    auto ringShown = [&f] {
        // A ring that does not exist yet counts as not shown, so the first checks hold whether it
        // is made early or late.
        auto *ring = f.window.findChild<QWidget *>(QStringLiteral("FocusRing"));
        return ring && ring->isVisible();
    };

    // Nothing is focused or ringed before the first Tab or arrow; a new screen then
    // focuses nothing either.
    QCOMPARE(focusedName(), QString());
    Viewer *viewer = f.openExample(Target::PagedPictures);
    QVERIFY(viewer);
    QCOMPARE(focusedName(), QString());
    // Sent to the window itself, since no button has the focus. Going back by key works all the
    // same, and it must not bring up the ring.
    QTest::keyClick(&f.window, Qt::Key_Backspace);
    QCOMPARE(f.window.top(), f.menu);
    QVERIFY(!ringShown());

    QTest::keyClick(&f.window, Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("Chapter 1"));
    QVERIFY(ringShown());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focusedName(), QStringLiteral("Chapter 2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusedName(), QStringLiteral("Chapter 1"));
    // Moves off the first button on purpose: when the menu returns below, Chapter 2 shows that the
    // focus was remembered, whereas Chapter 1 could also be the first button chosen afresh.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);

    // From now on a new screen focuses its first button in reading order...
    viewer = f.openExample(Target::DualView);
    QVERIFY(viewer);
    QCOMPARE(focusedName(), QStringLiteral("Large picture"));
    // ... a click hides the ring until the next key ...
    QTest::mouseClick(viewer->stage(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!ringShown());
    // Right leads from Large picture to Large clip, which shows that the click hid only the ring
    // and left the focus where it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(focusedName(), QStringLiteral("Large clip"));
    QVERIFY(ringShown());
    // ... and the screen under it, on top again, focuses the button it had.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(f.window.top(), f.menu);
    QCOMPARE(focusedName(), QStringLiteral("Chapter 2"));
    QVERIFY(ringShown());

    // Enter presses the focused button as a click: the music button toggles.
    while (focusedName() != QLatin1String("Music"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Return must change the value and Space must bring it back, so both keys are tried and the
    // music ends as it began.
    const qint16 musicBefore = f.state.MusicOn;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(f.state.MusicOn != musicBefore);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(f.state.MusicOn, musicBefore);
}

void TestKeyboard::missingPictureIsSaid()
{
    ViewerFixture f;
    PictureBox box;
    // Fetched once and used across both loads, so the description has to follow the box's present
    // state and not the state at this moment.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(face);
    box.setAccessibleName(QStringLiteral("Drawing"));
    QCOMPARE(face->role(), QAccessible::Graphic);
    box.loadPicture(f.files, QStringLiteral("d:\\temp\\map\\nowhere.jpg"));
    QVERIFY(face->text(QAccessible::Description).contains(QLatin1String("could not be loaded")));
    box.loadPicture(f.files, ViewerFixture::onDisc(QStringLiteral(":\\temp\\map\\WALL.JPG")));
    QVERIFY(box.hasPicture());
    // A picture that loads must also clear the message left by the failed load before it.
    QCOMPARE(face->text(QAccessible::Description), QString());
}

void TestKeyboard::pageInTheDescription_data()
{
    QTest::addColumn<int>("target");
    // The index that f.press() takes for the button leading to the next page: 3 in the dual view,
    // 1 in the other three.
    QTest::addColumn<int>("nextButton");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("paged pictures") << int(Target::PagedPictures) << 1 << "Page 1 of 3"
                                    << "Page 2 of 3";
    QTest::newRow("lesson") << int(Target::Lesson) << 1 << "Page 1 of 4"
                            << "Page 2 of 4";
    QTest::newRow("narrated slides") << int(Target::Slides) << 1 << "Slide 1 of 4"
                                     << "Slide 2 of 4";
    QTest::newRow("dual view") << int(Target::DualView) << 3 << "Page 1 of 2" << "Page 2 of 2";
}

void TestKeyboard::pageInTheDescription()
{
    QFETCH(int, target);
    QFETCH(int, nextButton);
    QFETCH(QString, first);
    QFETCH(QString, second);
    ViewerFixture f;
    Viewer *viewer = f.openExample(Target(target));
    QVERIFY(viewer);
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&f.window);
    // The first page must be announced on opening, before any button is pressed.
    QCOMPARE(window->text(QAccessible::Description), first);
    QVERIFY(f.press(nextButton));
    QCOMPARE(window->text(QAccessible::Description), second);
    // The viewer's own interface must give the same text as the window, so the two cannot drift
    // apart.
    QCOMPARE(QAccessible::queryAccessibleInterface(viewer)->text(QAccessible::Description), second);
}

// Creates the QApplication that the in-process widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
