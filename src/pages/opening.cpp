/*
 * Turns one catalog entry into an open screen. For a section page the entry's assignments are left
 * aside; for a viewer, openFromCatalog first passes them one by one to assignField, which writes
 * them into the request held by the context. The viewer is then created from that same context, so
 * the request has to be filled before createViewer is called.
 */
#include "pages/opening.h"

#include "core/disclocator.h"
#include "pages/pagefactory.h"
#include "viewers/viewerfactory.h"
#include "widgets/screen.h"

namespace tuxelan {

void assignField(ScreenContext &context, const catalog::Assignment &assignment)
{
    using catalog::Field;
    ViewerRequest &request = context.request;
    // The page count is a number, not a path tail, so it is stored before a drive is joined; text
    // that is no number gives 0.
    if (assignment.field == Field::PageCount) {
        request.PageCount = qint16(assignment.value.toInt());
        return;
    }
    const QString value = assignment.value == kNoFirstPicture ? kNoFirstPicture
                                                              : DiscPath(context.state, assignment.value);
    switch (assignment.field) {
    case Field::VideoA: request.VideoA = value; break;
    case Field::VideoB: request.VideoB = value; break;
    case Field::PictureA1: request.PictureA1 = value; break;
    case Field::PictureA2: request.PictureA2 = value; break;
    case Field::PictureB1: request.PictureB1 = value; break;
    case Field::PictureB2: request.PictureB2 = value; break;
    case Field::PicturePath: request.PicturePath = value; break;
    case Field::SoundPath: request.SoundPath = value; break;
    case Field::ClipPath: request.ClipPath = value; break;
    case Field::PageCount: break;
    }
}

void openFromCatalog(Screen &opener, const catalog::Opens &opens)
{
    using catalog::Target;
    ScreenContext &context = opener.context();
    switch (opens.target) {
    case Target::Nothing:
        return;
    case Target::SectionPage:
        if (auto page = createSectionPage(context, opens.page))
            opener.showModal(std::move(page));
        return;
    default:
        break;
    }
    // Nothing is reset here: a field that the entry does not name keeps the value it had before.
    for (const catalog::Assignment &assignment : opens.assignments)
        assignField(context, assignment);
    if (auto viewer = createViewer(opens.target, context))
        opener.showModal(std::move(viewer));
}

} // namespace tuxelan
