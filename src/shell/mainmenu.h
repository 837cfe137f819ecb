#pragma once

#include "widgets/screen.h"

#include <memory>

namespace tuxelan {

class ButtonArray;
class MMControl;
class PictureButton;
class WorkingFileWrites;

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

    ButtonArray *buttons() const { return m_buttons; }
    ButtonArray *musicButtons() const { return m_musicButtons; }
    MMControl *musicDevice() const { return m_musicDevice; }

    // The exit sequence's working files, in the order they are deleted.
    static const QStringList &workingFiles();

private:
    void onButton(int index);
    void openChapter(int index);
    void runExitSequence();
    void showExitScreen();
    void deleteIfPresent(const QString &path);

    ButtonArray *m_buttons = nullptr;
    ButtonArray *m_musicButtons = nullptr;
    MMControl *m_musicDevice = nullptr;
    // The closing picture being read and descrambled once Exit was pressed.
    std::unique_ptr<WorkingFileWrites> m_closing;
};

} // namespace tuxelan
