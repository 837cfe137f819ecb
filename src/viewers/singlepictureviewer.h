#pragma once

#include "viewers/viewer.h"

namespace tuxelan {

// The single picture viewer (chapter 5): one scrambled picture in a 640x480 box
// in the middle of the stage, shown through the working file c:\01.bmp, with
// Return and the music button.
// Its object name, as in logs and screenshots, is the course's form name FrmBfBMP.
class SinglePictureViewer : public Viewer {
    Q_OBJECT
public:
    explicit SinglePictureViewer(ScreenContext &context);

    void load() override;
    void activate() override;


protected:
    void onButton(int index) override;
};

} // namespace tuxelan
