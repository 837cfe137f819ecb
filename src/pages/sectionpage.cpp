/*
 * Builds a section page from its catalog table and reacts to its item buttons. load creates the
 * stage first, because the buttons sit on it and the preview box is placed by it; a button's index
 * is its position in the table, which is how a click or a mouse movement finds its entry again.
 * Clicks go on to openFromCatalog, movements to the preview box. One page may also have a sketch
 * painted on the window itself, drawn once in load and copied at each paint.
 */
#include "pages/sectionpage.h"

#include "core/stage.h"
#include "course/backgroundmusic.h"
#include "pages/opening.h"
#include "pages/pagefactory.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"

#include <QPainter>
#include <QtMath>

namespace tuxelan {

// The page keeps a reference to the table, not a copy, so the table must outlive it.
SectionPage::SectionPage(ScreenContext &context, const catalog::SectionPage &table)
    : Screen(context, table.name), m_table(table)
{
    setAccessibleName(
        QStringLiteral("Chapter %1, section %2").arg(catalog::chapterNumber(table)).arg(catalog::sectionNumber(table)));
}

void SectionPage::load()
{
    setWindowColor(QColor(128, 128, 128));
    if (m_table.windowPicture)
        m_windowPicture = drawPageSketch(m_table);
    PictureBox *picture1 = createStage(true);
    picture1->loadPicture(context().files, discPath(m_table.background));

    if (m_table.hasPreview) {
        // A child of the window, in front of the stage, not inside it.
        m_previewBox = new PictureBox(this);
        m_previewBox->setObjectName(QStringLiteral("Picture2"));
        // Sized before it is placed, as placePreview works from the box's height.
        m_previewBox->resize(Stage::toWindow(kPreviewSize));
        placePreview();
        m_previewBox->hide();
    }

    m_buttons = createButtons(QStringLiteral("Command1"));
    for (int k = 0; k < m_table.buttons.size(); ++k) {
        const catalog::Button &item = m_table.buttons.at(k);
        PictureButton *button = m_buttons->add(k, picture1, item.place);
        button->setBevel(false);
        button->loadPicture(context().files, discPath(item.picture));
        button->setCursor(penCursor());
        button->setAccessibleName(QStringLiteral("Item %1 of %2").arg(k + 1).arg(m_table.buttons.size()));
    }
    connect(m_buttons, &ButtonArray::clicked, this, &SectionPage::onItem);
    // Connected only on preview pages: elsewhere m_previewBox stays null, and onItemMouseMove uses
    // it without a check.
    if (m_table.hasPreview)
        connect(m_buttons, &ButtonArray::mouseMoved, this, &SectionPage::onItemMouseMove);

    m_backButton = createPictureButton(QStringLiteral("Command2"), QRect(m_table.back, QSize(121, 40)),
                                       QStringLiteral(":\\temp\\menu\\fhup.jpg"), QStringLiteral("Back"));
    connect(m_backButton, &QAbstractButton::clicked, this, &Screen::unload);
    setBackButton(m_backButton);

    m_musicButton = createPictureButton(QStringLiteral("Command3"), QRect(m_table.music, QSize(25, 25)), {},
                                        QStringLiteral("Music"));
    connect(m_musicButton, &QAbstractButton::clicked, this, [this] { context().music.toggle(*m_musicButton); });
}

void SectionPage::activate()
{
    // The music belongs to the context, not to this page, so its state may have changed since the
    // button was last drawn.
    context().music.redrawButton(*m_musicButton);
}

void SectionPage::onItem(int index)
{
    if (index < 0 || index >= m_table.buttons.size())
        return;
    openFromCatalog(*this, m_table.buttons.at(index).opens);
}

void SectionPage::onItemMouseMove(int index)
{
    if (index >= 0 && index < m_table.buttons.size())
        ShowPreviewPicture(index);
    // Reached for an index outside the table too, so the box ends up empty and hidden in either
    // case.
    m_previewBox->clear();
    m_previewBox->hide();
}

void SectionPage::ShowPreviewPicture(int index)
{
    m_previewBox->clear();
    // Read anew on every call, as the disc's file may be any size.
    const QString path = discPath(m_table.buttons.at(index).preview);
    m_previewBox->loadPicture(context().files, path);
    m_previewBox->show();
    // The box and the stage share the window as parent, so the box has to be brought to the front
    // to be seen.
    m_previewBox->raise();
    // Painted now, inside the event: the preview flashes as the box is shown and
    // hidden again before the handler returns.
    m_previewBox->repaint();
    if (previewShown)
        previewShown(path);
}

void SectionPage::placePreview()
{
    // A resize can arrive before load has made the stage, and pages without previews have no box.
    if (!m_previewBox || !stage())
        return;
    const QRect stageRect = stage()->geometry();
    // With a stage 600 high at top 0 and a box 180 high, the top is 420. QRect::bottom() would
    // give 599 instead of 600 and put the box one pixel too high.
    m_previewBox->move(stageRect.left(), stageRect.top() + stageRect.height() - m_previewBox->height());
}

void SectionPage::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    placePreview();
}

void SectionPage::paintEvent(QPaintEvent *event)
{
    Screen::paintEvent(event);
    // Null unless the table asks for a window picture. It is drawn unscaled from the window's
    // corner, and child widgets such as the stage cover it.
    if (!m_windowPicture.isNull()) {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_windowPicture);
    }
}

QImage drawPageSketch(const catalog::SectionPage &table)
{
    QImage sketch(800, 600, QImage::Format_RGB32);
    // A marbled ground: veins from a few layered waves.
    for (int y = 0; y < sketch.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(sketch.scanLine(y));
        for (int x = 0; x < sketch.width(); ++x) {
            // The three waves add up to at most 1.05 either way; they bend the vein lines below,
            // which would otherwise run straight.
            const double turbulence = 0.6 * qSin(x * 0.013 + y * 0.021) + 0.3 * qSin(x * 0.041 - y * 0.017)
                                      + 0.15 * qSin((x + y) * 0.093);
            const double vein = qAbs(qSin(x * 0.006 + y * 0.011 + 3.0 * turbulence));
            // vein lies between 0 and 1, so shade runs from 168 to 228 and the channels, even less
            // 16, stay within a byte.
            const int shade = int(168 + 60 * vein);
            line[x] = qRgb(shade, shade - 6, shade - 16);
        }
    }
    QPainter painter(&sketch);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    // Set in pixels, so that the labels keep their size in the picture whatever the screen's
    // resolution.
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    for (int k = 0; k < table.buttons.size(); ++k) {
        const QRect frame = table.buttons.at(k).place;
        // The shadow goes first: the frame then covers all of it but a strip at the right and the
        // bottom.
        painter.fillRect(frame.adjusted(4, 4, 4, 4), QColor(0, 0, 0, 60));
        painter.fillRect(frame, QColor(250, 248, 240));
        painter.setPen(QPen(QColor(70, 60, 50), 2));
        painter.drawRect(frame);
        painter.drawText(frame, Qt::AlignCenter, QStringLiteral("5-%1").arg(42 + k));
    }
    return sketch;
}

std::unique_ptr<Screen> createSectionPage(ScreenContext &context, const QString &name)
{
    const catalog::SectionPage *table = catalog::sectionPage(name);
    if (!table)
        return nullptr;
    return std::make_unique<SectionPage>(context, *table);
}

} // namespace tuxelan
