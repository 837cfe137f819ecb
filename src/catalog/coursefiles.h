#pragma once

#include "catalog/catalog.h"

#include <QList>
#include <QString>
#include <QStringList>

// Every file the course names, for the disc check: the files of the shell screens and
// the viewers' fixed buttons, and what each chapter's menus, section pages and items
// name in the catalog, each file once.
namespace tuxelan::catalog {

enum class FileKind {
    Picture,          // a plain JPEG or BMP
    ScrambledPicture, // ".song", ".bmw"
    Cursor,           // ".cur"
    Clip,             // ".avi"
    Sound,            // ".wav"
};

struct CourseFile {
    QString tail;     // ":\temp\..." as the course spells it
    FileKind kind = FileKind::Picture;
    int chapter = 0;  // 1..8; 0 for the files every disc carries (the shell's, the viewers')
};

// Shared files first, then chapter by chapter, each in the order the screens name them.
// A file named by several screens is listed once, with the first that names it; one the
// shell or a viewer names is shared.
const QList<CourseFile> &courseFiles();

// What a file is, by its name's extension.
FileKind kindOf(const QString &tail);

// The tails a button's click names: FrmJj and FrmBfBMP1 get name prefixes, which they
// complete with each page's digit (1 to PageCount) and the extension.
QStringList filesNamedBy(const Opens &opens);

} // namespace tuxelan::catalog
