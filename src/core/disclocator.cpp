#include "core/disclocator.h"

#include "core/appstate.h"
#include "core/fileservices.h"

namespace tuxelan {

LocateResult LocateDisc(const FileServices &files, AppState &state)
{
    state.DiscDrive.clear();
    for (char16_t code = u'c'; code <= u'z'; ++code) {
        const QString letter(QChar{code});
        switch (files.exists(letter + kDiscMarkerTail)) {
        case Presence::Present:
            state.DiscDrive = letter;
            return {LocateResult::Found, QChar(code)};
        case Presence::Unreadable:
            return {LocateResult::DriveError, QChar(code)};
        case Presence::Absent:
            break;
        }
    }
    return {LocateResult::NotFound, {}};
}

QString DiscPath(const AppState &state, const QString &tail)
{
    return state.DiscDrive + tail;
}

} // namespace tuxelan
