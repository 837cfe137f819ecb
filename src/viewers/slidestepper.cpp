#include "viewers/slidestepper.h"

#include "widgets/picturebutton.h"

namespace tuxelan {

void SlideStepper::setButtons(PictureButton *previous, PictureButton *next)
{
    m_previous = previous;
    m_next = next;
}

void SlideStepper::back()
{
    m_next->show();
    // Tested before the step, so arriving at slide 1 leaves Previous up.
    if (m_slideNumber == kFirstSlide)
        m_previous->hide();
    m_slideNumber = m_slideNumber > kFirstSlide ? qint16(m_slideNumber - 1) : kFirstSlide;
}

void SlideStepper::forward()
{
    m_previous->show();
    m_slideNumber = m_slideNumber < kLastSlide ? qint16(m_slideNumber + 1) : kLastSlide;
    if (m_slideNumber == kLastSlide)
        m_next->hide();
}

} // namespace tuxelan
