#pragma once

#include <QString>

#include <memory>

namespace tuxelan {

class Screen;
struct ScreenContext;

// The screens the menus open, made from the course's tables.

// The chapter menu of `chapter` (1 to 8), or nullptr for a chapter the course does not have.
std::unique_ptr<Screen> createChapterMenu(ScreenContext &context, int chapter);
// The section page named `name` ("Frm0302"), or nullptr.
std::unique_ptr<Screen> createSectionPage(ScreenContext &context, const QString &name);

} // namespace tuxelan
