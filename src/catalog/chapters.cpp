/*
 * Turns the compact tables of the chapter files into finished menus and section pages. Places come
 * from rows or column, paths from fill, and what a button opens from sectionPageNamed or viewer,
 * which the dual-view helpers build on. listMenu and sectionPageOf then join these by index, so
 * the order of places decides which button gets which item.
 */
#include "catalog/chapters.h"

namespace tuxelan::catalog {

// Flattens the grid row by row, so button indexes run on from one row to the next: rows of 4, 4
// and 3 lefts give indexes 0 to 3, 4 to 7 and 8 to 10.
Places rows(std::initializer_list<Row> grid)
{
    Places places;
    for (const Row &row : grid)
        for (int left : row.lefts)
            places.append(QPoint(left, row.top));
    return places;
}

Places column(int left, std::initializer_list<int> tops)
{
    Places places;
    for (int top : tops)
        places.append(QPoint(left, top));
    return places;
}

QString fill(const char *pattern, std::initializer_list<std::pair<const char *, QString>> values)
{
    QString path = QString::fromLatin1(pattern);
    // Names are given without braces, and one that the pattern lacks changes nothing. Values go in
    // one after another, so a value must not contain a braced name itself.
    for (const auto &[name, value] : values)
        path.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
    // A name left in braces is a slip in a chapter file, not a file on the disc.
    Q_ASSERT_X(!path.contains(QLatin1Char('{')), "catalog::fill", qPrintable(path));
    return path;
}

Opens sectionPageNamed(const QString &name)
{
    return {Target::SectionPage, name, {}};
}

Opens viewer(Target target, const QList<Assignment> &assignments)
{
    return {target, {}, assignments};
}

Opens dualView(const QString &pictureA1, const QString &pictureA2, const QString &pictureB1,
               const QString &pictureB2, const QString &videoA, const QString &videoB)
{
    return viewer(Target::DualView, {set(Field::PictureA1, pictureA1), set(Field::PictureA2, pictureA2),
                                     set(Field::PictureB1, pictureB1), set(Field::PictureB2, pictureB2),
                                     set(Field::VideoA, videoA), set(Field::VideoB, videoB)});
}

Opens dualViewOnePicture(const QString &pictureA2, const QString &pictureB2, const QString &videoA,
                         const QString &videoB)
{
    const QString none = QStringLiteral(" ");
    return dualView(none, pictureA2, none, pictureB2, videoA, videoB);
}

ChapterMenu listMenu(int chapter, const char *directory, const Places &places, QSize size,
                     const QList<Opens> &entries)
{
    // Places and entries pair up by index, and the loop below counts entries only.
    Q_ASSERT(places.size() == entries.size());
    ChapterMenu menu;
    menu.name = QStringLiteral("Frm") + twoDigits(chapter);
    menu.chapter = chapter;
    for (int i = 0; i < entries.size(); ++i) {
        Button button;
        button.place = QRect(places.at(i), size);
        // Pictures count from 1, so entry 0 shows 1up.jpg; the directory must end in its own
        // separator.
        button.picture = QString::fromLatin1(directory) + QString::number(i + 1) + QStringLiteral("up.jpg");
        button.opens = entries.at(i);
        menu.buttons.append(button);
    }
    return menu;
}

SectionPage sectionPageOf(const char *name, const char *background, QPoint back, QPoint music,
                          const Places &places, QSize size, const std::function<Item(int k)> &item)
{
    SectionPage page;
    page.name = QString::fromLatin1(name);
    page.background = QString::fromLatin1(background);
    page.back = back;
    page.music = music;
    for (int k = 0; k < places.size(); ++k) {
        // The callback runs only during this call, once per place in ascending k, so callers may
        // pass lambdas that capture loop variables by reference.
        const Item filled = item(k);
        page.buttons.append(Button{QRect(places.at(k), size), filled.picture, filled.preview, filled.opens});
    }
    return page;
}

} // namespace tuxelan::catalog
