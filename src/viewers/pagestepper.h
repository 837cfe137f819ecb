#pragma once

#include <QString>
#include <QtGlobal>

namespace tuxelan {

class FileServices;
class PictureButton;

// The page stepping of the paged picture viewer (FrmBfBMP1), which the lesson
// viewer (FrmJj) uses unchanged. The current page is held as PagePosition, its
// 1-based position in the digit string "012345678" (page n at position n + 1),
// and PageDigit, the character there, which names the page's files.
//
// A step first sets the page buttons, then moves, then tests whether the page
// picture prefix + PageDigit + ".song" exists; when it does not, the step is
// taken back but the buttons stay as set. So a page announced by the page count
// but missing hides Next page on the page before it, and with more pages
// announced than there are files Next page stays up on the last one. The caller
// shows the page named by PageDigit after every step, also one taken back.
class PageStepper {
public:
    explicit PageStepper(const FileServices &files) : m_files(files) {}

    // The two page buttons the steps show and hide.
    void setButtons(PictureButton *previous, PictureButton *next);

    // Page 1.
    void start();
    // Previous page: onto the page before, unless its picture is missing.
    void stepBack(const QString &picturePrefix);
    // Next page, `pageCount` being the last page.
    void stepForward(const QString &picturePrefix, qint16 pageCount);

    qint16 PagePosition() const { return m_pagePosition; }
    const QString &PageDigit() const { return m_pageDigit; }
    // A page's file: the prefix, the page digit and the extension (".song", ".avi", ".wav").
    QString pageFile(const QString &prefix, const QString &extension) const;

private:
    // The character at `position`; empty beyond either end of the digit string.
    static QString digitAt(qint16 position);
    bool pagePictureExists(const QString &picturePrefix) const;

    const FileServices &m_files;
    PictureButton *m_previous = nullptr;
    PictureButton *m_next = nullptr;
    qint16 m_pagePosition = 2;
    QString m_pageDigit = QStringLiteral("1");
};

} // namespace tuxelan
