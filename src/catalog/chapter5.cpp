// Chapter 5: the menu Frm05 (two clips and three section pages) and the grid pages
// Frm0503, Frm0504 (dual views of one picture each, in FrmBfz) and Frm0505 (single
// pictures in FrmBfBMP, with a preview). Each page numbers its items from 01.

#include "catalog/chapters.h"

namespace tuxelan::catalog {

namespace {

// Frm0503 and Frm0504, item {NN} in the directories {D}a and {D}b; no exceptions.
Item dualViewItem(const char *thumbnail, int directory, int k)
{
    const auto path = [&](const char *pattern) {
        return fill(pattern, {{"D", QString::number(directory)}, {"NN", twoDigits(k + 1)}});
    };
    return {path(thumbnail), {},
            dualViewOnePicture(path(R"(:\temp\disk5\map\{D}a\{NN}.song)"), path(R"(:\temp\disk5\map\{D}b\{NN}.song)"),
                               path(R"(:\temp\disk5\avi\{D}a\{NN}.avi)"), path(R"(:\temp\disk5\avi\{D}b\{NN}.avi)"))};
}

// Frm0505, item {NN}: the picture from 5a, the preview from 5b.
Item singlePictureItem(int k)
{
    const auto path = [&](const char *pattern) { return fill(pattern, {{"NN", twoDigits(k + 1)}}); };
    return {path(R"(:\temp\disk5\menu\cc{NN}.jpg)"), path(R"(:\temp\disk5\map\5b\{NN}.jpg)"),
            viewer(Target::SinglePicture, {set(Field::PicturePath, path(R"(:\temp\disk5\map\5a\{NN}.song)"))})};
}

} // namespace

ChapterMenu chapter5Menu()
{
    // The only menu with 40-pixel-high buttons.
    return listMenu(5, R"(:\temp\disk5\menu\main\)", column(255, {88, 166, 245, 323, 402}), QSize(289, 40),
                    {
                        viewer(Target::Clip, {set(Field::ClipPath, R"(:\temp\disk5\avi\1a\00.avi)")}),
                        viewer(Target::Clip, {set(Field::ClipPath, R"(:\temp\disk5\avi\2a\00.avi)")}),
                        sectionPageNamed("Frm0503"),
                        sectionPageNamed("Frm0504"),
                        sectionPageNamed("Frm0505"),
                    });
}

QList<SectionPage> chapter5Pages()
{
    const QSize size(105, 105);
    // Each row: its top, then the left of each button in index order.
    const SectionPage frm0503 = sectionPageOf(
        "Frm0503", R"(:\temp\map\51.jpg)", {560, 528}, {728, 536},
        rows({{24, {56, 200, 340, 482, 624}},
              {136, {56, 200, 344, 480, 624}},
              {248, {56, 200, 344, 480, 624}},
              {360, {56, 200, 344, 480, 624}},
              {472, {56}}}),
        size, [](int k) { return dualViewItem(R"(:\temp\disk5\menu\xt{NN}.jpg)", 3, k); });
    const SectionPage frm0504 = sectionPageOf(
        "Frm0504", R"(:\temp\map\52.jpg)", {560, 528}, {728, 536},
        rows({{64, {64, 208, 352, 488, 632}},
              {176, {64, 208, 352, 488, 632}},
              {288, {64, 208, 352, 488, 632}},
              {400, {64, 208, 352, 488}}}),
        size, [](int k) { return dualViewItem(R"(:\temp\disk5\menu\xm{NN}.jpg)", 4, k); });
    // The last row starts in the second column.
    SectionPage frm0505 = sectionPageOf("Frm0505", R"(:\temp\map\53.jpg)", {608, 536}, {752, 536},
                                        rows({{16, {79, 216, 360, 496, 640}},
                                              {136, {79, 216, 360, 496, 640}},
                                              {256, {79, 216, 360, 496, 640}},
                                              {376, {216, 360, 496, 640}}}),
                                        size, singlePictureItem);
    frm0505.hasPreview = true;
    frm0505.windowPicture = true;
    return {frm0503, frm0504, frm0505};
}

} // namespace tuxelan::catalog
