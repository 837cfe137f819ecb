#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace tuxelan::testing {

// Small encoded pictures for tests.
QByteArray jpegBytes(QSize size = QSize(64, 48), QColor color = QColor(200, 60, 30));
QByteArray bmpBytes(QSize size = QSize(64, 48), QColor color = QColor(30, 160, 90));

} // namespace tuxelan::testing
