#pragma once

#include "viewers/pagestepper.h"
#include "viewers/viewer.h"

namespace tuxelan {

class PictureBox;

// The paged picture viewer (chapter 7): a numbered series of scrambled pictures,
// one page at a time in a 640x480 box, with Previous page, Next page, Return and
// the music button. Every page goes through the working file c:\01.bmp.
// Its object name, as in logs and screenshots, is the course's form name FrmBfBMP1.
class PagedPictureViewer : public Viewer {
    Q_OBJECT
public:
    explicit PagedPictureViewer(ScreenContext &context);

    void load() override;
    void activate() override;


protected:
    void onButton(int index) override;
    QString pageShown() const override;

private:
    void showPage();

    PictureBox *m_pagePicture = nullptr;
    PageStepper m_pages;
};

} // namespace tuxelan
