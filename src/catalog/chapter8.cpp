// Chapter 8: the menu Frm08 alone; the chapter has no section pages. Its entries
// open the chapter summary and three dual-view items with files named here.

#include "catalog/chapters.h"

namespace tuxelan::catalog {

namespace {

// The numbers in the entries' names: entry 1 shows the pictures 1 then 0, entries
// 2 and 3 show 2, 3 and 4, 5; the clips run 1 to 3. Four real pictures each, no " ".
struct DualViewEntry {
    int firstPicture;
    int secondPicture;
    int clip;
};
constexpr DualViewEntry dualViewEntries[] = {
    {1, 0, 1},
    {2, 3, 2},
    {4, 5, 3},
};

Opens dualViewEntry(const DualViewEntry &entry)
{
    const auto path = [&](const char *pattern) {
        return fill(pattern, {{"P1", QString::number(entry.firstPicture)},
                              {"P2", QString::number(entry.secondPicture)},
                              {"C", QString::number(entry.clip)}});
    };
    return dualView(path(R"(:\temp\disk8\map\{P1}.song)"), path(R"(:\temp\disk8\map\{P2}.song)"),
                    path(R"(:\temp\disk8\map\{P1}b.song)"), path(R"(:\temp\disk8\map\{P2}b.song)"),
                    path(R"(:\temp\disk8\avi\{C}.avi)"), path(R"(:\temp\disk8\avi\{C}b.avi)"));
}

} // namespace

ChapterMenu chapter8Menu()
{
    QList<Opens> entries{viewer(Target::Summary, {set(Field::PicturePath, R"(:\temp\disk8\map\nrty.jpg)"),
                                                  set(Field::SoundPath, R"(:\temp\disk8\wav\nrty.wav)")})};
    for (const DualViewEntry &entry : dualViewEntries)
        entries.append(dualViewEntry(entry));
    return listMenu(8, R"(:\temp\disk8\menu\main\)", column(299, {88, 186, 288, 382}), QSize(201, 37), entries);
}

} // namespace tuxelan::catalog
