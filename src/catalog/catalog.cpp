#include "catalog/catalog.h"

#include "catalog/chapters.h"

namespace tuxelan::catalog {

namespace {

// Built on first use and kept for the program's life; the screens hold references
// into them.
const QList<ChapterMenu> &menus()
{
    static const QList<ChapterMenu> all{chapter1Menu(), chapter2Menu(), chapter3Menu(), chapter4Menu(),
                                        chapter5Menu(), chapter6Menu(), chapter7Menu(), chapter8Menu()};
    return all;
}

} // namespace

const ChapterMenu &chapterMenu(int chapter)
{
    return menus().at(qBound(1, chapter, 8) - 1);
}

const SectionPage *sectionPage(const QString &name)
{
    for (const SectionPage &page : sectionPages())
        if (page.name == name)
            return &page;
    return nullptr;
}

const QList<SectionPage> &sectionPages()
{
    static const QList<SectionPage> all = [] {
        QList<SectionPage> pages;
        for (const auto &chapterPages : {chapter1Pages, chapter2Pages, chapter3Pages, chapter4Pages, chapter5Pages,
                                         chapter6Pages, chapter7Pages})
            pages += chapterPages();
        return pages;
    }();
    return all;
}

// Frm + two digits of chapter + two digits of section.
int chapterNumber(const SectionPage &page)
{
    return page.name.mid(3, 2).toInt();
}

int sectionNumber(const SectionPage &page)
{
    return page.name.mid(5, 2).toInt();
}

} // namespace tuxelan::catalog
