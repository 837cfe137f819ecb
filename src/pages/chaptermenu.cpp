#include "pages/chaptermenu.h"

#include "course/backgroundmusic.h"
#include "pages/opening.h"
#include "pages/pagefactory.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"
#include "widgets/systemcolors.h"

namespace tuxelan {

ChapterMenu::ChapterMenu(ScreenContext &context, const catalog::ChapterMenu &table)
    : Screen(context, table.name), m_table(table)
{
}

void ChapterMenu::load()
{
    setWindowColor(QColor(128, 128, 128));
    PictureBox *picture1 = createStage(true);
    picture1->loadPicture(context().files, discPath(QStringLiteral(":\\temp\\map\\bj01.jpg")));

    m_command1 = createButtons(QStringLiteral("Command1"));
    for (int i = 0; i < m_table.buttons.size(); ++i) {
        const catalog::Button &entry = m_table.buttons.at(i);
        PictureButton *button = m_command1->add(i, picture1, entry.place);
        button->setFaceColor(systemMenuColor());
        button->loadPicture(context().files, discPath(entry.picture));
        button->setCursor(penCursor());
    }
    connect(m_command1, &ButtonArray::clicked, this, &ChapterMenu::onEntry);

    m_command2 = new PictureButton(picture1);
    m_command2->setObjectName(QStringLiteral("Command2"));
    m_command2->setGeometry(339, 480, 121, 40);
    m_command2->loadPicture(context().files, discPath(QStringLiteral(":\\temp\\menu\\fhup.jpg")));
    m_command2->setCursor(penCursor());
    connect(m_command2, &QAbstractButton::clicked, this, &Screen::unload);

    m_command3 = new PictureButton(picture1);
    m_command3->setObjectName(QStringLiteral("Command3"));
    m_command3->setGeometry(728, 536, 25, 25);
    m_command3->setCursor(penCursor());
    connect(m_command3, &QAbstractButton::clicked, this, [this] { context().music.toggle(*m_command3); });
}

void ChapterMenu::activate()
{
    context().music.redrawButton(*m_command3);
}

void ChapterMenu::onEntry(int index)
{
    if (index < 0 || index >= m_table.buttons.size())
        return;
    openFromCatalog(*this, m_table.buttons.at(index).opens);
}

std::unique_ptr<Screen> createChapterMenu(ScreenContext &context, int chapter)
{
    if (chapter < 1 || chapter > 8)
        return nullptr;
    return std::make_unique<ChapterMenu>(context, catalog::chapterMenu(chapter));
}

} // namespace tuxelan
