#pragma once

#include "catalog/catalog.h"
#include "support/screenfixture.h"

#include <QImage>
#include <QStringList>

namespace tuxelan {
class MainMenu;
class PictureBox;
class PictureButton;
class Viewer;
} // namespace tuxelan

namespace tuxelan::testing {

// One item per viewer, as the course's pages pass them (disc tails).
namespace example {
inline const QString kSummaryPicture = QStringLiteral(":\\temp\\Disk1\\map\\nrty.jpg");
inline const QString kSummarySound = QStringLiteral(":\\temp\\Disk1\\wav\\nrty.wav");
inline const QString kInsetDrawing = QStringLiteral(":\\temp\\disk2\\map\\01.bmw");
inline const QString kInsetStill = QStringLiteral(":\\temp\\disk2\\avi\\01.bmp");
inline const QString kDualB1 = QStringLiteral(":\\temp\\disk3\\map\\2b\\01.song");
inline const QString kPagedPrefix = QStringLiteral(":\\temp\\disk7\\map\\gd0"); // pages 1 to 3
inline const QString kSinglePicture = QStringLiteral(":\\temp\\disk5\\map\\5a\\01.song");
inline const QString kClipDrawing = QStringLiteral(":\\temp\\disk1\\map\\dx5\\02.bmw");
inline const QString kClipClip = QStringLiteral(":\\temp\\disk1\\avi\\2.avi");
inline const QString kLessonPictures = QStringLiteral(":\\temp\\disk7\\map\\jj0"); // pages 1 to 4
inline const QString kLessonClips = QStringLiteral(":\\temp\\disk7\\avi\\jj0");
inline const QString kLessonSounds = QStringLiteral(":\\temp\\disk7\\wav\\0");
inline const QString kClip = QStringLiteral(":\\temp\\disk5\\avi\\1a\\00.avi");
} // namespace example

// The main menu, with its music playing, on the in-memory disc of ScreenFixture
// with every file the viewers share; a test adds its item's files, fills the
// request and opens a viewer over the menu as a page would. Helpers look at what
// the viewer shows and press its buttons as a user can.
struct ViewerFixture : ScreenFixture {
    explicit ViewerFixture(QSize screen = QSize(800, 600));

    // The full path of a tail on the fixture's disc (d:).
    static QString onDisc(const QString &tail);
    // Adds a picture of one colour and `size`, scrambled when its name says so.
    void addPicture(const QString &tail, QSize size, QColor colour);

    // Shows the viewer for `target` over the main menu; nullptr when none came up.
    Viewer *open(catalog::Target target);
    // Puts the example item of `target` on the disc (files a test already put
    // there stay, those in `withheld` stay away), fills the request with it and
    // opens the viewer.
    Viewer *openExample(catalog::Target target);
    QStringList withheld;
    Viewer *viewer() const;

    // What the disc file `tail` shows once descrambled, loaded as the program loads it.
    QImage pictureOf(const QString &tail) const;
    // Whether `box` shows the picture of `tail`.
    bool shows(const PictureBox *box, const QString &tail) const;
    // Whether working file `name` on c: ("01.jpg") holds the picture of `tail`, byte for byte.
    bool holds(const QString &name, const QString &tail) const;

    PictureBox *box(const QString &name) const;
    PictureButton *button(int index) const;
    // Clicks Command1(index) as a user can: only when it is up. Returns false,
    // without clicking, when the button is hidden or missing.
    bool press(int index);
    // The viewer's boxes and Command1 buttons that are up, by name, e.g.
    // {"Picture3", "Picture4", "Command1(0)"}; the stage is left out.
    QStringList shownParts() const;

    // The commands since the last call, as "device: command" lines.
    QStringList takeLines();
    // Runs the queued done notifications.
    static void settle();

    // The picture the main menu's music button shows, as a disc tail.
    QString menuMusicPicture() const;

    MainMenu *menu = nullptr;
};

} // namespace tuxelan::testing
