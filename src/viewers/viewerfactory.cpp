#include "viewers/viewerfactory.h"

#include "viewers/frm0301.h"
#include "viewers/frm0501.h"
#include "viewers/frmbf1.h"
#include "viewers/frmbfav.h"
#include "viewers/frmbfbmp.h"
#include "viewers/frmbfbmp1.h"
#include "viewers/frmbfz.h"
#include "viewers/frmjj.h"
#include "viewers/frmnrty.h"

namespace tuxelan {

std::unique_ptr<Screen> createViewer(catalog::Target target, ScreenContext &context)
{
    using catalog::Target;
    switch (target) {
    case Target::Summary: return std::make_unique<Frmnrty>(context);
    case Target::PictureInset: return std::make_unique<FrmBfAV>(context);
    case Target::DualView: return std::make_unique<FrmBfz>(context);
    case Target::PagedPictures: return std::make_unique<FrmBfBMP1>(context);
    case Target::SinglePicture: return std::make_unique<FrmBfBMP>(context);
    case Target::PictureClip: return std::make_unique<FrmBf1>(context);
    case Target::Lesson: return std::make_unique<FrmJj>(context);
    case Target::Clip: return std::make_unique<Frm0501>(context);
    case Target::Slides: return std::make_unique<Frm0301>(context);
    case Target::Nothing:
    case Target::SectionPage:
        break;
    }
    return nullptr;
}

} // namespace tuxelan
