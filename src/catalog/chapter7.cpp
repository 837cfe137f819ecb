// Chapter 7: the menu Frm07 (a lesson and five section pages), the grid pages
// Frm0702 to Frm0705 with the dual-view items 1 to 9, and the list page Frm0706,
// whose buttons open picture sets in FrmBfBMP1.

#include "catalog/chapters.h"

#include <algorithm>
#include <iterator>

namespace tuxelan::catalog {

namespace {

// Items 1 to 7 have one picture per view; these have two, numbered -1 and -2.
constexpr int twoPictureItems[] = {8, 9};

// Item N: all files lie in map and avi without a directory per page. The item
// number has one digit {N} in thumbnail and clip names (the clips begin with the
// letter l), two digits {NN} in picture names. The thumbnails are BMP files.
Item dualViewItem(int number)
{
    const auto path = [&](const char *pattern) {
        return fill(pattern, {{"N", QString::number(number)}, {"NN", twoDigits(number)}});
    };
    const QString videoA = path(R"(:\temp\disk7\avi\l{N}.avi)");
    const QString videoB = path(R"(:\temp\disk7\avi\l{N}b.avi)");
    Item item{path(R"(:\temp\disk7\menu\{N}_down.bmp)"), {}, {}};
    if (std::find(std::begin(twoPictureItems), std::end(twoPictureItems), number) != std::end(twoPictureItems))
        item.opens = dualView(path(R"(:\temp\disk7\map\{NN}-1.song)"), path(R"(:\temp\disk7\map\{NN}-2.song)"),
                              path(R"(:\temp\disk7\map\{NN}-1b.song)"), path(R"(:\temp\disk7\map\{NN}-2b.song)"),
                              videoA, videoB);
    else
        item.opens = dualViewOnePicture(path(R"(:\temp\disk7\map\{NN}.song)"), path(R"(:\temp\disk7\map\{NN}b.song)"),
                                        videoA, videoB);
    return item;
}

// Frm0706's picture sets: FrmBfBMP1 adds the page digit and ".song" to the prefix.
struct PictureSet {
    const char *pageCount;
    const char *picturePath;
};
constexpr PictureSet pictureSets[] = {
    {"4", R"(:\temp\disk7\map\zz0)"},
    {"3", R"(:\temp\disk7\map\gd0)"},
    {"7", R"(:\temp\disk7\map\jg0)"},
};

// Button k shows {N}_up.jpg with {N} = k + 1.
Item pictureSetItem(int k)
{
    Q_ASSERT(k < int(std::size(pictureSets)));
    const PictureSet &pictureSet = pictureSets[k];
    return {fill(R"(:\temp\disk7\menu\{N}_up.jpg)", {{"N", QString::number(k + 1)}}), {},
            viewer(Target::PagedPictures,
                   {set(Field::PageCount, pictureSet.pageCount), set(Field::PicturePath, pictureSet.picturePath)})};
}

} // namespace

ChapterMenu chapter7Menu()
{
    // Button 2 stands one pixel right of the others.
    return listMenu(7, R"(:\temp\disk7\menu\main\)",
                    {{255, 56}, {255, 127}, {256, 197}, {255, 268}, {255, 339}, {255, 409}}, QSize(289, 41),
                    {
                        // Three prefixes that FrmJj completes with the page digit.
                        viewer(Target::Lesson, {set(Field::PageCount, "4"),
                                                set(Field::PicturePath, R"(:\temp\disk7\map\jj0)"),
                                                set(Field::ClipPath, R"(:\temp\disk7\avi\jj0)"),
                                                set(Field::SoundPath, R"(:\temp\disk7\wav\0)")}),
                        sectionPageNamed("Frm0702"),
                        sectionPageNamed("Frm0703"),
                        sectionPageNamed("Frm0704"),
                        sectionPageNamed("Frm0705"),
                        sectionPageNamed("Frm0706"),
                    });
}

QList<SectionPage> chapter7Pages()
{
    struct Chapter7Page {
        const char *name;
        const char *background;
        int firstItem;
        Places places; // (left, top)
    };
    const Chapter7Page pages[] = {
        {"Frm0702", R"(:\temp\map\71.jpg)", 1, {{216, 224}, {488, 224}}},
        {"Frm0703", R"(:\temp\map\72.jpg)", 3, {{136, 232}, {328, 232}, {520, 232}}},
        {"Frm0704", R"(:\temp\map\73.jpg)", 6, {{208, 232}, {496, 232}}},
        {"Frm0705", R"(:\temp\map\74.jpg)", 8, {{192, 232}, {464, 232}}},
    };
    QList<SectionPage> result;
    for (const Chapter7Page &page : pages)
        result.append(sectionPageOf(page.name, page.background, {560, 528}, {728, 536}, page.places,
                                    QSize(105, 105), [&](int k) { return dualViewItem(page.firstItem + k); }));
    // Frm0706 has the chapter menus' background.
    result.append(sectionPageOf("Frm0706", R"(:\temp\map\bj01.jpg)", {339, 480}, {728, 536},
                                {{255, 56}, {255, 197}, {256, 339}}, QSize(289, 41), pictureSetItem));
    return result;
}

} // namespace tuxelan::catalog
