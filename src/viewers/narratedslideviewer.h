#pragma once

#include "viewers/slidestepper.h"
#include "viewers/viewer.h"

namespace tuxelan {

class MMControl;

// The narrated slide viewer (chapter 3): four fixed slides, each a picture that
// fills the stage with its own narration played once. Previous, Next, Pause and
// Return (SlideStepper has the stepping). The background music is stopped and
// stays off.
// Its object name, as in logs and screenshots, is the course's form name Frm0301.
class NarratedSlideViewer : public Viewer {
    Q_OBJECT
public:
    explicit NarratedSlideViewer(ScreenContext &context);

    void load() override;
    void activate() override;

protected:
    void onButton(int index) override;
    QString pageShown() const override;

private:
    // The picture and narration of slide `number` (1 to 4), as disc tails.
    static QString slidePictureTail(qint16 number);
    static QString slideSoundTail(qint16 number);
    void showSlide();

    MMControl *m_narration = nullptr;
    SlideStepper m_slides;
};

} // namespace tuxelan
