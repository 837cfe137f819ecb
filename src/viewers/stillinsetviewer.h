#pragma once

#include "viewers/viewer.h"

namespace tuxelan {

class PictureBox;

// The picture viewer with still inset (chapters 1 and 2): a scrambled drawing at
// the stage's top-left, shown through a working file, and a plain still picture
// as an inset at the right that covers the drawing's right edge. Return and the
// music button; nothing plays.
// Its object name, as in logs and screenshots, is the course's form name FrmBfAV.
class StillInsetViewer : public Viewer {
    Q_OBJECT
public:
    explicit StillInsetViewer(ScreenContext &context);

    void load() override;
    void activate() override;


protected:
    void onButton(int index) override;

private:
    PictureBox *m_drawing = nullptr; // the drawing
    PictureBox *m_inset = nullptr; // the inset
};

} // namespace tuxelan
