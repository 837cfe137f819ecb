/*
 * Supplies the shared pieces from which the viewers assemble their screens: stage, content boxes,
 * picture buttons and pictures shown through working files. A derived load() makes the stage first
 * and then places boxes and buttons on it. Clicks on the button array go to the derived
 * onButton(), after which the page description is refreshed. Scrambled pictures pass through the
 * working-file member, whose pending work is dropped on unloading.
 */
#include "viewers/viewer.h"

#include "core/stage.h"
#include "course/backgroundmusic.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"
#include "widgets/picturebutton.h"

#include <QApplication>
#include <QPalette>

namespace tuxelan {

const QString Viewer::kWallTail = QStringLiteral(":\\temp\\map\\WALL.JPG");
const QString Viewer::kReturnTail = QStringLiteral(":\\temp\\menu\\fh.jpg");
const QString Viewer::kPictureWorkingFile = QStringLiteral("c:\\01.bmp");

namespace {

// The labels the disc's button pictures carry, by picture file: what screen readers
// call the buttons.
struct ButtonLabel {
    const char *pictureFile;
    const char *label;
};
const ButtonLabel kButtonLabels[] = {
    {"fh.jpg", "Return"},          {"fhup.jpg", "Return"},     {"syy.jpg", "Previous page"},
    {"xyy.jpg", "Next page"},      {"bf.jpg", "Play"},         {"zt.jpg", "Pause"},
    {"stfd.jpg", "Large picture"}, {"dhfd.jpg", "Large clip"}, {"sx.jpg", "Picture and clip"},
};

QString buttonLabel(const QString &pictureTail)
{
    // Takes what follows the last backslash: ":\temp\menu\fh.jpg" gives "fh.jpg", which the table
    // turns into "Return".
    const QString file = pictureTail.section(QLatin1Char('\\'), -1);
    for (const ButtonLabel &row : kButtonLabels)
        if (file.compare(QLatin1String(row.pictureFile), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(row.label);
    // A picture not in the table leaves its button without an accessible name.
    return {};
}

} // namespace

Viewer::Viewer(ScreenContext &context, QString name, const QString &title)
    : Screen(context, std::move(name)), m_workingFiles(this, context.files, context.descrambler)
{
    setAccessibleName(title);
}

PictureBox *Viewer::createPlainStage()
{
    return createStage(true);
}

PictureBox *Viewer::createWallStage()
{
    PictureBox *stageBox = createStage(true);
    stageBox->loadPicture(context().files, discPath(kWallTail));
    return stageBox;
}

PictureBox *Viewer::addBox(const QString &name, const QRect &place, Shows shows)
{
    PictureBox *box = createBox(place);
    box->setObjectName(name);
    // The name also decides the role: PictureBoxAccessible reports a named box as a graphic and an
    // unnamed one as a plain client area.
    box->setAccessibleName(shows == Shows::Clip ? QStringLiteral("Clip") : QStringLiteral("Drawing"));
    // An empty box (a picture or clip that could not be loaded) shows the face
    // colour of an empty picture box, not the wall behind it.
    box->setBackgroundColor(QApplication::palette().color(QPalette::Button));
    return box;
}

QRect Viewer::centredOnStage(QSize size) const
{
    return QRect(Stage::centered(Stage::kSize, size, context().twips), size);
}

PictureButton *Viewer::addButton(int index, const QString &pictureTail, const QRect &place, Cursor cursor)
{
    // The array is made with the first button, so buttons() is null on a viewer that has added
    // none, and the click handler is connected only once.
    if (!m_buttons) {
        m_buttons = createButtons(QStringLiteral("Command1"));
        connect(m_buttons, &ButtonArray::clicked, this, [this](int index) {
            onButton(index);
            describePage();
        });
    }
    PictureButton *button = m_buttons->add(index, stage(), place);
    button->loadPicture(context().files, discPath(pictureTail));
    button->setAccessibleName(buttonLabel(pictureTail));
    // Goes by the label, so both return pictures, fh.jpg and fhup.jpg, make their button the back
    // button.
    if (button->accessibleName() == QLatin1String("Return"))
        setBackButton(button);
    if (cursor == Cursor::Pen)
        button->setCursor(penCursor());
    return button;
}

void Viewer::describePage()
{
    const QString page = pageShown();
    setAccessibleDescription(page);
    // A click may have closed this viewer, and the window then already carries the description of
    // the screen below, which a hidden viewer must not overwrite.
    if (!isHidden() && window() != this)
        window()->setAccessibleDescription(page);
}

PictureButton *Viewer::createMusicButton(QPoint place)
{
    m_musicButton = createPictureButton(QStringLiteral("Command3"), QRect(place, QSize(25, 25)), {},
                                        QStringLiteral("Music"));
    connect(m_musicButton, &QAbstractButton::clicked, this, [this] { context().music.toggle(*m_musicButton); });
    return m_musicButton;
}

void Viewer::redrawMusicButton()
{
    // Viewers without a music button may call this too; it then does nothing.
    if (m_musicButton)
        context().music.redrawButton(*m_musicButton);
}

void Viewer::showScrambled(PictureBox *box, const QString &source, const QString &workingFile)
{
    // The write must be registered before show() looks for it; the other way round, show() could
    // load what an earlier item left in the file.
    m_workingFiles.write(source, {workingFile});
    m_workingFiles.show(box, workingFile);
}

void Viewer::unloading()
{
    m_workingFiles.drop();
}

void Viewer::showPicture(PictureBox *box, const QString &path)
{
    box->loadPicture(context().files, path);
}

} // namespace tuxelan
