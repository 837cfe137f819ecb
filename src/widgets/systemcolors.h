#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace tuxelan {

// The desktop's colour for menus, which some screens use around their stage and
// behind button pictures.
inline QColor systemMenuColor()
{
    return QApplication::palette().color(QPalette::Window);
}

} // namespace tuxelan
