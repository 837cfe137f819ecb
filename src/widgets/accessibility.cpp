/*
 * Gives assistive technology a description of the custom widgets and a way to press them.
 * installAccessibility() registers a factory with Qt, which calls it with a class name and an
 * object when an interface is needed. The factory picks an adapter by that name, and the adapter
 * reads its state from the live widget on each query and turns a press action into the widget's
 * click().
 */
#include "widgets/accessibility.h"

#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"

#include <QAccessibleWidget>

namespace tuxelan {

namespace {

// A push button, also when it can be checked (QAccessibleButton calls that a check box).
class PictureButtonAccessible : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(PictureButton *button) : QAccessibleWidget(button, QAccessible::Button)
    {
        // Tells Qt that the button's clicked signal is how it controls other objects, for
        // relations between widgets.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto *button = static_cast<const PictureButton *>(widget());
        state.pressed = button->isDown();
        state.checkable = button->isCheckable();
        state.checked = button->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled button offers no press, in line with the check in doAction().
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        // Checked again here, as the button may have been disabled since the names were listed.
        // Other actions, and a press on a disabled button, go to the base class.
        if (actionName == pressAction() && widget()->isEnabled())
            static_cast<PictureButton *>(widget())->click();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

// An image, when it is named for what it shows; otherwise (the stage under a menu's
// buttons) only what holds them. One with a click handler is pressed as a click.
class PictureBoxAccessible : public QAccessibleWidget {
public:
    explicit PictureBoxAccessible(PictureBox *box) : QAccessibleWidget(box, QAccessible::Graphic) {}

    QAccessible::Role role() const override
    {
        // Worked out on each query, so a name set after this interface was made still changes the
        // role; the Graphic given to the constructor does not settle it.
        return widget()->accessibleName().isEmpty() ? QAccessible::Client : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override
    {
        // Replaces only the description; the name and other texts still come from the base class.
        if (t == QAccessible::Description && static_cast<const PictureBox *>(widget())->pictureMissing())
            return QStringLiteral("The picture could not be loaded");
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // Tab focus marks a box that can be pressed. Qt::StrongFocus contains the TabFocus bit and
        // passes, while Qt::ClickFocus does not.
        if (widget()->focusPolicy() & Qt::TabFocus)
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && (widget()->focusPolicy() & Qt::TabFocus))
            static_cast<PictureBox *>(widget())->click();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *courseWidgetAccessible(const QString &className, QObject *object)
{
    // Qt passes the meta-object's class name, namespace included, so renaming a class or moving it
    // means changing these strings. The static_casts rely on the match.
    if (className == QLatin1String("tuxelan::PictureButton"))
        return new PictureButtonAccessible(static_cast<PictureButton *>(object));
    if (className == QLatin1String("tuxelan::PictureBox"))
        return new PictureBoxAccessible(static_cast<PictureBox *>(object));
    // The program's one window, named after the screen shown.
    if (className == QLatin1String("tuxelan::AppWindow"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    // Null leaves the object to Qt's other factories and its built-in interfaces.
    return nullptr;
}

} // namespace

void installAccessibility()
{
    // A function-local static is initialised once, so calling this for each screen or window does
    // not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(courseWidgetAccessible);
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace tuxelan
