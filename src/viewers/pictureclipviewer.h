#pragma once

#include "viewers/viewer.h"

namespace tuxelan {

class MMControl;
class PictureBox;

// The picture viewer with clip (chapter 1): a scrambled drawing at the stage's
// top-left, shown through the working file c:\01.bmp, and beside it a clip that
// plays once from the moment the drawing is written. Play, Pause, Return and the
// music button.
// Its object name, as in logs and screenshots, is the course's form name FrmBf1.
class PictureClipViewer : public Viewer {
    Q_OBJECT
public:
    explicit PictureClipViewer(ScreenContext &context);

    void load() override;
    void activate() override;

    MMControl *clip() const { return m_clip; }

protected:
    void onButton(int index) override;

private:
    PictureBox *m_clipBox = nullptr; // the clip
    PictureBox *m_drawing = nullptr; // the drawing
    MMControl *m_clip = nullptr;
    bool m_clipOpened = false;
};

} // namespace tuxelan
