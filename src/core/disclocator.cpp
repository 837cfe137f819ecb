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

QString shownOnTheDisc(const QString &tail)
{
    QString shown = tail.startsWith(QLatin1Char(':')) ? tail.mid(1) : tail;
    while (shown.startsWith(QLatin1Char('\\')))
        shown.remove(0, 1);
    return shown.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString DiscPath(const AppState &state, const QString &tail)
{
    return state.DiscDrive + tail;
}

} // namespace tuxelan
