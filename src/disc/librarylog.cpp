#include "disc/librarylog.h"

#include <QLoggingCategory>

#include <cdio/logging.h>

Q_LOGGING_CATEGORY(lcDiscLibrary, "tuxelan.image.library", QtWarningMsg)

namespace tuxelan {

namespace {

void logLibraryMessage(cdio_log_level_t level, const char message[])
{
    // What the library reports is what an image reader runs into: the reader itself
    // says what matters to the user.
    if (level >= CDIO_LOG_WARN)
        qCInfo(lcDiscLibrary, "%s", message);
    else
        qCDebug(lcDiscLibrary, "%s", message);
}

} // namespace

void routeDiscLibraryLog()
{
    cdio_log_set_handler(logLibraryMessage);
}

} // namespace tuxelan
