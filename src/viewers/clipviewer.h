#pragma once

#include "viewers/viewer.h"

namespace tuxelan {

class MMControl;

// The clip viewer (chapter 5): one clip in a 640x480 box in the middle of the
// stage, played over and over until Return. The background music is silenced
// and stays off.
// Its object name, as in logs and screenshots, is the course's form name Frm0501.
class ClipViewer : public Viewer {
    Q_OBJECT
public:
    explicit ClipViewer(ScreenContext &context);

    void load() override;
    void activate() override;

    MMControl *clip() const { return m_clip; }

protected:
    void onButton(int index) override;

private:
    MMControl *m_clip = nullptr;
};

} // namespace tuxelan
