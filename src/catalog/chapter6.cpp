// Chapter 6: the menu Frm06 (four section pages, no summary), the lesson list
// Frm0601, whose buttons open FrmJj, and the grid pages Frm0602 to Frm0604, whose
// items open in FrmBfz with one picture per view.

#include "catalog/chapters.h"

#include <iterator>

namespace tuxelan::catalog {

namespace {

// Frm0601's lessons. The three paths are prefixes: FrmJj adds the page digit and
// the extension. The sound prefix has no 0 after the hyphen.
struct Lesson {
    const char *pageCount;
    const char *picturePath;
    const char *clipPath;
    const char *soundPath;
};
constexpr Lesson lessons[] = {
    {"3", R"(:\temp\disk6\map\1-0)", R"(:\temp\disk6\avi\1-0)", R"(:\temp\disk6\wav\1-)"},
    {"7", R"(:\temp\disk6\map\2-0)", R"(:\temp\disk6\avi\2-0)", R"(:\temp\disk6\wav\2-)"},
    {"2", R"(:\temp\disk6\map\3-0)", R"(:\temp\disk6\avi\3-0)", R"(:\temp\disk6\wav\3-)"},
};

// Button k shows the menu picture (k + 2)up.jpg, the same as Frm06's button k + 1.
Item lessonItem(int k)
{
    Q_ASSERT(k < int(std::size(lessons)));
    const Lesson &lesson = lessons[k];
    return {fill(R"(:\temp\disk6\menu\main\{N}up.jpg)", {{"N", QString::number(k + 2)}}), {},
            viewer(Target::Lesson, {set(Field::PageCount, lesson.pageCount),
                                    set(Field::PicturePath, lesson.picturePath),
                                    set(Field::ClipPath, lesson.clipPath),
                                    set(Field::SoundPath, lesson.soundPath)})};
}

// Grid item {NN} in the directories {D}a and {D}b; no exceptions.
Item gridItem(const char *thumbnail, int directory, int k)
{
    const auto path = [&](const char *pattern) {
        return fill(pattern, {{"D", QString::number(directory)}, {"NN", twoDigits(k + 1)}});
    };
    return {path(thumbnail), {},
            dualViewOnePicture(path(R"(:\temp\disk6\map\{D}a\{NN}.song)"), path(R"(:\temp\disk6\map\{D}b\{NN}.song)"),
                               path(R"(:\temp\disk6\avi\{D}a\{NN}.avi)"), path(R"(:\temp\disk6\avi\{D}b\{NN}.avi)"))};
}

} // namespace

ChapterMenu chapter6Menu()
{
    return listMenu(6, R"(:\temp\disk6\menu\main\)", column(267, {56, 162, 268, 374}), QSize(265, 41),
                    {
                        sectionPageNamed("Frm0601"),
                        sectionPageNamed("Frm0602"),
                        sectionPageNamed("Frm0603"),
                        sectionPageNamed("Frm0604"),
                    });
}

QList<SectionPage> chapter6Pages()
{
    const QSize size(105, 105);
    // Each grid row: its top, then the left of each button in index order.
    return {
        sectionPageOf("Frm0601", R"(:\temp\map\bj02.jpg)", {339, 480}, {728, 536},
                      {{267, 56}, {267, 197}, {267, 339}}, QSize(265, 41), lessonItem),
        sectionPageOf("Frm0602", R"(:\temp\map\61.jpg)", {560, 528}, {728, 536},
                      rows({{48, {136, 283, 429, 576}},
                            {240, {136, 288, 432, 576}},
                            {424, {136}}}),
                      size, [](int k) { return gridItem(R"(:\temp\disk6\menu\st{NN}.jpg)", 2, k); }),
        sectionPageOf("Frm0603", R"(:\temp\map\62.jpg)", {616, 544}, {752, 552},
                      rows({{24, {48, 192, 332, 474, 616}},
                            {136, {48, 192, 336, 472, 616}},
                            {248, {48, 192, 336, 472, 616}},
                            {360, {48, 192, 336, 472, 616}},
                            {472, {48, 192, 336, 472}}}),
                      size, [](int k) { return gridItem(R"(:\temp\disk6\menu\pst{NN}.jpg)", 3, k); }),
        sectionPageOf("Frm0604", R"(:\temp\map\63.jpg)", {560, 528}, {728, 536},
                      rows({{80, {168, 488}},
                            {288, {168, 488}}}),
                      size, [](int k) { return gridItem(R"(:\temp\disk6\menu\pmt{NN}.jpg)", 4, k); }),
    };
}

} // namespace tuxelan::catalog
