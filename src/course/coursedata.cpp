#include "course/coursedata.h"

#include "core/disclocator.h"

namespace tuxelan::CourseData {

QStringList keyCandidates(const AppState &state)
{
    return {DiscPath(state, QStringLiteral(":\\temp\\map\\end.song")),
            DiscPath(state, QStringLiteral(":\\temp\\disk1\\map\\dx5\\01-1.bmw")),
            DiscPath(state, QStringLiteral(":\\temp\\Disk6\\map\\1-01.song"))};
}

const QStringList &workingFiles()
{
    static const QStringList files{QStringLiteral("c:\\end.bmp"), QStringLiteral("c:\\01.jpg"),
                                   QStringLiteral("c:\\02.jpg"),  QStringLiteral("c:\\03.jpg"),
                                   QStringLiteral("c:\\04.jpg"),  QStringLiteral("c:\\01.bmp")};
    return files;
}

} // namespace tuxelan::CourseData
