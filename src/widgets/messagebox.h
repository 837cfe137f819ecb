#pragma once

#include <QString>

class QWidget;

namespace tuxelan {

// An information box with the program's title and a single OK button; returns
// when the user has closed it.
void showInformationBox(QWidget *parent, const QString &text);

} // namespace tuxelan
