#pragma once

#include "viewers/pagestepper.h"
#include "viewers/viewer.h"

namespace tuxelan {

class MMControl;
class PictureBox;

// The lesson viewer (chapters 6 and 7): numbered pages, each a scrambled picture
// (through the working file c:\01.bmp), a clip in a box over the picture's lower
// left corner and a narration; clip and narration loop, each on its own, until
// the page changes. The pages step as in the paged picture viewer. Previous
// page, Next page, Pause and Return; the background music is silenced and stays
// off.
// Its object name, as in logs and screenshots, is the course's form name FrmJj.
class LessonViewer : public Viewer {
    Q_OBJECT
public:
    explicit LessonViewer(ScreenContext &context);

    void load() override;
    void activate() override;

    MMControl *narration() const { return m_mmControl1; }
    MMControl *clip() const { return m_mmControl2; }

protected:
    void onCommand1(int index) override;

private:
    void showPage();
    void playPage();

    PictureBox *m_picture1 = nullptr; // the page clip
    PictureBox *m_picture2 = nullptr; // the page picture
    MMControl *m_mmControl1 = nullptr;
    MMControl *m_mmControl2 = nullptr;
    PageStepper m_pages;
};

} // namespace tuxelan
