#pragma once

#include <QString>

#include <functional>

namespace tuxelan {

class MMControl;
class PictureBox;
class PictureButton;
struct ViewerRequest;

// The working files of the dual view: view B's pages for the small picture,
// view A's for the large one.
inline const QString kSmallPage1 = QStringLiteral("c:\\01.jpg");
inline const QString kSmallPage2 = QStringLiteral("c:\\02.jpg");
inline const QString kLargePage1 = QStringLiteral("c:\\03.jpg");
inline const QString kLargePage2 = QStringLiteral("c:\\04.jpg");

// An item has two pages per view exactly when view B's first picture is not the
// " " marker; view B decides for view A as well.
bool hasTwoPages(const ViewerRequest &request);

// The displays and pages of the dual view (FrmBfz) and their transitions. The
// state is held in nothing but which boxes and buttons are visible:
//
//   display        visible boxes                 playing       Play, Pause  Previous   Next
//   CombinedView   small picture, small clip     small clip    shown        on page 2  on page 1 of two
//   LargePicture   large picture                 none, closed  hidden       on page 2  on page 1 of two
//   LargeClip      large clip                    large clip    shown        hidden     hidden
//
// A display button leads from any state to its display on page 1; the page
// buttons turn the pictures in view between page 1 and page 2; Play and Pause
// act on the clip whose box is visible. The viewer starts in CombinedView.
class DualViewState {
public:
    struct Parts {
        PictureBox *largePicture;  // Picture1
        PictureBox *largeClipBox;  // Picture2
        PictureBox *smallPicture;  // Picture3
        PictureBox *smallClipBox;  // Picture4
        MMControl *smallClip;      // MMControl1, into Picture4
        MMControl *largeClip;      // MMControl2, into Picture2
        PictureButton *play;       // Command1(0)
        PictureButton *pause;      // Command1(1)
        PictureButton *previousPage; // Command1(2)
        PictureButton *nextPage;   // Command1(3)
    };

    // `show` shows a working file in a box (WorkingFileWrites::show): once it is written, and
    // as an empty box, not as an earlier item's page, when it could not be written.
    using Show = std::function<void(PictureBox *box, const QString &workingFile)>;
    DualViewState(const Parts &parts, const ViewerRequest &request, Show show);

    // The page buttons at activation: page 1.
    void start();

    void play();
    void pause();
    void previousPage();
    void nextPage();
    void largePicture();
    void largeClip();
    void combinedView();

private:
    static bool shown(const PictureBox *box);
    void load(PictureBox *box, const QString &workingFile);
    // Page 1 of a picture display: Next page only on a two-page item.
    void showPageOneButtons();
    // "Open", "prev", "play": from the first frame, reopened if it was closed.
    static void playFromStart(MMControl *clip);
    static void shutOff(MMControl *clip);

    Parts m_parts;
    const ViewerRequest &m_request;
    Show m_show;
};

} // namespace tuxelan
