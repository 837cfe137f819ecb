#include "widgets/appwindow.h"

#include "core/stage.h"
#include "memory/allocator.h"
#include "widgets/accessibility.h"
#include "widgets/keyboardfocus.h"
#include "widgets/screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QShortcut>
#include <QTimer>
#include <QScreen>

#include <algorithm>

namespace tuxelan {

namespace {
// Which screen is up, as it changes ("QT_LOGGING_RULES=tuxelan.screens.debug=true").
Q_LOGGING_CATEGORY(lcScreens, "tuxelan.screens", QtWarningMsg)

// How often, and how far apart, the window looks whether the window manager has put
// its frame around it.
constexpr int kFrameTries = 20;
constexpr int kFrameTryMs = 50;

} // namespace

AppWindow::AppWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Tuxelan"));
    setObjectName(QStringLiteral("AppWindow"));
    // Watches for the window's first paint (see eventFilter).
    qApp->installEventFilter(this);

    // What a closed screen held goes back to the system shortly after it has gone
    // (and its devices with it); screens closed in a quick row share one release.
    m_releaseFreed.setSingleShot(true);
    m_releaseFreed.setInterval(kReleaseFreedAfterMs);
    connect(&m_releaseFreed, &QTimer::timeout, this, [] { releaseFreedMemory(); });

    installAccessibility();
    // The screens' own keys: the focus over their buttons.
    m_keys = new KeyboardFocus(*this, *this);

    // These keys belong to the window around the course.
    auto addShortcut = [this](const QKeySequence &keys, auto action) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F11), QKeySequence(Qt::ALT | Qt::Key_Return),
                                     QKeySequence(Qt::ALT | Qt::Key_Enter)})
        addShortcut(keys, &AppWindow::toggleWindowed);
    // Esc leaves the full screen, as in video players; in the window it does nothing.
    addShortcut(QKeySequence(Qt::Key_Escape), [this] {
        if (!m_windowed)
            showCovering(true);
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &AppWindow::leaveRequested);
}

bool AppWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
        qApp->removeEventFilter(this);
        // The painted frame is flushed once the event that painted it has been
        // handled: the next turn of the event loop comes after it.
        QTimer::singleShot(0, this, &AppWindow::afterFirstFrame);
    }
    return QWidget::eventFilter(watched, event);
}

void AppWindow::afterFirstFrame()
{
    // Reading the icon's pictures is the first use of Qt's image readers, which look
    // through the image plugins first: that waits until the first frame is out.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/tuxelan/icons/tuxelan-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    emit firstFramePainted();
}

AppWindow::~AppWindow()
{
    // The keys go first: they ask the stack for its top screen whenever the focus
    // moves, which the screens' going below would make it do.
    delete m_keys;
    m_keys = nullptr;
    // Screens still on the stack when the program ends go without their handlers.
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        delete it->screen;
    m_stack.clear();
}

void AppWindow::showCovering(bool windowed)
{
    m_windowed = windowed;
    if (windowed) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                       | Qt::WindowMinimizeButtonHint);
        setFixedSize(Stage::toWindow(Stage::kSize));
        // Centred in the work area, frame and all once the window manager has put
        // its frame around it.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        showNormal();
        centreFrameWhenKnown(kFrameTries);
        return;
    }
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Without a window manager full-screen state is only a hint; the geometry
    // makes the window cover the screen either way.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    showFullScreen();
}

void AppWindow::centreFrameWhenKnown(int tries)
{
    QTimer::singleShot(kFrameTryMs, this, [this, tries] {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!m_windowed || !screen || isFullScreen())
            return;
        const QRect frame = frameGeometry();
        if (frame == geometry() && tries > 1) {
            centreFrameWhenKnown(tries - 1);
            return;
        }
        move(pos() + screen->availableGeometry().center() - frame.center());
    });
}

void AppWindow::toggleWindowed()
{
    showCovering(!m_windowed);
}

void AppWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void AppWindow::push(std::unique_ptr<Screen> owned, std::function<void()> afterUnload)
{
    Screen *screen = owned.release();
    screen->setParent(this);
    screen->m_stack = this;
    screen->setGeometry(rect());
    screen->hide();
    m_emptied = false;
    if (Screen *covered = top(); covered && m_keys)
        m_keys->screenCovered(covered);
    m_stack.push_back({screen, std::move(afterUnload)});

    screen->load();
    if (screen->isUnloaded())
        return;
    raiseTop();
    if (top() == screen) {
        activateTop();
        if (top() == screen && m_keys)
            m_keys->screenShown(screen, true);
    }
}

void AppWindow::remove(Screen *screen)
{
    const auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](const Entry &e) { return e.screen == screen; });
    if (it == m_stack.end())
        return;
    const bool wasTop = (it + 1 == m_stack.end());
    std::function<void()> afterUnload = std::move(it->afterUnload);
    m_stack.erase(it);
    screen->hide();
    screen->deleteLater();
    if (!m_releaseFreed.isActive())
        m_releaseFreed.start();

    Screen *before = top();
    if (afterUnload)
        afterUnload();
    if (m_stack.empty()) {
        if (!m_emptied) {
            m_emptied = true;
            emit emptied();
        }
        return;
    }
    if (wasTop) {
        raiseTop();
        // The continuation may have pushed or unloaded screens itself; activate
        // only a screen that became top through this unload.
        if (top() == before) {
            activateTop();
            if (top() == before && m_keys)
                m_keys->screenShown(before, false);
        }
    }
}

void AppWindow::closeAll()
{
    std::vector<Entry> stack = std::move(m_stack);
    m_stack.clear();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        Screen *screen = it->screen;
        // Off the stack already, the screen's unload closes its devices and stops its
        // timers and nothing else.
        screen->unload();
        screen->hide();
        screen->deleteLater();
    }
}

Screen *AppWindow::top() const
{
    return m_stack.empty() ? nullptr : m_stack.back().screen;
}

std::vector<Screen *> AppWindow::screens() const
{
    std::vector<Screen *> result;
    for (const Entry &entry : m_stack)
        result.push_back(entry.screen);
    return result;
}

void AppWindow::resizeEvent(QResizeEvent *event)
{
    for (const Entry &entry : m_stack)
        entry.screen->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    // The program closes the window itself once it has cleaned up.
    event->ignore();
    emit leaveRequested();
}

bool AppWindow::focusNextPrevChild(bool)
{
    if (m_keys)
        m_keys->focusedWidgetHidden();
    return true;
}

void AppWindow::nameAfterTop()
{
    // Screen readers read where the user is from the window.
    const Screen *current = top();
    setAccessibleName(current ? current->accessibleName() : QString());
    setAccessibleDescription(current ? current->accessibleDescription() : QString());
}

void AppWindow::raiseTop()
{
    Screen *current = top();
    for (const Entry &entry : m_stack)
        if (entry.screen != current)
            entry.screen->hide();
    if (current) {
        current->setGeometry(rect());
        current->show();
        current->raise();
    }
    nameAfterTop();
    if (current)
        qCDebug(lcScreens).noquote() << "shown" << current->name() << "-" << current->accessibleName();
}

void AppWindow::activateTop()
{
    if (Screen *current = top())
        current->activate();
}

} // namespace tuxelan
