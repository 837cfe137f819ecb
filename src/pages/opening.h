#pragma once

#include "catalog/catalog.h"

namespace tuxelan {

class Screen;
struct ScreenContext;

// What a menu or page button does when clicked: assigns the viewer request's
// fields in the catalog's order (each tail joined to the disc's drive, the " "
// marker as it is), then shows the page or viewer modally over `opener`. A target
// the program does not have opens nothing, after its fields are assigned.
void openFromCatalog(Screen &opener, const catalog::Opens &opens);

// The value a field receives for one catalog assignment.
void assignField(ScreenContext &context, const catalog::Assignment &assignment);

} // namespace tuxelan
