#pragma once

#include "widgets/screen.h"

namespace tuxelan {

class ButtonArray;
class MMControl;
class PictureButton;

// The main menu: eight chapter buttons and the exit button over the disc's main
// background, the music button, and the device the background music plays on,
// which lives as long as this screen. A chapter button first checks that the disc in the drive
// holds the chapter; if it does not, the program shows an exit picture and ends.
// Its object name, as in logs and screenshots, is the course's form name FrmMain.
class MainMenu : public Screen {
    Q_OBJECT
public:
    explicit MainMenu(ScreenContext &context);
    ~MainMenu() override;

    void load() override;
    void activate() override;

    ButtonArray *command1() const { return m_command1; }
    ButtonArray *command2() const { return m_command2; }
    MMControl *musicDevice() const { return m_mmControl1; }

    // The exit sequence's working files, in the order they are deleted.
    static const QStringList &workingFiles();

private:
    void onCommand1(int index);
    void openChapter(int index);
    void runExitSequence();
    void deleteIfPresent(const QString &path);

    ButtonArray *m_command1 = nullptr;
    ButtonArray *m_command2 = nullptr;
    MMControl *m_mmControl1 = nullptr;
};

} // namespace tuxelan
