#include "viewers/pagestepper.h"

#include "core/fileservices.h"
#include "widgets/picturebutton.h"

namespace tuxelan {

namespace {
const QString kDigits = QStringLiteral("012345678");
constexpr qint16 kFirstPagePosition = 2;
const QString kPictureExtension = QStringLiteral(".song");
} // namespace

void PageStepper::setButtons(PictureButton *previous, PictureButton *next)
{
    m_previous = previous;
    m_next = next;
}

void PageStepper::start()
{
    m_pagePosition = kFirstPagePosition;
    m_pageDigit = digitAt(m_pagePosition);
}

void PageStepper::stepBack(const QString &picturePrefix)
{
    m_next->show();
    --m_pagePosition;
    if (m_pagePosition == kFirstPagePosition)
        m_previous->hide();
    m_pageDigit = digitAt(m_pagePosition);
    if (!pagePictureExists(picturePrefix)) {
        ++m_pagePosition;
        m_pageDigit = digitAt(m_pagePosition);
    }
}

void PageStepper::stepForward(const QString &picturePrefix, qint16 pageCount)
{
    m_previous->show();
    // The position of the current page is its number plus one, so this is the
    // step onto page `pageCount`.
    if (m_pagePosition == pageCount)
        m_next->hide();
    ++m_pagePosition;
    m_pageDigit = digitAt(m_pagePosition);
    if (!pagePictureExists(picturePrefix)) {
        --m_pagePosition;
        m_pageDigit = digitAt(m_pagePosition);
    }
}

QString PageStepper::pageFile(const QString &prefix, const QString &extension) const
{
    return prefix + m_pageDigit + extension;
}

QString PageStepper::digitAt(qint16 position)
{
    // Beyond the string there is no digit: the page file is then the prefix with
    // the extension alone, which the existence test normally refuses. Before the
    // string (position 0, reachable only when a page 0 file exists) the same, so
    // that no position can break the lookup.
    if (position < 1 || position > kDigits.size())
        return QString();
    return kDigits.mid(position - 1, 1);
}

bool PageStepper::pagePictureExists(const QString &picturePrefix) const
{
    // A drive that cannot be read answers as for a missing page: the viewer stays.
    return m_files.exists(pageFile(picturePrefix, kPictureExtension)) == Presence::Present;
}

} // namespace tuxelan
