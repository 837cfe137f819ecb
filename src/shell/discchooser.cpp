/*
 * Asks the user for a disc in two nested loops: the outer one shows the message with its buttons,
 * the inner one the file or folder dialog. Only a disc that opened, or leaving the message box
 * without choosing either button, ends the function.
 */
#include "shell/discchooser.h"

#include "widgets/messagebox.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tuxelan {

namespace {

enum class Kind { Image, Folder };

// The desktop's own dialog where the platform theme offers one (the XDG desktop
// portal's file chooser), Qt's otherwise.
QString choosePath(QWidget *parent, Kind kind)
{
    if (kind == Kind::Image)
        return QFileDialog::getOpenFileName(
            parent, QStringLiteral("Open disc image"), QDir::homePath(),
            QStringLiteral("Disc images (*.iso *.cue *.bin *.ISO *.CUE *.BIN);;All files (*)"));
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Open disc folder"), QDir::homePath());
}

} // namespace

std::optional<DiscChoice::Opened> askForDisc(QWidget *parent, const QString &text)
{
    for (;;) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Tuxelan"), text, QMessageBox::Ok, parent);
        QPushButton *image = box.addButton(QStringLiteral("Open disc &image…"), QMessageBox::ActionRole);
        QPushButton *folder = box.addButton(QStringLiteral("Open disc &folder…"), QMessageBox::ActionRole);
        box.setDefaultButton(QMessageBox::Ok);
        // Escape or closing the box counts as Ok, and so as declining.
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
        // Ok also yields Folder here, but the next test returns before it is used.
        const Kind kind = box.clickedButton() == image ? Kind::Image : Kind::Folder;
        if (box.clickedButton() != image && box.clickedButton() != folder)
            return std::nullopt;
        for (;;) {
            const QString path = choosePath(parent, kind);
            // A cancelled dialog leads back to the message box, where the other kind can be
            // chosen.
            if (path.isEmpty())
                break;
            DiscChoice::Opened opened = DiscChoice::open(path);
            if (opened.root)
                return opened;
            // After a failed opening the same kind of dialog comes up again.
            showInformationBox(parent, opened.problem + QLatin1Char('.'));
        }
    }
}

} // namespace tuxelan
