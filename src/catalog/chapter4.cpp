// Chapter 4: the menu Frm04 (the chapter summary and six section pages) and the
// grid pages Frm0402 to Frm0407. Every item opens in FrmBfz; items 01 to 52 run on
// across the pages, each page keeping its items in the directories {S}a and {S}b.

#include "catalog/chapters.h"

namespace tuxelan::catalog {

namespace {

struct Chapter4Page {
    const char *name;
    const char *background;
    int section;   // {S}
    int firstItem; // the item of button 0
    Places places;
};

// Items with one picture per view (" " goes into both first pictures), and whether
// that one picture is named like a second picture, with the b.
struct OnePictureItem {
    int item;
    bool namedWithB;
};
constexpr OnePictureItem onePictureItems[] = {
    {5, false},  // Frm0403 button 1
    {12, true},  // Frm0404 button 5
    {13, true},  // Frm0404 button 6
    {14, true},  // Frm0404 button 7
    {17, true},  // Frm0404 button 10
    {20, false}, // Frm0404 button 13
    {26, true},  // Frm0405 button 3
    {39, true},  // Frm0406 button 5
    {41, true},  // Frm0406 button 7
};

const OnePictureItem *onePictureItem(int number)
{
    for (const OnePictureItem &item : onePictureItems)
        if (item.item == number)
            return &item;
    return nullptr;
}

// Item {NN} of section {S}.
Item item(int section, int number)
{
    const auto path = [&](const char *pattern) {
        return fill(pattern, {{"S", QString::number(section)}, {"NN", twoDigits(number)}});
    };
    const QString videoA = path(R"(:\temp\disk4\avi\{S}a\{NN}.avi)");
    const QString videoB = path(R"(:\temp\disk4\avi\{S}b\{NN}.avi)");
    Item item{path(R"(:\temp\disk4\menu\{NN}down.jpg)"), {}, {}};
    if (const OnePictureItem *one = onePictureItem(number))
        item.opens = one->namedWithB ? dualViewOnePicture(path(R"(:\temp\disk4\map\{S}a\{NN}b.song)"),
                                                          path(R"(:\temp\disk4\map\{S}b\{NN}b.song)"), videoA, videoB)
                                     : dualViewOnePicture(path(R"(:\temp\disk4\map\{S}a\{NN}.song)"),
                                                          path(R"(:\temp\disk4\map\{S}b\{NN}.song)"), videoA, videoB);
    else
        item.opens = dualView(path(R"(:\temp\disk4\map\{S}a\{NN}.song)"), path(R"(:\temp\disk4\map\{S}a\{NN}b.song)"),
                              path(R"(:\temp\disk4\map\{S}b\{NN}.song)"), path(R"(:\temp\disk4\map\{S}b\{NN}b.song)"),
                              videoA, videoB);
    return item;
}

} // namespace

ChapterMenu chapter4Menu()
{
    return listMenu(4, R"(:\temp\disk4\menu\main\)", column(255, {56, 117, 177, 238, 298, 359, 419}),
                    QSize(289, 41),
                    {
                        viewer(Target::Summary, {set(Field::PicturePath, R"(:\temp\disk4\map\nrty.jpg)"),
                                                 set(Field::SoundPath, R"(:\temp\disk4\wav\nrty.wav)")}),
                        sectionPageNamed("Frm0402"),
                        sectionPageNamed("Frm0403"),
                        sectionPageNamed("Frm0404"),
                        sectionPageNamed("Frm0405"),
                        sectionPageNamed("Frm0406"),
                        sectionPageNamed("Frm0407"),
                    });
}

QList<SectionPage> chapter4Pages()
{
    // Each row: its top, then the left of each button in index order.
    const Places threeInARow = rows({{240, {136, 324, 512}}});
    const Places elevenInThreeRows = rows({{48, {136, 283, 429, 576}},
                                           {240, {136, 288, 432, 576}},
                                           {424, {136, 288, 432}}});
    const Chapter4Page pages[] = {
        {"Frm0402", R"(:\temp\map\41.jpg)", 2, 1, threeInARow},
        {"Frm0403", R"(:\temp\map\42.jpg)", 3, 4, threeInARow},
        {"Frm0404", R"(:\temp\map\43.jpg)", 4, 7,
         rows({{8, {128, 275, 421, 568}},
               {144, {128, 280, 424, 568}},
               {280, {128, 280, 424, 568}},
               {416, {128, 280, 424, 568}}})},
        {"Frm0405", R"(:\temp\map\44.jpg)", 5, 23, elevenInThreeRows},
        // The middle row is uneven: button 3 stands at top 228, buttons 4 and 5 at 232.
        {"Frm0406", R"(:\temp\map\45.jpg)", 6, 34,
         rows({{48, {120, 339, 560}},
               {228, {120}},
               {232, {344, 560}},
               {408, {120, 352}}})},
        {"Frm0407", R"(:\temp\map\46.jpg)", 7, 42, elevenInThreeRows},
    };
    QList<SectionPage> result;
    for (const Chapter4Page &page : pages)
        result.append(sectionPageOf(page.name, page.background, {560, 528}, {728, 536}, page.places,
                                    QSize(105, 105), [&](int k) { return item(page.section, page.firstItem + k); }));
    return result;
}

} // namespace tuxelan::catalog
