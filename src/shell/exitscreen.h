#pragma once

#include "widgets/screen.h"

namespace tuxelan {

class MMControl;

// The exit screen: the picture named by PicturePath on a white stage, a short
// sound in a loop, and a click on the picture that deletes the closing picture's
// working file and closes the screen. Outside the stage the window shows the
// program's own exit cursor.
// Its object name, as in logs and screenshots, is the course's form name FrmEnd.
class ExitScreen : public Screen {
    Q_OBJECT
public:
    explicit ExitScreen(ScreenContext &context);

    void load() override;

    MMControl *sound() const { return m_loopingSound; }

private:
    void onPictureClicked();

    MMControl *m_loopingSound = nullptr;
};

} // namespace tuxelan
