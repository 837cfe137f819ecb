#pragma once

#include "catalog/tables.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

// Inside the catalog: one function pair per chapter file, and the few builders the
// chapter files share, so that each file holds only its chapter's tables and rules.
namespace tuxelan::catalog {

ChapterMenu chapter1Menu();
ChapterMenu chapter2Menu();
ChapterMenu chapter3Menu();
ChapterMenu chapter4Menu();
ChapterMenu chapter5Menu();
ChapterMenu chapter6Menu();
ChapterMenu chapter7Menu();
ChapterMenu chapter8Menu();

QList<SectionPage> chapter1Pages();
QList<SectionPage> chapter2Pages();
QList<SectionPage> chapter3Pages();
QList<SectionPage> chapter4Pages();
QList<SectionPage> chapter5Pages();
QList<SectionPage> chapter6Pages();
QList<SectionPage> chapter7Pages();

// Button places, as the layout tables write them.
using Places = QList<QPoint>;

// One row of a grid: its top edge and the left edge of each of its buttons.
struct Row {
    int top;
    QList<int> lefts;
};
Places rows(std::initializer_list<Row> grid);

// A column of list buttons: one left edge, a top for each button.
Places column(int left, std::initializer_list<int> tops);

// A path as the course's tables write it, with each {NAME} replaced by its value:
// fill(R"(:\temp\disk3\map\{S}a\{NN}.song)", {{"S", "2"}, {"NN", "01"}}).
QString fill(const char *pattern, std::initializer_list<std::pair<const char *, QString>> values = {});

// What a button opens.
Opens sectionPageNamed(const QString &name);
Opens viewer(Target target, const QList<Assignment> &assignments = {});
// FrmBfz with its six fields in the order it is always given them.
Opens dualView(const QString &pictureA1, const QString &pictureA2, const QString &pictureB1,
               const QString &pictureB2, const QString &videoA, const QString &videoB);
// FrmBfz for two views of one picture each: " " in both first pictures, together,
// since the viewer tests PictureB1 alone for both views.
Opens dualViewOnePicture(const QString &pictureA2, const QString &pictureB2, const QString &videoA,
                         const QString &videoB);

// A chapter menu Frm0N: list button i shows directory + (i + 1) + "up.jpg" and opens
// entries[i].
ChapterMenu listMenu(int chapter, const char *directory, const Places &places, QSize size,
                     const QList<Opens> &entries);

// What a section page's button k shows and opens.
struct Item {
    QString picture;
    QString preview; // empty on pages without a preview
    Opens opens;
};

// A section page with one button per place, all of one size; item(k) fills button k.
SectionPage sectionPageOf(const char *name, const char *background, QPoint back, QPoint music,
                          const Places &places, QSize size, const std::function<Item(int k)> &item);

} // namespace tuxelan::catalog
