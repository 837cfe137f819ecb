#pragma once

#include "widgets/screen.h"

namespace tuxelan {

class IntervalTimer;
class MMControl;
class PictureBox;

// The startup screen: the splash picture with the splash video playing in a box
// in its middle. Five seconds after the video ends, or at once when the video is
// clicked, the introduction follows.
// Its object name, as in logs and screenshots, is the course's form name FrmBeg.
class SplashScreen : public Screen {
    Q_OBJECT
public:
    explicit SplashScreen(ScreenContext &context);

    void load() override;
    void activate() override;

    PictureBox *videoBox() const { return m_videoBox; }
    MMControl *videoDevice() const { return m_videoDevice; }
    IntervalTimer *timer() const { return m_timer1; }

    static constexpr int kIntroductionDelayMs = 5000;
    // The splash picture, on the disc's drive.
    static QString pictureTail() { return QStringLiteral(":\\temp\\star.jpg"); }

private:
    void onVideoDone(qint16 notifyCode);
    void onTimerTick();
    void onVideoClicked();
    void openIntroduction();

    PictureBox *m_videoBox = nullptr;
    MMControl *m_videoDevice = nullptr;
    IntervalTimer *m_timer1 = nullptr;
};

} // namespace tuxelan
