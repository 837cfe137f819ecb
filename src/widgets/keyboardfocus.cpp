/*
 * Steers the keyboard focus on the top screen of one window through an event filter on the whole
 * application. A key press passes from eventFilter() to handleKey(), which moves the focus with
 * step() or move(), or presses a widget; both take their candidates from focusOrder() and finish
 * in focus(). The focusChanged signal records where the focus last was, which
 * focusedWidgetHidden() uses to find a substitute. m_keyboardUsed stays set after the first
 * navigation key, while m_ringShown is dropped by a mouse click; updateRing() brings the ring in
 * line with both the flag and the focus.
 */
#include "widgets/keyboardfocus.h"

#include "widgets/picturebox.h"
#include "widgets/screen.h"
#include "widgets/screenstack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace tuxelan {

namespace {

constexpr int kRingWidth = 2;
constexpr int kOutlineWidth = 1;
constexpr int kRingMargin = kRingWidth + kOutlineWidth;

// The focus ring: a 2-pixel outline in the desktop's highlight colour just outside
// the focused widget, and a 1-pixel outline around that in black or white, whichever
// stands out more from the highlight, so that it shows on any background. It lies
// over the widget's siblings, takes no input, and covers only its outline.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("FocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void surround(const QWidget &target)
    {
        // The ring must be a sibling of its target, since geometry() is in the parent's
        // coordinates. setParent() hides a widget, so the show() below is needed again after it.
        if (parentWidget() != target.parentWidget())
            setParent(target.parentWidget());
        // A target of 100 x 30 at (10, 10) gets a ring of 106 x 36 at (7, 7); the mask then cuts
        // out the middle and leaves a frame 3 pixels wide.
        const QRect outer = target.geometry().adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin);
        setGeometry(outer);
        setMask(QRegion(rect()) - QRegion(rect().adjusted(kRingMargin, kRingMargin, -kRingMargin, -kRingMargin)));
        show();
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor highlight = palette().color(QPalette::Highlight);
        const QColor outline = highlight.lightness() > 128 ? Qt::black : Qt::white;
        const QRect all = rect();
        painter.fillRect(all, outline);
        painter.fillRect(all.adjusted(kOutlineWidth, kOutlineWidth, -kOutlineWidth, -kOutlineWidth), highlight);
    }
};

bool focusable(const QWidget &widget, const Screen &screen)
{
    // Visibility is asked relative to the screen, so the answer is also right while the screen
    // itself is not shown yet.
    return (widget.focusPolicy() & Qt::TabFocus) && widget.isEnabled() && widget.isVisibleTo(&screen)
           && !widget.isWindow();
}

QRect rectOn(const QWidget &widget, const Screen &screen)
{
    return QRect(widget.mapTo(&screen, QPoint(0, 0)), widget.size());
}

} // namespace

void pressAsClick(QWidget *target)
{
    // A target of neither kind, or null, fails both casts and nothing happens.
    if (auto *button = qobject_cast<QAbstractButton *>(target))
        button->click();
    else if (auto *box = qobject_cast<PictureBox *>(target))
        box->click();
}

KeyboardFocus::KeyboardFocus(QWidget &window, const ScreenStack &stack)
    : QObject(&window), m_window(window), m_stack(stack)
{
    // Key events go to whichever widget has the focus; a filter on the application sees them
    // before that widget does.
    qApp->installEventFilter(this);
    // The window itself holds the focus until the keyboard moves it: otherwise its
    // activation would give the focus to the first button.
    window.setFocus(Qt::OtherFocusReason);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        Screen *screen = topScreen();
        // When the focus leaves for nowhere, `now` is null and the last rectangle is kept: that is
        // the place focusedWidgetHidden() searches from.
        if (now && screen && screen->isAncestorOf(now)) {
            m_lastFocusRect = rectOn(*now, *screen);
            m_lastFocusScreen = screen;
        }
        updateRing();
    });
}

Screen *KeyboardFocus::topScreen() const
{
    return m_stack.top();
}

std::vector<QWidget *> KeyboardFocus::focusOrder(const Screen &screen)
{
    struct Placed {
        QWidget *widget;
        QRect rect;
    };
    std::vector<Placed> placed;
    for (QWidget *widget : screen.findChildren<QWidget *>())
        if (focusable(*widget, screen))
            placed.push_back({widget, rectOn(*widget, screen)});
    // Stable, so widgets with the same top keep the order in which findChildren() gave them.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.rect.top() < b.rect.top(); });
    // Rows: what starts above the middle of a row's first widget is in that row.
    std::vector<QWidget *> order;
    for (auto rowStart = placed.begin(); rowStart != placed.end();) {
        // A first widget at top 100 with height 40 gives the limit 120: one starting at 118 joins
        // its row, one at 121 opens the next. The first widget is never past its own limit, so
        // each pass takes at least one and the loop ends.
        const int rowLimit = rowStart->rect.top() + rowStart->rect.height() / 2;
        auto rowEnd = std::find_if(rowStart, placed.end(), [&](const Placed &p) { return p.rect.top() > rowLimit; });
        std::stable_sort(rowStart, rowEnd,
                         [](const Placed &a, const Placed &b) { return a.rect.left() < b.rect.left(); });
        for (auto it = rowStart; it != rowEnd; ++it)
            order.push_back(it->widget);
        rowStart = rowEnd;
    }
    return order;
}

QWidget *KeyboardFocus::focused(const Screen &screen) const
{
    QWidget *widget = QApplication::focusWidget();
    // The application's focus widget may lie in another window or be disabled by now; both count
    // as no focus here.
    return widget && screen.isAncestorOf(widget) && focusable(*widget, screen) ? widget : nullptr;
}

void KeyboardFocus::screenShown(Screen *screen, bool fresh)
{
    if (!m_keyboardUsed || !screen)
        return;
    QWidget *target = fresh ? nullptr : screen->m_returnFocus.data();
    // A kept widget that has since been disabled or hidden gives way to the first in reading
    // order.
    if (!target || !focusable(*target, *screen)) {
        const std::vector<QWidget *> order = focusOrder(*screen);
        target = order.empty() ? nullptr : order.front();
    }
    if (target)
        focus(target);
    else if (QWidget *widget = QApplication::focusWidget())
        widget->clearFocus();
}

void KeyboardFocus::screenCovered(Screen *screen)
{
    if (screen)
        screen->m_returnFocus = focused(*screen);
}

void KeyboardFocus::focusedWidgetHidden()
{
    if (!m_keyboardUsed)
        return;
    // After the handler that hid it has shown what replaces it.
    QTimer::singleShot(0, this, [this] {
        Screen *screen = topScreen();
        // By now another screen may be on top, or the handler may have set the focus itself; in
        // both cases it is left alone.
        if (!screen || screen != m_lastFocusScreen || focused(*screen))
            return;
        QWidget *nearest = nullptr;
        qint64 best = std::numeric_limits<qint64>::max();
        for (QWidget *widget : focusOrder(*screen)) {
            // Squared distance between the centres, in 64 bits so that the products cannot
            // overflow. On a tie the earlier widget in reading order wins.
            const QPoint d = rectOn(*widget, *screen).center() - m_lastFocusRect.center();
            const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            if (distance < best) {
                best = distance;
                nearest = widget;
            }
        }
        if (nearest)
            focus(nearest);
    });
}

void KeyboardFocus::focus(QWidget *target)
{
    target->setFocus(Qt::TabFocusReason);
    // focusChanged is not emitted when the target already has the focus, so the ring is updated
    // here as well.
    updateRing();
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Keys and clicks in other windows, such as a message box, pass through untouched.
    if (!widget || widget->window() != &m_window)
        return false;
    if (type == QEvent::MouseButtonPress) {
        // Only the ring goes; the focus stays where it is, and the click still reaches its widget.
        if (m_ringShown) {
            m_ringShown = false;
            updateRing();
        }
        return false;
    }
    Screen *screen = topScreen();
    if (!screen || screen->isUnloaded())
        return false;
    return handleKey(*screen, *static_cast<QKeyEvent *>(event));
}

bool KeyboardFocus::handleKey(Screen &screen, const QKeyEvent &key)
{
    // Keys of the number pad carry this modifier; without it they count as plain too.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const int code = key.key();
    auto navigating = [this] {
        m_keyboardUsed = true;
        m_ringShown = true;
    };
    if (m_keyboardUsed)
        m_ringShown = true;

    if (code == Qt::Key_Tab && plain) {
        navigating();
        step(screen, +1);
        return true;
    }
    // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier.
    if (code == Qt::Key_Backtab || (code == Qt::Key_Tab && modifiers == Qt::ShiftModifier)) {
        navigating();
        step(screen, -1);
        return true;
    }
    static const std::pair<int, Direction> arrows[] = {{Qt::Key_Left, Direction::Left},
                                                       {Qt::Key_Right, Direction::Right},
                                                       {Qt::Key_Up, Direction::Up},
                                                       {Qt::Key_Down, Direction::Down}};
    for (const auto &[arrow, direction] : arrows) {
        if (code == arrow && plain) {
            navigating();
            move(screen, direction);
            return true;
        }
    }
    if ((code == Qt::Key_Backspace && plain) || (code == Qt::Key_Left && modifiers == Qt::AltModifier)) {
        // A held key goes back only once. The key is consumed even when there is no back button to
        // press.
        if (!key.isAutoRepeat() && screen.backButton() && focusable(*screen.backButton(), screen))
            pressAsClick(screen.backButton());
        return true;
    }
    if ((code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Space) && plain) {
        // Repeats are swallowed, so holding the key does not press again and the focused widget
        // does not see them either.
        if (key.isAutoRepeat())
            return true;
        QWidget *target = focused(screen);
        // The Enter target need only be visible: unlike a focused widget, it is not required to
        // accept Tab focus.
        if (!target && screen.enterTarget() && screen.enterTarget()->isVisibleTo(&screen))
            target = screen.enterTarget();
        // Before the press, because a click handler may change which screen is on top.
        updateRing();
        if (target)
            pressAsClick(target);
        return true;
    }
    updateRing();
    return false;
}

void KeyboardFocus::step(Screen &screen, int delta)
{
    const std::vector<QWidget *> order = focusOrder(screen);
    if (order.empty())
        return;
    // focused() may return null, which is not in the list, so the search ends at end() and Tab
    // starts at the first widget, Shift+Tab at the last.
    const auto current = std::find(order.begin(), order.end(), focused(screen));
    const int count = int(order.size());
    int next;
    // Adding count keeps the sum from going negative: with 5 widgets, back from index 0 gives (0 -
    // 1 + 5) % 5 = 4, the last.
    if (current == order.end())
        next = delta > 0 ? 0 : count - 1;
    else
        next = (int(current - order.begin()) + delta + count) % count;
    focus(order[size_t(next)]);
}

void KeyboardFocus::move(Screen &screen, Direction direction)
{
    QWidget *current = focused(screen);
    // With no starting point, any arrow acts as Tab does and takes the first widget.
    if (!current) {
        step(screen, +1);
        return;
    }
    const QRect from = rectOn(*current, screen);
    QWidget *nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (QWidget *widget : focusOrder(screen)) {
        if (widget == current)
            continue;
        const QRect to = rectOn(*widget, screen);
        // How far the candidate lies in the direction, and how far off to the side.
        int along = 0;
        int across = 0;
        switch (direction) {
        case Direction::Left:
            along = from.left() - to.right();
            across = to.center().y() - from.center().y();
            break;
        case Direction::Right:
            along = to.left() - from.right();
            across = to.center().y() - from.center().y();
            break;
        case Direction::Up:
            along = from.top() - to.bottom();
            across = to.center().x() - from.center().x();
            break;
        case Direction::Down:
            along = to.top() - from.bottom();
            across = to.center().x() - from.center().x();
            break;
        }
        // Behind the edge or overlapping it in this direction. QRect's right() and bottom() lie on
        // the last pixel, so a widget that directly adjoins has along = 1 and stays in.
        if (along < 0)
            continue;
        // Sideways offset weighs four times as much, so a widget straight ahead is preferred: 40
        // pixels away in line scores 1600, 10 away but 20 to the side scores 100 + 1600 = 1700.
        const qint64 score = qint64(along) * along + 4 * qint64(across) * across;
        if (score < best) {
            best = score;
            nearest = widget;
        }
    }
    // With nothing in that direction the focus stays put; unlike Tab, arrows do not wrap around.
    if (nearest)
        focus(nearest);
}

void KeyboardFocus::updateRing()
{
    Screen *screen = topScreen();
    QWidget *target = screen ? focused(*screen) : nullptr;
    if (!m_ringShown || !target || !target->isVisible()) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    // The ring is a child of its target's parent and is destroyed with it; the QPointer then reads
    // null and a new ring is made.
    if (!m_ring)
        m_ring = new FocusRing(target->parentWidget());
    static_cast<FocusRing *>(m_ring.data())->surround(*target);
}

} // namespace tuxelan
