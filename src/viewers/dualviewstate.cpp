/*
 * Switches a viewer between three views: a large picture, a large clip, or a small picture
 * together with a small clip. The current view is not stored: play, pause and paging read it from
 * the hidden flags of the boxes, so each transition has to set those flags correctly. Pictures are
 * loaded through the callback given to the constructor.
 */
#include "viewers/dualviewstate.h"

#include "core/appstate.h"
#include "media/mmcontrol.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"

namespace tuxelan {

bool hasTwoPages(const ViewerRequest &request)
{
    return request.PictureB1 != kNoFirstPicture;
}

DualViewState::DualViewState(const Parts &parts, const ViewerRequest &request, Show show)
    : m_parts(parts), m_request(request), m_show(std::move(show))
{
}

void DualViewState::start()
{
    // Only the page buttons are set here; pictures and clips stay as they are.
    showPageOneButtons();
}

void DualViewState::play()
{
    // With the large picture on view both clip boxes are hidden, so nothing is played.
    if (shown(m_parts.largeClipBox))
        playFromStart(m_parts.largeClip);
    if (shown(m_parts.smallClipBox))
        playFromStart(m_parts.smallClip);
}

void DualViewState::pause()
{
    if (shown(m_parts.largeClipBox))
        m_parts.largeClip->pause();
    if (shown(m_parts.smallClipBox))
        m_parts.smallClip->pause();
}

void DualViewState::previousPage()
{
    if (shown(m_parts.largePicture))
        load(m_parts.largePicture, kLargePage1);
    if (shown(m_parts.smallPicture))
        load(m_parts.smallPicture, kSmallPage1);
    showPageOneButtons();
}

void DualViewState::nextPage()
{
    if (shown(m_parts.largePicture))
        load(m_parts.largePicture, kLargePage2);
    if (shown(m_parts.smallPicture))
        load(m_parts.smallPicture, kSmallPage2);
    // No page number is kept. A request with one page leaves both page buttons hidden.
    m_parts.previousPage->setVisible(hasTwoPages(m_request));
    m_parts.nextPage->hide();
}

void DualViewState::largePicture()
{
    // Both clips are shut off, since either clip view may be the one being left.
    shutOff(m_parts.smallClip);
    m_parts.smallClipBox->hide();
    shutOff(m_parts.largeClip);
    m_parts.largeClipBox->hide();
    // Page one is loaded again, to match the buttons set below, even if page two was on view
    // before.
    load(m_parts.largePicture, kLargePage1);
    m_parts.largePicture->show();
    m_parts.smallPicture->hide();
    showPageOneButtons();
    m_parts.play->hide();
    m_parts.pause->hide();
}

void DualViewState::largeClip()
{
    shutOff(m_parts.smallClip);
    m_parts.smallClipBox->hide();
    m_parts.largePicture->hide();
    m_parts.smallPicture->hide();
    m_parts.largeClipBox->show();
    playFromStart(m_parts.largeClip);
    // A clip has no pages to turn; play and pause take the place of the page buttons.
    m_parts.previousPage->hide();
    m_parts.nextPage->hide();
    m_parts.play->show();
    m_parts.pause->show();
}

void DualViewState::combinedView()
{
    m_parts.largePicture->hide();
    shutOff(m_parts.largeClip);
    m_parts.largeClipBox->hide();
    m_parts.smallPicture->show();
    load(m_parts.smallPicture, kSmallPage1);
    m_parts.smallClipBox->show();
    playFromStart(m_parts.smallClip);
    showPageOneButtons();
    m_parts.play->show();
    m_parts.pause->show();
}

bool DualViewState::shown(const PictureBox *box)
{
    // The box's own visibility, as set by the transitions, whether or not the
    // screen itself is on view.
    return !box->isHidden();
}

void DualViewState::load(PictureBox *box, const QString &workingFile)
{
    m_show(box, workingFile);
}

void DualViewState::showPageOneButtons()
{
    m_parts.previousPage->hide();
    m_parts.nextPage->setVisible(hasTwoPages(m_request));
}

void DualViewState::playFromStart(MMControl *clip)
{
    // The device is normally open already; open then keeps it open on its file.
    clip->openAndPlay(MMControl::Loop::Once);
}

// The device is left closed, and playFromStart() opens it again when its view comes back.
void DualViewState::shutOff(MMControl *clip)
{
    clip->stop();
    clip->close(TailPolicy::Cut);
}

} // namespace tuxelan
