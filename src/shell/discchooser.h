#pragma once

#include "disc/discchoice.h"

#include <QString>

#include <optional>

class QWidget;

namespace tuxelan {

// The message that no drive holds the disc, with OK (the default: the program ends)
// and two buttons that open the desktop's file chooser, for a disc image or for a
// folder. A choice that holds the course is returned; one that does not is named in
// a message and the chooser comes again; Cancel goes back to the message.
std::optional<DiscChoice::Opened> askForDisc(QWidget *parent, const QString &text);

} // namespace tuxelan
