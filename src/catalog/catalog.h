#pragma once

#include "catalog/tables.h"

#include <QList>
#include <QString>

// The course as data: every chapter menu and section page, their buttons with
// pictures and places, and what each button opens with which files. Two
// mechanisms (pages/chaptermenu, pages/sectionpage) read these tables; no page
// is written out as code of its own.
//
// Every path is a disc tail (":\temp\..."), joined to the disc's drive when used;
// the single space " " marks a view without a first picture and is passed as it is.
namespace tuxelan::catalog {

const ChapterMenu &chapterMenu(int chapter); // 1..8
const SectionPage *sectionPage(const QString &name); // nullptr for an unknown name
const QList<SectionPage> &sectionPages();   // all of them, in page order
// The chapter and section numbers of a page, as its name gives them: 3 and 2 for Frm0302.
int chapterNumber(const SectionPage &page);
int sectionNumber(const SectionPage &page);

} // namespace tuxelan::catalog
