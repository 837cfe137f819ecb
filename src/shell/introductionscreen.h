#pragma once

#include "media/mediaplayer.h"
#include "widgets/screen.h"

#include <QPointer>

namespace tuxelan {

class MMControl;

// The introduction: a full-stage picture with spoken narration. When the
// narration ends, or on a click on the picture, the main menu opens and the
// introduction closes. Its activation unloads the startup screen under it.
// Its object name, as in logs and screenshots, is the course's form name FrmRis.
class IntroductionScreen : public Screen {
    Q_OBJECT
public:
    IntroductionScreen(ScreenContext &context, QPointer<Screen> startupScreen);

    void load() override;
    void activate() override;

    MMControl *narration() const { return m_narration; }

private:
    void openMainMenu(TailPolicy narrationTail);

    QPointer<Screen> m_startupScreen;
    MMControl *m_narration = nullptr;
};

} // namespace tuxelan
