#pragma once

#include "viewers/viewer.h"

namespace tuxelan {

class MMControl;

// The summary viewer: a chapter's summary picture filling the stage and its
// narration, played once, with Pause and Return. It silences the background
// music while it is open and leaves it off.
// Its object name, as in logs and screenshots, is the course's form name Frmnrty.
class SummaryViewer : public Viewer {
    Q_OBJECT
public:
    explicit SummaryViewer(ScreenContext &context);

    void load() override;
    void activate() override;

protected:
    void onButton(int index) override;

private:
    MMControl *m_narration = nullptr;
};

} // namespace tuxelan
