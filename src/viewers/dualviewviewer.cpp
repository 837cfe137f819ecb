#include "viewers/dualviewviewer.h"

#include "media/mmcontrol.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tuxelan {

namespace {

enum Button { Play = 0, Pause, PreviousPage, NextPage, Return, LargePicture, LargeClip, CombinedView };

struct ButtonRow {
    Button index;
    const char *pictureTail;
    QRect place;
};

const QSize kModeButton(75, 35);
const ButtonRow kButtons[] = {
    {Play, ":\\temp\\menu\\bf.jpg", QRect(QPoint(408, 544), Viewer::kSmallButton)},
    {Pause, ":\\temp\\menu\\zt.jpg", QRect(QPoint(488, 544), Viewer::kSmallButton)},
    // Previous page and Next page share one place; at most one is up.
    {PreviousPage, ":\\temp\\menu\\syy.jpg", QRect(QPoint(568, 544), Viewer::kSmallButton)},
    {NextPage, ":\\temp\\menu\\xyy.jpg", QRect(QPoint(568, 544), Viewer::kSmallButton)},
    {Return, ":\\temp\\menu\\fh.jpg", QRect(QPoint(652, 544), Viewer::kSmallButton)},
    {LargePicture, ":\\temp\\menu\\stfd.jpg", QRect(QPoint(40, 544), kModeButton)},
    {LargeClip, ":\\temp\\menu\\dhfd.jpg", QRect(QPoint(132, 544), kModeButton)},
    {CombinedView, ":\\temp\\menu\\sx.jpg", QRect(QPoint(224, 544), kModeButton)},
};

const QSize kLargePictureSize(640, 463);
const QSize kLargeClipSize(640, 480);
const QSize kSmallPictureSize(512, 370);
const QSize kSmallClipSize(320, 240);

} // namespace

DualViewViewer::DualViewViewer(ScreenContext &context)
    : Viewer(context, QStringLiteral("FrmBfz"), QStringLiteral("Dual view"))
{
}

DualViewViewer::~DualViewViewer() = default;

void DualViewViewer::load()
{
    const ViewerRequest &item = request();
    const bool twoPages = hasTwoPages(item);
    // The scrambled pages, each read once and all together (asked for while the viewer
    // is built), in the disc's order; a one-page item's page makes both working files
    // of its view.
    const std::pair<QString, QString> pages[] = {{twoPages ? item.PictureB1 : item.PictureB2, kSmallPage1},
                                                 {twoPages ? item.PictureA1 : item.PictureA2, kLargePage1},
                                                 {item.PictureB2, kSmallPage2},
                                                 {item.PictureA2, kLargePage2}};
    std::vector<std::pair<QString, QStringList>> sources;
    for (const auto &page : pages) {
        const auto it = std::find_if(sources.begin(), sources.end(),
                                     [&](const auto &s) { return s.first == page.first; });
        if (it == sources.end())
            sources.emplace_back(page.first, QStringList{page.second});
        else
            it->second.append(page.second);
    }
    PictureBox *picture5 = createWallStage();

    m_largePicture = addBox(QStringLiteral("Picture1"), centredOnStage(kLargePictureSize));
    m_largePicture->hide();
    m_largeClipBox = addBox(QStringLiteral("Picture2"), centredOnStage(kLargeClipSize), Shows::Clip);
    m_largeClipBox->hide();
    m_smallPicture = addBox(QStringLiteral("Picture3"), QRect(QPoint(0, 0), kSmallPictureSize));
    // The page in view first: from a disc read where it is asked for, its picture is
    // decoded while the others are written.
    workingFiles().write(sources.front().first, sources.front().second);
    workingFiles().show(m_smallPicture, kSmallPage1);
    // Right edge on the stage's, bottom edge on the small picture's.
    m_smallClipBox = addBox(
        QStringLiteral("Picture4"),
        QRect(QPoint(picture5->width() - kSmallClipSize.width(), m_smallPicture->height() - kSmallClipSize.height()),
              kSmallClipSize),
        Shows::Clip);
    // From the top: the large clip, the small picture (over the small clip's left
    // edge), the small clip, the large picture.
    for (PictureBox *box : {m_largePicture, m_smallClipBox, m_smallPicture, m_largeClipBox})
        box->raise();

    m_smallClip = createDevice(QStringLiteral("MMControl1"));
    m_smallClip->setVisible(false);
    m_smallClip->setMedium(MediaType::AviVideo, item.VideoB, m_smallClipBox);
    m_largeClip = createDevice(QStringLiteral("MMControl2"));
    m_largeClip->setVisible(false);
    m_largeClip->setMedium(MediaType::AviVideo, item.VideoA, m_largeClipBox);
    for (const ButtonRow &row : kButtons)
        addButton(row.index, QString::fromLatin1(row.pictureTail), row.place, Cursor::Pen);
    createMusicButton(QPoint(736, 544));

    const ButtonArray &array = *buttons();
    m_display = std::make_unique<DualViewState>(
        DualViewState::Parts{m_largePicture, m_largeClipBox, m_smallPicture, m_smallClipBox, m_smallClip, m_largeClip,
                             array[Play], array[Pause], array[PreviousPage], array[NextPage]},
        item, [this](PictureBox *box, const QString &workingFile) { workingFiles().show(box, workingFile); });

    for (size_t k = 1; k < sources.size(); ++k)
        workingFiles().write(sources[k].first, sources[k].second);
    // The clips are opened once the pages are written (at once from a disc read where
    // it is asked for): read after the pages rather than between them, they start in
    // a viewer that shows its picture.
    workingFiles().whenWritten([this] { openClips(); });
}

void DualViewViewer::openClips()
{
    // A button that plays, pauses or closes a clip has settled the clips already.
    if (std::exchange(m_clipsOpened, true))
        return;
    m_smallClip->openAndPlay(MMControl::Loop::Once);
    m_largeClip->open();
    m_largeClip->rewind();
}

void DualViewViewer::activate()
{
    m_display->start();
    redrawMusicButton();
    describePage();
}

QString DualViewViewer::pageShown() const
{
    if (!m_largeClipBox || !m_largeClipBox->isHidden() || !buttons())
        return {};
    // The display's page is which page button it offers: Previous on page 2.
    const PictureButton *previous = buttons()->at(PreviousPage);
    return QStringLiteral("Page %1 of %2")
        .arg(previous && !previous->isHidden() ? 2 : 1)
        .arg(hasTwoPages(request()) ? 2 : 1);
}

void DualViewViewer::onButton(int index)
{
    if (index != PreviousPage && index != NextPage && index != Return)
        m_clipsOpened = true;
    switch (index) {
    case Play: m_display->play(); break;
    case Pause: m_display->pause(); break;
    case PreviousPage: m_display->previousPage(); break;
    case NextPage: m_display->nextPage(); break;
    case Return:
        // The clips end with the screen.
        unload();
        break;
    case LargePicture: m_display->largePicture(); break;
    case LargeClip: m_display->largeClip(); break;
    case CombinedView: m_display->combinedView(); break;
    default: break;
    }
}

} // namespace tuxelan
