/*
 * Sets up the main menu on the in-memory disc, opens viewers over it and reports what they show.
 * The constructor puts the shared files on the disc before it creates the menu. openExample() adds
 * one item's files, fills the shared request and hands over to open(), which builds the viewer
 * from that request's context. The helpers that look at a viewer ask the window for its top screen
 * each time, so they follow whatever is on top and find nothing when that is not a viewer.
 */
#include "support/viewerfixture.h"

#include "core/scramble.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"
#include "pictures/picturefile.h"
#include "sampledisc/cursorwriter.h"
#include "shell/mainmenu.h"
#include "support/pictures.h"
#include "viewers/viewer.h"
#include "viewers/viewerfactory.h"

#include <QCoreApplication>
#include <QTest>

namespace tuxelan::testing {

namespace {

// Everything two or more viewers show besides their item's own files.
const char *const kViewerFiles[] = {
    ":\\temp\\map\\WALL.JPG",      ":\\temp\\menu\\fh.jpg",       ":\\temp\\menu\\fhup.jpg",
    ":\\temp\\menu\\bf.jpg",       ":\\temp\\menu\\zt.jpg",       ":\\temp\\menu\\syy.jpg",
    ":\\temp\\menu\\xyy.jpg",      ":\\temp\\menu\\stfd.jpg",     ":\\temp\\menu\\dhfd.jpg",
    ":\\temp\\menu\\sx.jpg",       ":\\temp\\disk3\\menu\\nrty01.jpg", ":\\temp\\disk3\\menu\\nrty02.jpg",
    ":\\temp\\disk3\\menu\\nrty03.jpg", ":\\temp\\disk3\\menu\\nrty04.jpg", ":\\temp\\disk3\\wav\\nrty-1.wav",
    ":\\temp\\disk3\\wav\\nrty-2.wav", ":\\temp\\disk3\\wav\\nrty-3.wav", ":\\temp\\disk3\\wav\\nrty-4.wav",
};

// ":\temp\map\WALL.JPG" becomes "temp\map\WALL.JPG", the form in which the fixture's disc names
// its files.
QString relative(const QString &tail) { return tail.mid(2); } // drop ":\"

bool isScrambled(const QString &tail)
{
    return tail.endsWith(QLatin1String(".song"), Qt::CaseInsensitive)
           || tail.endsWith(QLatin1String(".bmw"), Qt::CaseInsensitive);
}

} // namespace

ViewerFixture::ViewerFixture(QSize screen) : ScreenFixture(screen)
{
    for (const char *tail : kViewerFiles)
        addDiscFile(QString::fromLatin1(tail));
    // A real pen cursor, so that a test can tell it from the arrow.
    disc->add(QStringLiteral("temp\\pen_l.cur"), sampledisc::CursorWriter::penCursor());
    auto mainMenu = std::make_unique<MainMenu>(context);
    // The plain pointer is taken before the move, since push() receives the ownership.
    menu = mainMenu.get();
    window.push(std::move(mainMenu), {});
    // Comes after the menu is up, so that the first takeLines() leaves out the commands its
    // opening gave.
    media.clearLog();
}

QString ViewerFixture::onDisc(const QString &tail)
{
    // ":\temp\a.jpg" becomes "d:\temp\a.jpg".
    return QStringLiteral("d") + tail;
}

void ViewerFixture::addPicture(const QString &tail, QSize size, QColor colour)
{
    // The name decides both the encoding and the scrambling: "01.bmp" is a plain BMP, "01.bmw" a
    // scrambled BMP, "01.song" a scrambled JPEG. The same call with the same key descrambles the
    // bytes in pictureOf() and holds().
    const bool bmp = tail.endsWith(QLatin1String(".bmw"), Qt::CaseInsensitive)
                     || tail.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
    QByteArray bytes = bmp ? bmpBytes(size, colour) : jpegBytes(size, colour);
    if (isScrambled(tail))
        applyScrambleMasks(bytes, kKey);
    disc->add(relative(tail), bytes);
}

Viewer *ViewerFixture::open(catalog::Target target)
{
    auto screen = createViewer(target, context);
    if (!screen)
        return nullptr;
    menu->showModal(std::move(screen));
    // Asks the window and not the pointer that was moved away, so the result is nullptr when
    // something other than a viewer ends up on top.
    return viewer();
}

Viewer *ViewerFixture::openExample(catalog::Target target)
{
    using catalog::Target;
    // Returns the full path even for a withheld file, so the request can name a file that was not
    // added. Entries in `withheld` must match the tail exactly, case included.
    auto put = [this](const QString &tail) {
        if (!disc->contains(relative(tail)) && !withheld.contains(tail))
            addDiscFile(tail);
        return onDisc(tail);
    };
    switch (target) {
    case Target::Summary:
        request.PicturePath = put(example::kSummaryPicture);
        request.SoundPath = put(example::kSummarySound);
        break;
    case Target::PictureInset:
        request.PicturePath = put(example::kInsetDrawing);
        request.ClipPath = put(example::kInsetStill);
        break;
    case Target::DualView:
        request.PictureA1 = put(QStringLiteral(":\\temp\\disk3\\map\\2a\\01.song"));
        request.PictureA2 = put(QStringLiteral(":\\temp\\disk3\\map\\2a\\01b.song"));
        request.PictureB1 = put(example::kDualB1);
        request.PictureB2 = put(QStringLiteral(":\\temp\\disk3\\map\\2b\\01b.song"));
        request.VideoA = put(QStringLiteral(":\\temp\\disk3\\avi\\2a\\01.avi"));
        request.VideoB = put(QStringLiteral(":\\temp\\disk3\\avi\\2b\\01.avi"));
        break;
    case Target::PagedPictures:
        // Adds gd01.song to gd03.song, while the request gets just the common start,
        // "d:\temp\disk7\map\gd0", and the page count.
        for (int page = 1; page <= 3; ++page)
            put(example::kPagedPrefix + QString::number(page) + QStringLiteral(".song"));
        request.PageCount = 3;
        request.PicturePath = onDisc(example::kPagedPrefix);
        break;
    case Target::SinglePicture:
        request.PicturePath = put(example::kSinglePicture);
        break;
    case Target::PictureClip:
        request.PicturePath = put(example::kClipDrawing);
        request.ClipPath = put(example::kClipClip);
        break;
    case Target::Lesson:
        // Page 2 has jj02.song, jj02.avi and 02.wav; the request again carries only the prefixes,
        // without digit or extension.
        for (int page = 1; page <= 4; ++page) {
            const QString digit = QString::number(page);
            put(example::kLessonPictures + digit + QStringLiteral(".song"));
            put(example::kLessonClips + digit + QStringLiteral(".avi"));
            put(example::kLessonSounds + digit + QStringLiteral(".wav"));
        }
        request.PageCount = 4;
        request.PicturePath = onDisc(example::kLessonPictures);
        request.ClipPath = onDisc(example::kLessonClips);
        request.SoundPath = onDisc(example::kLessonSounds);
        break;
    case Target::Clip:
        request.ClipPath = put(example::kClip);
        break;
    // For other targets the viewer opens with the request as the test left it.
    default:
        break;
    }
    return open(target);
}

Viewer *ViewerFixture::viewer() const
{
    return qobject_cast<Viewer *>(window.top());
}

QImage ViewerFixture::pictureOf(const QString &tail) const
{
    QByteArray bytes = disc->contents(relative(tail));
    if (isScrambled(tail))
        applyScrambleMasks(bytes, kKey);
    return PictureFile::fromData(bytes);
}

bool ViewerFixture::shows(const PictureBox *box, const QString &tail) const
{
    const QImage expected = pictureOf(tail);
    // Two null images compare equal, so a file that does not decode must be ruled out or an empty
    // box would seem to show it.
    return box && !expected.isNull() && box->picture() == expected;
}

bool ViewerFixture::holds(const QString &name, const QString &tail) const
{
    QByteArray plain = disc->contents(relative(tail));
    if (isScrambled(tail))
        applyScrambleMasks(plain, kKey);
    // The working file is compared with the descrambled bytes. An empty disc file does not count
    // as a match.
    return driveC->contains(name) && !plain.isEmpty() && driveC->contents(name) == plain;
}

PictureBox *ViewerFixture::box(const QString &name) const
{
    Viewer *top = viewer();
    return top ? top->findChild<PictureBox *>(name) : nullptr;
}

PictureButton *ViewerFixture::button(int index) const
{
    Viewer *top = viewer();
    return top && top->buttons() ? top->buttons()->at(index) : nullptr;
}

bool ViewerFixture::press(int index)
{
    PictureButton *target = button(index);
    // isHidden() reads the widget's own state and not that of its parents, so it answers even when
    // the window itself is not on screen.
    if (!target || target->isHidden())
        return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    return true;
}

QStringList ViewerFixture::shownParts() const
{
    QStringList parts;
    Viewer *top = viewer();
    if (!top)
        return parts;
    for (PictureBox *box : top->stage()->findChildren<PictureBox *>())
        if (!box->isHidden())
            parts.append(box->objectName());
    // Sorts the boxes only, which makes their order independent of the widget tree. The buttons
    // keep the order of indexes(); sorted as text, Command1(10) would come before Command1(2).
    parts.sort();
    QStringList buttons;
    for (int index : top->buttons()->indexes())
        if (!top->buttons()->at(index)->isHidden())
            buttons.append(top->buttons()->at(index)->objectName());
    return parts + buttons;
}

QStringList ViewerFixture::takeLines()
{
    const QStringList lines = media.lines();
    media.clearLog();
    return lines;
}

void ViewerFixture::settle()
{
    // Handling one event can queue another, so a single pass might leave a follow-up notification
    // waiting.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QString ViewerFixture::menuMusicPicture() const
{
    // Drops the drive letter: "d:\temp\menu\a.jpg" becomes ":\temp\menu\a.jpg".
    return menu->musicButtons()->at(0)->picturePath().mid(1);
}

} // namespace tuxelan::testing
