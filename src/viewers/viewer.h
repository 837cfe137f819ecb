#pragma once

#include "viewers/workingfilewrites.h"
#include "widgets/screen.h"

#include <QRect>
#include <QString>

namespace tuxelan {

class ButtonArray;
class PictureBox;
class PictureButton;

// What the nine viewers have in common: the 800x600 stage (on most of them
// showing the wall picture), content boxes placed on it in pixels, the Command1
// array of picture buttons with the Return button among them, the music button
// of the viewers that have one, and pictures shown through a working file.
//
// A viewer builds itself in load() from these pieces, in the order its own
// handlers give, and serves its buttons in onButton().
class Viewer : public Screen {
    Q_OBJECT
public:
    ButtonArray *buttons() const { return m_buttons; }
    // Command3, on the viewers with a music button; nullptr on the others.
    PictureButton *musicButton() const { return m_musicButton; }

    // Disc pictures most viewers share.
    static const QString kWallTail;   // the stage's background
    static const QString kReturnTail; // the Return button of most viewers
    // The working file of the viewers that show one scrambled picture at a time.
    static const QString kPictureWorkingFile;
    static constexpr QSize kSmallButton{67, 27};

protected:
    // `title` says to screen readers what the viewer is ("Dual view").
    Viewer(ScreenContext &context, QString name, const QString &title);

    // Click on Command1(index); an index without a button does nothing.
    virtual void onButton(int index) = 0;
    // The page in view ("Page 2 of 6"), for screen readers; empty on viewers without pages.
    virtual QString pageShown() const { return {}; }
    // Tells screen readers the page in view, in the screen's and the window's
    // description; after every button, and by a viewer once it shows its first page.
    void describePage();

    // The stage with the default one-line border: empty, or with the wall picture.
    PictureBox *createPlainStage();
    PictureBox *createWallStage();
    // A content box named after the course's control ("Picture2"), on the stage.
    // Boxes created later lie above those created earlier. What it shows names it
    // for screen readers.
    enum class Shows { Drawing, Clip };
    PictureBox *addBox(const QString &name, const QRect &place, Shows shows = Shows::Drawing);
    // Where a box of `size` lies when centred on the stage.
    QRect centredOnStage(QSize size) const;

    enum class Cursor { Pen, Arrow };
    // Command1(index) at `place` showing the disc picture `pictureTail`.
    PictureButton *addButton(int index, const QString &pictureTail, const QRect &place, Cursor cursor);

    // The 25x25 music button at `place`, with the pen cursor; a click toggles the
    // background music.
    PictureButton *createMusicButton(QPoint place);
    // Draws the music button from MusicOn, as on every activation.
    void redrawMusicButton();

    // Descrambles `source` into `workingFile` and loads that into `box`, the source
    // read and descrambled off this thread: the box shows the picture once it is there.
    // When that fails (a missing source, a drive c: that cannot be written) the box is
    // emptied rather than showing an earlier item's picture.
    void showScrambled(PictureBox *box, const QString &source, const QString &workingFile);
    // The viewer's working files, for viewers that write several (WorkingFileWrites).
    WorkingFileWrites &workingFiles() { return m_workingFiles; }
    // Loads a picture file (a plain one, or a working file already produced).
    void showPicture(PictureBox *box, const QString &path);

    // The hand-off from the page that opened the viewer; viewers only read it.
    const ViewerRequest &request() const { return context().request; }

    // Closing drops the working files still to be written.
    void unloading() override;

private:
    WorkingFileWrites m_workingFiles;
    ButtonArray *m_buttons = nullptr;
    PictureButton *m_musicButton = nullptr;
};

} // namespace tuxelan
