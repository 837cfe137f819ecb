#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace tuxelan::testing {

// `base` for starting the program in a home of its own, the directory `home`: its data
// (drive c:) under home/data, its settings under home/config and its runtime files (the
// lock and the socket of the single instance) in home itself, so that one run meets
// nothing another run left.
QProcessEnvironment programHome(const QString &home,
                                QProcessEnvironment base = QProcessEnvironment::systemEnvironment());
// Writes `settings` as the settings file of the program started in `home`; false when it
// could not be written.
bool writeSettings(const QString &home, const QByteArray &settings);

} // namespace tuxelan::testing
