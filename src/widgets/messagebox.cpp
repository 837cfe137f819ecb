/*
 * Shows a modal box; exec() runs its own event loop, so timers still fire.
 */
#include "widgets/messagebox.h"

#include <QMessageBox>

namespace tuxelan {

void showInformationBox(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tuxelan"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace tuxelan
