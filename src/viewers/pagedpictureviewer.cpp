/*
 * Pages through scrambled pictures whose files are named by the request's path prefix, a page
 * digit and an extension. m_pages holds the current page: onButton() steps it, then showPage()
 * loads whichever page it names afterwards.
 */
#include "viewers/pagedpictureviewer.h"

#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"

namespace tuxelan {

namespace {
enum Button { PreviousPage = 0, NextPage = 1, Return = 2 };
const QString kPictureExtension = QStringLiteral(".song");
} // namespace

PagedPictureViewer::PagedPictureViewer(ScreenContext &context)
    : Viewer(context, QStringLiteral("FrmBfBMP1"), QStringLiteral("Paged pictures")), m_pages(context.files)
{
}

void PagedPictureViewer::load()
{
    setWindowColor(QColor(128, 128, 128));
    createWallStage();
    m_pagePicture = addBox(QStringLiteral("Picture2"), centredOnStage(QSize(640, 480)));

    // The first page is shown without an existence test.
    m_pages.start();
    showPage();
    m_pagePicture->show();

    PictureButton *previous = addButton(PreviousPage, QStringLiteral(":\\temp\\menu\\syy.jpg"),
                                        QRect(QPoint(448, 552), kSmallButton), Cursor::Pen);
    PictureButton *next = addButton(NextPage, QStringLiteral(":\\temp\\menu\\xyy.jpg"),
                                    QRect(QPoint(544, 552), kSmallButton), Cursor::Pen);
    addButton(Return, kReturnTail, QRect(QPoint(640, 552), kSmallButton), Cursor::Pen);
    createMusicButton(QPoint(736, 552));
    // Both steps use these pointers without a null check, so they must be set before a page button
    // can be pressed.
    m_pages.setButtons(previous, next);
    describePage();
}

QString PagedPictureViewer::pageShown() const
{
    // The position runs one ahead of the page number: position 2 is page 1.
    return QStringLiteral("Page %1 of %2").arg(m_pages.PagePosition() - 1).arg(request().PageCount);
}

void PagedPictureViewer::activate()
{
    redrawMusicButton();
    // From page 1 a step back would look for a page 0.
    buttons()->at(PreviousPage)->hide();
}

void PagedPictureViewer::onButton(int index)
{
    switch (index) {
    case PreviousPage:
        m_pages.stepBack(request().PicturePath);
        showPage();
        break;
    case NextPage:
        // With a PageCount of 3, the step from page 2 (position 3) hides Next page and tries
        // position 4, digit 3.
        m_pages.stepForward(request().PicturePath, request().PageCount);
        showPage();
        break;
    case Return:
        unload();
        break;
    default:
        break;
    }
}

void PagedPictureViewer::showPage()
{
    // Also after a step that was taken back: the page in view is read anew.
    showScrambled(m_pagePicture, m_pages.pageFile(request().PicturePath, kPictureExtension), kPictureWorkingFile);
}

} // namespace tuxelan
