#pragma once

#include <QtGlobal>

namespace tuxelan {

class PictureButton;

// The slide stepping of the narrated slide viewer (Frm0301): SlideNumber from 1
// to 4 and the Previous and Next buttons.
//
// Next hides itself on arriving at slide 4. Previous hides itself only when it
// is pressed on slide 1: arriving at slide 1 from slide 2 leaves it up, and the
// next press keeps slide 1 and hides it. The caller shows the slide after every
// press, also when the number did not change.
class SlideStepper {
public:
    static constexpr qint16 kFirstSlide = 1;
    static constexpr qint16 kLastSlide = 4;

    void setButtons(PictureButton *previous, PictureButton *next);

    void start() { m_slideNumber = kFirstSlide; }
    void back();
    void forward();

    qint16 SlideNumber() const { return m_slideNumber; }

private:
    PictureButton *m_previous = nullptr;
    PictureButton *m_next = nullptr;
    qint16 m_slideNumber = kFirstSlide;
};

} // namespace tuxelan
