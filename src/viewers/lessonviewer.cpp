#include "viewers/lessonviewer.h"

#include "course/backgroundmusic.h"
#include "media/mmcontrol.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"

namespace tuxelan {

namespace {
enum Button { PreviousPage = 0, NextPage = 1, Pause = 2, Return = 3 };
const QSize kPictureSize(640, 480);
const QSize kClipSize(320, 240);
// Both boxes keep this inset from the stage's edges; the layout gives it in twips.
constexpr double kInsetTwips = 50;
const QString kPictureExtension = QStringLiteral(".song");
const QString kClipExtension = QStringLiteral(".avi");
const QString kSoundExtension = QStringLiteral(".wav");
} // namespace

LessonViewer::LessonViewer(ScreenContext &context)
    : Viewer(context, QStringLiteral("FrmJj"), QStringLiteral("Lesson")), m_pages(context.files)
{
}

void LessonViewer::load()
{
    context().music.silenceOnLoad(BackgroundMusic::Silencer::Lesson);

    setWindowColor(Qt::white);
    PictureBox *picture4 = createWallStage();

    // Computed in twips and rounded to whole pixels at the end.
    const Twips &twips = context().twips;
    const int pictureLeft = qRound(twips.toPixelsX(
        twips.fromPixelsX(picture4->width()) - twips.fromPixelsX(kPictureSize.width()) - kInsetTwips));
    const int pictureTop = qRound(twips.toPixelsY(kInsetTwips));
    const int clipLeft = qRound(twips.toPixelsX(kInsetTwips));
    const int clipTop = qRound(twips.toPixelsY(
        twips.fromPixelsY(picture4->height()) - twips.fromPixelsY(kClipSize.height()) - kInsetTwips));
    m_pagePicture = addBox(QStringLiteral("Picture2"), QRect(QPoint(pictureLeft, pictureTop), kPictureSize));
    // Created second, so that the clip covers the picture's lower left corner.
    m_clipBox = addBox(QStringLiteral("Picture1"), QRect(QPoint(clipLeft, clipTop), kClipSize), Shows::Clip);

    m_pages.start();
    showScrambled(m_pagePicture, m_pages.pageFile(request().PicturePath, kPictureExtension), kPictureWorkingFile);
    m_pagePicture->show();

    m_clip = createDevice(QStringLiteral("MMControl2"));
    m_clip->setVisible(false);
    m_narration = createDevice(QStringLiteral("MMControl1"));
    m_narration->setVisible(false);
    playPageOnceShown();

    PictureButton *previous = addButton(PreviousPage, QStringLiteral(":\\temp\\menu\\syy.jpg"),
                                        QRect(QPoint(328, 552), kSmallButton), Cursor::Pen);
    PictureButton *next = addButton(NextPage, QStringLiteral(":\\temp\\menu\\xyy.jpg"),
                                    QRect(QPoint(440, 552), kSmallButton), Cursor::Pen);
    addButton(Pause, QStringLiteral(":\\temp\\menu\\zt.jpg"), QRect(QPoint(552, 552), kSmallButton), Cursor::Pen);
    addButton(Return, kReturnTail, QRect(QPoint(664, 552), kSmallButton), Cursor::Pen);
    m_pages.setButtons(previous, next);
    describePage();
}

QString LessonViewer::pageShown() const
{
    return QStringLiteral("Page %1 of %2").arg(m_pages.PagePosition() - 1).arg(request().PageCount);
}

void LessonViewer::activate()
{
    context().music.silenceOnActivate(BackgroundMusic::Silencer::Lesson);
    buttons()->at(PreviousPage)->hide();
}

void LessonViewer::onButton(int index)
{
    switch (index) {
    case PreviousPage:
        m_pages.stepBack(request().PicturePath);
        showPage();
        break;
    case NextPage:
        m_pages.stepForward(request().PicturePath, request().PageCount);
        showPage();
        break;
    case Pause:
        m_narration->pause();
        m_clip->pause();
        break;
    case Return:
        m_narration->close(TailPolicy::Cut);
        m_clip->close(TailPolicy::Cut);
        unload();
        break;
    default:
        break;
    }
}

void LessonViewer::showPage()
{
    // Also after a step that was taken back: the page restarts from its beginning.
    m_narration->close(TailPolicy::Cut);
    m_clip->close(TailPolicy::Cut);
    showScrambled(m_pagePicture, m_pages.pageFile(request().PicturePath, kPictureExtension), kPictureWorkingFile);
    playPageOnceShown();
}

void LessonViewer::playPageOnceShown()
{
    // Once the page's picture is written: the clip is read after it, and a page turned
    // again before then plays the last one alone.
    workingFiles().whenWritten([this] { playPage(); });
}

void LessonViewer::playPage()
{
    // Clip and narration each loop on their own until the page changes.
    m_clip->playFile(MediaType::AviVideo, m_pages.pageFile(request().ClipPath, kClipExtension), m_clipBox,
                           MMControl::Loop::Repeat);
    m_narration->playFile(MediaType::WaveAudio, m_pages.pageFile(request().SoundPath, kSoundExtension), nullptr,
                           MMControl::Loop::Repeat);
}

} // namespace tuxelan
