/*
 * Maps a catalog target to a newly built viewer that the caller owns. The viewer is only
 * constructed here; its content is put up when load() runs, as AppWindow::push() does after taking
 * the screen.
 */
#include "viewers/viewerfactory.h"

#include "viewers/clipviewer.h"
#include "viewers/dualviewviewer.h"
#include "viewers/lessonviewer.h"
#include "viewers/narratedslideviewer.h"
#include "viewers/pagedpictureviewer.h"
#include "viewers/pictureclipviewer.h"
#include "viewers/singlepictureviewer.h"
#include "viewers/stillinsetviewer.h"
#include "viewers/summaryviewer.h"

namespace tuxelan {

std::unique_ptr<Screen> createViewer(catalog::Target target, ScreenContext &context)
{
    using catalog::Target;
    // There is no default case, so a compiler that checks enum switches can point out a target
    // added to the catalog but not handled here.
    switch (target) {
    case Target::Summary: return std::make_unique<SummaryViewer>(context);
    case Target::PictureInset: return std::make_unique<StillInsetViewer>(context);
    case Target::DualView: return std::make_unique<DualViewViewer>(context);
    case Target::PagedPictures: return std::make_unique<PagedPictureViewer>(context);
    case Target::SinglePicture: return std::make_unique<SinglePictureViewer>(context);
    case Target::PictureClip: return std::make_unique<PictureClipViewer>(context);
    case Target::Lesson: return std::make_unique<LessonViewer>(context);
    case Target::Clip: return std::make_unique<ClipViewer>(context);
    case Target::Slides: return std::make_unique<NarratedSlideViewer>(context);
    case Target::Nothing:
    case Target::SectionPage:
        break;
    }
    // Reached for the two targets without a viewer, so callers must check for null before using
    // the result.
    return nullptr;
}

} // namespace tuxelan
