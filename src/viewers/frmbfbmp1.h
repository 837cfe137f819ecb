#pragma once

#include "viewers/pagestepper.h"
#include "viewers/viewer.h"

namespace tuxelan {

class PictureBox;

// The paged picture viewer (chapter 7): a numbered series of scrambled pictures,
// one page at a time in a 640x480 box, with Previous page, Next page, Return and
// the music button. Every page goes through the working file c:\01.bmp.
class FrmBfBMP1 : public Viewer {
    Q_OBJECT
public:
    explicit FrmBfBMP1(ScreenContext &context);

    void load() override;
    void activate() override;


protected:
    void onCommand1(int index) override;

private:
    void showPage();

    PictureBox *m_picture2 = nullptr;
    PageStepper m_pages;
};

} // namespace tuxelan
