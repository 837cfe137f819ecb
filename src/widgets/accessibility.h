#pragma once

namespace tuxelan {

// What screen readers are told of the course's own widgets, through Qt's
// accessibility (which AT-SPI reads): a picture button is a push button, pressed as
// a click, with a checked state where it has one (the music button); a picture box
// is an image; the program's window is a window. Installed once, by the first screen
// or window made.
void installAccessibility();

} // namespace tuxelan
