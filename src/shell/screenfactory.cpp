/*
 * Every chapter number gets nullptr, so no menu is made here.
 */
#include "shell/screenfactory.h"

#include "platform/screen.h"

namespace tuxelan {

std::unique_ptr<Screen> createChapterMenu(ScreenContext &, int)
{
    return nullptr;
}

} // namespace tuxelan
