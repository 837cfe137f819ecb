#pragma once

#include "viewers/dualviewstate.h"
#include "viewers/viewer.h"

#include <memory>

namespace tuxelan {

class MMControl;
class PictureBox;

// The dual-view viewer (chapters 3 to 8): an item with two views, each with a
// clip and one or two pages of scrambled pictures. View B is shown small, its
// picture beside its clip; view A large, its picture alone or its clip alone.
// Buttons switch between the three displays, play and pause the visible clip and
// turn the pages (DualViewState has the displays and their transitions); Return
// and the music button.
// Its object name, as in logs and screenshots, is the course's form name FrmBfz.
class DualViewViewer : public Viewer {
    Q_OBJECT
public:
    explicit DualViewViewer(ScreenContext &context);
    ~DualViewViewer() override;

    void load() override;
    void activate() override;

    MMControl *smallClip() const { return m_smallClip; }
    MMControl *largeClip() const { return m_largeClip; }

protected:
    void onButton(int index) override;
    // "Page 1 of 2" in the picture displays; the large clip has no pages.
    QString pageShown() const override;

private:
    void openClips();

    PictureBox *m_largePicture = nullptr; // large picture
    PictureBox *m_largeClipBox = nullptr; // large clip
    PictureBox *m_smallPicture = nullptr; // small picture
    PictureBox *m_smallClipBox = nullptr; // small clip
    MMControl *m_smallClip = nullptr;
    MMControl *m_largeClip = nullptr;
    std::unique_ptr<DualViewState> m_display;
    bool m_clipsOpened = false; // by openClips() or by a button
};

} // namespace tuxelan
