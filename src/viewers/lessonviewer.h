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

    MMControl *narration() const { return m_narration; }
    MMControl *clip() const { return m_clip; }

protected:
    void onButton(int index) override;
    QString pageShown() const override;

private:
    void showPage();
    void playPage();
    void playPageOnceShown();

    PictureBox *m_clipBox = nullptr; // the page clip
    PictureBox *m_pagePicture = nullptr; // the page picture
    MMControl *m_narration = nullptr;
    MMControl *m_clip = nullptr;
    PageStepper m_pages;
};

} // namespace tuxelan
