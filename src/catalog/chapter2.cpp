// Chapter 2: the menu Frm02 (the chapter summary and two section pages) and the
// preview pages Frm0202 and Frm0203. Items 01 to 08 run on across both pages, and
// every one passes a scrambled picture and a companion picture to FrmBfAV.

#include "catalog/chapters.h"

namespace tuxelan::catalog {

namespace {

// Item {NN}: no exceptions.
Item item(int number)
{
    const auto path = [&](const char *pattern) { return fill(pattern, {{"NN", twoDigits(number)}}); };
    return {path(R"(:\temp\disk2\menu\{NN}_up.jpg)"), path(R"(:\temp\disk2\menu\{NN}.jpg)"),
            viewer(Target::PictureInset, {set(Field::PicturePath, path(R"(:\temp\disk2\map\{NN}.bmw)")),
                                          set(Field::ClipPath, path(R"(:\temp\disk2\avi\{NN}.bmp)"))})};
}

} // namespace

ChapterMenu chapter2Menu()
{
    return listMenu(2, R"(:\temp\disk2\menu\main\)", column(255, {88, 219, 349}), QSize(289, 41),
                    {
                        viewer(Target::Summary, {set(Field::PicturePath, R"(:\temp\disk2\map\nrty.jpg)"),
                                                 set(Field::SoundPath, R"(:\temp\disk2\wav\nrty.wav)")}),
                        sectionPageNamed("Frm0202"),
                        sectionPageNamed("Frm0203"),
                    });
}

QList<SectionPage> chapter2Pages()
{
    struct Chapter2Page {
        const char *name;
        const char *background;
        int firstItem;
        Places places; // (left, top), one line per row
    };
    const Chapter2Page pages[] = {
        {"Frm0202", R"(:\temp\map\21.jpg)", 1,
         {{168, 88}, {504, 88},
          {328, 288}}},
        {"Frm0203", R"(:\temp\map\22.jpg)", 4,
         {{136, 88}, {356, 88}, {576, 88},
          {356, 264}, {576, 264}}},
    };
    QList<SectionPage> result;
    for (const Chapter2Page &page : pages) {
        SectionPage built = sectionPageOf(page.name, page.background, {560, 528}, {728, 536}, page.places,
                                          QSize(105, 81), [&](int k) { return item(page.firstItem + k); });
        built.hasPreview = true;
        result.append(built);
    }
    return result;
}

} // namespace tuxelan::catalog
