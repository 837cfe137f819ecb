#pragma once

namespace tuxelan {

// The disc image library's own messages ("++ WARN: ...") go to the program's log
// (category tuxelan.image.library, shown with --verbose) instead of stderr.
void routeDiscLibraryLog();

} // namespace tuxelan
