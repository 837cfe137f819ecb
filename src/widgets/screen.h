#pragma once

#include "disc/readqueue.h"
#include "widgets/screencontext.h"
#include "widgets/screenstack.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tuxelan {

class ButtonArray;
class MMControl;
class PictureButton;
class PictureBox;

// One screen of the program (FrmMain, Frm0302, FrmBfz ...): a widget that fills
// the program's window, with a load handler that builds it and an activate
// handler that runs each time it becomes the top screen. Screens open other
// screens on top of themselves and unload themselves; the window keeps the stack.
//
// "Show modally" pushes a screen and registers what runs once it is unloaded, so
// a handler that waits for a screen reads in order without a nested event loop.
class Screen : public QWidget {
    Q_OBJECT
public:
    Screen(ScreenContext &context, QString name);
    ~Screen() override;

    const QString &name() const { return m_name; }
    ScreenContext &context() const { return m_context; }
    bool isUnloaded() const { return m_unloaded; }

    // Runs once, when the screen is put on the stack, before it is shown.
    virtual void load() {}
    // Runs each time the screen becomes the top screen.
    virtual void activate() {}
    // Runs once as the screen is unloaded: what it still waits for is let go.
    virtual void unloading() {}

    // Pushes `screen` on top; `afterUnload` runs once `screen` has been unloaded.
    void showModal(std::unique_ptr<Screen> screen, std::function<void()> afterUnload = {});
    // Pushes `screen` on top without waiting for it.
    void showModeless(std::unique_ptr<Screen> screen);
    // Removes this screen from the stack (from under others, too); its devices are
    // closed with it and it is deleted once the current event is handled.
    void unload();

    // The full path of a disc tail such as ":\temp\map\song.jpg".
    QString discPath(const QString &tail) const;

    // The stage box: 800x600, centred in the screen whatever the screen's size.
    PictureBox *stage() const { return m_stage; }

    // The button Backspace and Alt+Left press: the screen's Back or Return button.
    QWidget *backButton() const { return m_backButton; }
    // What Enter and Space press while nothing has the focus (a picture that goes on).
    QWidget *enterTarget() const { return m_enterTarget; }

protected:
    // Builds the stage box (call once from load()). `border` draws the one-line
    // border of a default picture box.
    PictureBox *createStage(bool border);
    // A box inside the stage, `rect` in pixels from the stage's top-left corner.
    PictureBox *createBox(const QRect &rect);
    ButtonArray *createButtons(const QString &name);
    MMControl *createDevice(const QString &name);
    // A picture button on the stage with the pen cursor, `place` in stage pixels, its
    // picture read from the disc (none when `pictureTail` is empty).
    PictureButton *createPictureButton(const QString &name, const QRect &place, const QString &pictureTail,
                                       const QString &accessibleName);
    // The colour of the window around the stage.
    void setWindowColor(const QColor &color);
    void setBackButton(QWidget *button) { m_backButton = button; }
    void setEnterTarget(QWidget *target) { m_enterTarget = target; }
    // The pen cursor of the disc, read once per screen.
    QCursor penCursor();
    // Asks for the pen cursor's file at once, to be read in one sweep of the drive with
    // what the screen reads next (the first screen, before the cursor is kept).
    void askForPenCursor();

    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class AppWindow;
    friend class KeyboardFocus;
    void placeStage();
    void closeDevices();

    ScreenContext &m_context;
    QString m_name;
    ScreenStack *m_stack = nullptr;
    PictureBox *m_stage = nullptr;
    QColor m_windowColor;
    std::unique_ptr<QCursor> m_penCursor;
    std::shared_ptr<ReadQueue::Ticket> m_penCursorRead;
    QPointer<QWidget> m_backButton;
    QPointer<QWidget> m_enterTarget;
    // The button that had the focus when a screen was opened over this one.
    QPointer<QWidget> m_returnFocus;
    bool m_unloaded = false;
};

} // namespace tuxelan
