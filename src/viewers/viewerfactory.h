#pragma once

#include "catalog/catalog.h"

#include <memory>

namespace tuxelan {

class Screen;
struct ScreenContext;

// The viewer a catalog target opens, or nullptr for targets that are not viewers.
std::unique_ptr<Screen> createViewer(catalog::Target target, ScreenContext &context);

} // namespace tuxelan
