/*
 * Builds one chapter's screen from its catalog table: load() lays out a picture button for each
 * entry, a button that unloads the screen and one that toggles the music. A button's index is also
 * its row in the table, and onEntry() uses it to find what to open. load() has to run before
 * activate(), which uses the music button made there.
 */
#include "pages/chaptermenu.h"

#include "core/stage.h"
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
    setAccessibleName(QStringLiteral("Chapter %1").arg(table.chapter));
}

void ChapterMenu::load()
{
    setWindowColor(QColor(128, 128, 128));
    PictureBox *picture1 = createStage(true);
    picture1->loadPicture(context().files, discPath(QStringLiteral(":\\temp\\map\\bj01.jpg")));

    m_buttons = createButtons(QStringLiteral("Command1"));
    for (int i = 0; i < m_table.buttons.size(); ++i) {
        const catalog::Button &entry = m_table.buttons.at(i);
        // Added under the row's own index, which clicked hands back to onEntry().
        PictureButton *button = m_buttons->add(i, picture1, entry.place);
        button->setFaceColor(systemMenuColor());
        button->loadPicture(context().files, discPath(entry.picture));
        button->setCursor(penCursor());
        button->setAccessibleName(entryName(i));
    }
    connect(m_buttons, &ButtonArray::clicked, this, &ChapterMenu::onEntry);

    m_backButton = createPictureButton(QStringLiteral("Command2"), QRect(339, 480, 121, 40),
                                       QStringLiteral(":\\temp\\menu\\fhup.jpg"), QStringLiteral("Back"));
    connect(m_backButton, &QAbstractButton::clicked, this, &Screen::unload);
    setBackButton(m_backButton);

    m_musicButton = createPictureButton(QStringLiteral("Command3"), QRect(728, 536, 25, 25), {},
                                        QStringLiteral("Music"));
    // With this as the context object, Qt drops the connection when the screen is destroyed.
    connect(m_musicButton, &QAbstractButton::clicked, this, [this] { context().music.toggle(*m_musicButton); });
}

void ChapterMenu::activate()
{
    context().music.redrawButton(*m_musicButton);
}

QString ChapterMenu::entryName(int index) const
{
    // A section by its number; what opens a viewer by its place in the list.
    const catalog::Opens &opens = m_table.buttons.at(index).opens;
    // If the catalog has no such page, the name falls back to the place in the list: index 2 of 9
    // entries reads "Item 3 of 9".
    if (opens.target == catalog::Target::SectionPage)
        if (const catalog::SectionPage *page = catalog::sectionPage(opens.page))
            return QStringLiteral("Section %1").arg(catalog::sectionNumber(*page));
    return QStringLiteral("Item %1 of %2").arg(index + 1).arg(m_table.buttons.size());
}

void ChapterMenu::onEntry(int index)
{
    if (index < 0 || index >= m_table.buttons.size())
        return;
    openFromCatalog(*this, m_table.buttons.at(index).opens);
}

std::unique_ptr<Screen> createChapterMenu(ScreenContext &context, int chapter)
{
    // Chapters run from 1 to 8; for any other number the catalog is not asked and the caller gets
    // null, which it has to check.
    if (chapter < 1 || chapter > 8)
        return nullptr;
    return std::make_unique<ChapterMenu>(context, catalog::chapterMenu(chapter));
}

} // namespace tuxelan
