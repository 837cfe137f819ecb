// Chapter 3: the menu Frm03 (the narrated slides and six section pages) and the
// grid pages Frm0302 to Frm0307. Every item opens in FrmBfz; item numbers restart
// on each page in the section's directories {S}a and {S}b, while the thumbnails
// are numbered 01 to 53 across the pages.

#include "catalog/chapters.h"

#include <string_view>

namespace tuxelan::catalog {

namespace {

struct Chapter3Page {
    const char *name;
    const char *background;
    int section;        // {S}
    int firstThumbnail; // {TT} of button 0
    Places places;
};

// Items with one picture per view, named like a first picture (without the b);
// " " goes into both first pictures.
struct OnePictureItem {
    std::string_view page;
    int button;
};
constexpr OnePictureItem onePictureItems[] = {
    {"Frm0304", 0},
    {"Frm0304", 11},
    {"Frm0307", 9},
};

bool hasOnePicture(const Chapter3Page &page, int button)
{
    for (const OnePictureItem &item : onePictureItems)
        if (item.page == page.name && item.button == button)
            return true;
    return false;
}

// Button k is item {NN} = k + 1 of section {S}.
Item item(const Chapter3Page &page, int k)
{
    const auto path = [&](const char *pattern) {
        return fill(pattern, {{"S", QString::number(page.section)}, {"NN", twoDigits(k + 1)},
                              {"TT", twoDigits(page.firstThumbnail + k)}});
    };
    const QString videoA = path(R"(:\temp\disk3\avi\{S}a\{NN}.avi)");
    const QString videoB = path(R"(:\temp\disk3\avi\{S}b\{NN}.avi)");
    Item item{path(R"(:\temp\disk3\menu\{TT}.jpg)"), {}, {}};
    if (hasOnePicture(page, k))
        item.opens = dualViewOnePicture(path(R"(:\temp\disk3\map\{S}a\{NN}.song)"),
                                        path(R"(:\temp\disk3\map\{S}b\{NN}.song)"), videoA, videoB);
    else
        item.opens = dualView(path(R"(:\temp\disk3\map\{S}a\{NN}.song)"), path(R"(:\temp\disk3\map\{S}a\{NN}b.song)"),
                              path(R"(:\temp\disk3\map\{S}b\{NN}.song)"), path(R"(:\temp\disk3\map\{S}b\{NN}b.song)"),
                              videoA, videoB);
    return item;
}

} // namespace

ChapterMenu chapter3Menu()
{
    return listMenu(3, R"(:\temp\disk3\menu\main\)", column(255, {56, 117, 177, 238, 298, 359, 419}),
                    QSize(289, 41),
                    {
                        viewer(Target::Slides), // fixed files, no request fields
                        sectionPageNamed("Frm0302"),
                        sectionPageNamed("Frm0303"),
                        sectionPageNamed("Frm0304"),
                        sectionPageNamed("Frm0305"),
                        sectionPageNamed("Frm0306"),
                        sectionPageNamed("Frm0307"),
                    });
}

QList<SectionPage> chapter3Pages()
{
    // Each row: its top, then the left of each button in index order.
    const Places fourRowsOfFour = rows({{8, {128, 275, 421, 568}},
                                        {144, {128, 280, 424, 568}},
                                        {280, {128, 280, 424, 568}},
                                        {416, {128, 280, 424, 568}}});
    const Places elevenInThreeRows = rows({{64, {128, 275, 421, 568}},
                                           {256, {128, 280, 424, 568}},
                                           {424, {128, 280, 424}}});
    const Chapter3Page pages[] = {
        {"Frm0302", R"(:\temp\map\31.jpg)", 2, 1, fourRowsOfFour},
        {"Frm0303", R"(:\temp\map\32.jpg)", 3, 17, elevenInThreeRows},
        {"Frm0304", R"(:\temp\map\33.jpg)", 4, 28,
         rows({{56, {104, 251, 397, 544}},
               {224, {104, 256, 400, 544}},
               {384, {104, 256, 400, 544}}})},
        {"Frm0305", R"(:\temp\map\34.jpg)", 5, 40, rows({{224, {168, 472}}})},
        {"Frm0306", R"(:\temp\map\35.jpg)", 6, 42, rows({{224, {328}}})},
        {"Frm0307", R"(:\temp\map\36.jpg)", 7, 43, elevenInThreeRows},
    };
    QList<SectionPage> result;
    for (const Chapter3Page &page : pages)
        result.append(sectionPageOf(page.name, page.background, {560, 528}, {728, 536}, page.places,
                                    QSize(105, 105), [&](int k) { return item(page, k); }));
    return result;
}

} // namespace tuxelan::catalog
