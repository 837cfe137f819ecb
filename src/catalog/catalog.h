#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The course as data: every chapter menu and section page, their buttons with
// pictures and places, and what each button opens with which files. Two
// mechanisms (pages/chaptermenu, pages/sectionpage) read these tables; no page
// is written out as code of its own.
//
// Every path is a disc tail (":\temp\..."), joined to the disc's drive when used;
// the single space " " marks a view without a first picture and is passed as it is.
namespace tuxelan::catalog {

// The screens a button can open.
enum class Target {
    Nothing,       // an index without an entry
    SectionPage,   // `page` names it
    Summary,       // Frmnrty
    PictureInset,  // FrmBfAV
    DualView,      // FrmBfz
    PagedPictures, // FrmBfBMP1
    SinglePicture, // FrmBfBMP
    PictureClip,   // FrmBf1
    Lesson,        // FrmJj
    Clip,          // Frm0501
    Slides,        // Frm0301
};

// The viewer request's fields, as a button assigns them.
enum class Field { PageCount, VideoA, VideoB, PictureA1, PictureA2, PictureB1, PictureB2, PicturePath, SoundPath, ClipPath };

struct Assignment {
    Field field;
    QString value; // a tail, " ", or for PageCount the number in decimal
};

// What a click opens: a page, or a viewer after assigning fields in this order.
struct Opens {
    Target target = Target::Nothing;
    QString page;                   // for Target::SectionPage, e.g. "Frm0302"
    QList<Assignment> assignments;  // in the order they are written
};

struct Button {
    QRect place;        // pixels from the stage's top-left corner
    QString picture;    // the button's picture (thumbnail)
    QString preview;    // the hover preview, on preview pages; else empty
    Opens opens;
};

// Frm01 .. Frm08.
struct ChapterMenu {
    QString name;        // "Frm03"
    int chapter = 0;     // 1 .. 8
    QList<Button> buttons; // index = position in the list
};

// The 31 section pages, Frm0102 .. Frm0706.
struct SectionPage {
    QString name;         // "Frm0302"
    QString background;   // the stage's picture
    QList<Button> buttons;
    QPoint back;          // Command2, 121x40
    QPoint music;         // Command3, 25x25
    bool hasPreview = false;   // carries the 240x180 HoverPreview box
    bool windowPicture = false; // Frm0505: a sketch of the page behind the stage
};

const ChapterMenu &chapterMenu(int chapter); // 1..8
const SectionPage *sectionPage(const QString &name); // nullptr for an unknown name
const QList<SectionPage> &sectionPages();   // all of them, in page order
// The chapter and section numbers of a page, as its name gives them: 3 and 2 for Frm0302.
int chapterNumber(const SectionPage &page);
int sectionNumber(const SectionPage &page);

// Helpers for the chapter files: a two-digit item number, and field assignments.
QString twoDigits(int number);
Assignment set(Field field, const QString &value);

} // namespace tuxelan::catalog
