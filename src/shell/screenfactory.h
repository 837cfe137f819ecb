#pragma once

#include <memory>

namespace tuxelan {

class Screen;
struct ScreenContext;

// The chapter menu of `chapter` (1 to 8), or nullptr for a chapter whose menu the
// program does not have.
std::unique_ptr<Screen> createChapterMenu(ScreenContext &context, int chapter);

} // namespace tuxelan
