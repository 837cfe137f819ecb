#pragma once

#include "widgets/appwindow.h"
#include "shell/coursegraph.h"
#include "support/fakeroot.h"
#include "support/recordingbackend.h"

#include <QSize>

namespace tuxelan::testing {

// The course with everything in memory: a disc on d: (with every picture, sound
// and clip the shell screens name), drive c:, the recording media back end and
// the program's window at a given size.
struct ScreenFixture {
    explicit ScreenFixture(QSize screen = QSize(800, 600));

    // The key the fixture disc is scrambled with.
    static constexpr ScrambleKey kKey = 0x3C96;

    // Adds a plain picture, a scrambled one (".song", ".bmw") or a media file, by
    // its tail (":\temp\...").
    void addDiscFile(const QString &tail);
    QByteArray plainPicture(const QString &tail) const;

    std::shared_ptr<FakeRoot> disc = std::make_shared<FakeRoot>(QStringLiteral("disc"));
    std::shared_ptr<FakeRoot> driveC = std::make_shared<FakeRoot>(QStringLiteral("drive c"));
    CourseGraph course;
    RecordingBackend &media;
    AppState &state;
    ViewerRequest &request;
    FileServices &files;
    ScreenContext &context;
    AppWindow &window;
    int emptied = 0;
};

} // namespace tuxelan::testing
