// Chapter 1: the menu Frm01 (the chapter summary and five section pages) and the
// preview pages Frm0102 to Frm0106. Every item passes a scrambled picture and a
// companion picture to FrmBfAV, except the five clip items, which pass a clip to
// FrmBf1.

#include "catalog/chapters.h"

#include <string_view>

namespace tuxelan::catalog {

namespace {

struct Chapter1Page {
    const char *name;
    const char *background;
    const char *content;    // {X}: the pictures passed to the viewers
    const char *thumbnails; // {T}: thumbnails and previews
    QPoint back;
    QPoint music;
    Places places;
};

// Only Frm0102 puts "-1" after the item number in its pictures' names.
constexpr std::string_view dashOnePage = "Frm0102";

// The clip items; every other button opens FrmBfAV.
struct ClipItem {
    std::string_view page;
    int button;
    const char *clip;
};
constexpr ClipItem clipItems[] = {
    {"Frm0102", 0, R"(:\temp\disk1\avi\1.avi)"},
    {"Frm0102", 1, R"(:\temp\disk1\avi\2.avi)"},
    {"Frm0105", 6, R"(:\temp\disk1\avi\3.avi)"},
    {"Frm0106", 0, R"(:\temp\disk1\avi\4.avi)"},
    {"Frm0106", 1, R"(:\temp\disk1\avi\5.avi)"},
};

const char *clipOf(const Chapter1Page &page, int button)
{
    for (const ClipItem &item : clipItems)
        if (item.page == page.name && item.button == button)
            return item.clip;
    return nullptr;
}

// Button k is item {NN} = k + 1.
Item item(const Chapter1Page &page, int k)
{
    const auto path = [&](const char *pattern) {
        return fill(pattern, {{"X", page.content}, {"T", page.thumbnails}, {"NN", twoDigits(k + 1)}});
    };
    const QString picture = dashOnePage == page.name ? path(R"(:\temp\disk1\map\{X}\{NN}-1.bmw)")
                                                     : path(R"(:\temp\disk1\map\{X}\{NN}.bmw)");
    Item item{path(R"(:\temp\disk1\menu\{T}\{NN}_up.jpg)"), path(R"(:\temp\disk1\menu\{T}\{NN}.jpg)"), {}};
    if (const char *clip = clipOf(page, k))
        item.opens = viewer(Target::PictureClip, {set(Field::PicturePath, picture), set(Field::ClipPath, clip)});
    else
        item.opens = viewer(Target::PictureInset, {set(Field::PicturePath, picture),
                                                   set(Field::ClipPath, path(R"(:\temp\disk1\avi\{X}\{NN}.bmp)"))});
    return item;
}

} // namespace

ChapterMenu chapter1Menu()
{
    return listMenu(1, R"(:\temp\disk1\menu\main\)", column(255, {88, 153, 219, 284, 349, 415}), QSize(289, 41),
                    {
                        // The summary alone spells the directory "Disk1".
                        viewer(Target::Summary, {set(Field::PicturePath, R"(:\temp\Disk1\map\nrty.jpg)"),
                                                 set(Field::SoundPath, R"(:\temp\Disk1\wav\nrty.wav)")}),
                        sectionPageNamed("Frm0102"),
                        sectionPageNamed("Frm0103"),
                        sectionPageNamed("Frm0104"),
                        sectionPageNamed("Frm0105"),
                        sectionPageNamed("Frm0106"),
                    });
}

QList<SectionPage> chapter1Pages()
{
    // Item buttons as (left, top), one line per row of the page.
    const Chapter1Page pages[] = {
        {"Frm0102", R"(:\temp\map\11.jpg)", "dx5", "dx5", {592, 528}, {736, 536},
         {{128, 88}, {344, 88}, {560, 88},
          {344, 280}, {560, 280}}},
        {"Frm0103", R"(:\temp\map\12.jpg)", "zxx18", "zxx18", {611, 531}, {753, 537},
         {{67, 51}, {219, 51}, {363, 51}, {507, 51}, {650, 51},
          {67, 163}, {219, 164}, {363, 163}, {507, 163}, {651, 163},
          {67, 280}, {219, 280}, {363, 281}, {507, 281}, {651, 283},
          {363, 403}, {507, 403}, {651, 402}}},
        {"Frm0104", R"(:\temp\map\13.jpg)", "pmx16", "pmx16", {600, 536}, {744, 544},
         {{32, 32}, {184, 32}, {328, 32}, {472, 32}, {616, 32},
          {32, 144}, {184, 147}, {328, 144}, {472, 144}, {616, 144},
          {32, 261}, {184, 261}, {328, 264}, {472, 264}, {616, 264},
          {616, 376}}},
        // Thumbnails and previews from xmx14, pictures from xmx13.
        {"Frm0105", R"(:\temp\map\14.jpg)", "xmx13", "xmx14", {600, 520}, {744, 520},
         {{56, 64}, {208, 64}, {352, 64}, {496, 64}, {640, 64},
          {56, 176}, {208, 179}, {352, 176}, {496, 176}, {640, 176},
          {208, 296}, {352, 296}, {496, 296}, {640, 296}}},
        {"Frm0106", R"(:\temp\map\15.jpg)", "hmx8", "hmx8", {592, 520}, {736, 528},
         {{88, 56}, {328, 56}, {568, 56},
          {88, 192}, {328, 192}, {568, 192},
          {328, 336}, {568, 344}}},
    };
    QList<SectionPage> result;
    for (const Chapter1Page &page : pages) {
        SectionPage built = sectionPageOf(page.name, page.background, page.back, page.music, page.places,
                                          QSize(105, 81), [&](int k) { return item(page, k); });
        built.hasPreview = true;
        result.append(built);
    }
    return result;
}

} // namespace tuxelan::catalog
