/*
 * Tracks pictures on their way from the disc into working files, and the boxes waiting to show
 * them. write() starts a read and keeps it in m_writings; finish() removes it, notes the files
 * that failed and serves the boxes that show() had put in m_waiting. A callback left with
 * whenWritten() runs when the last write has ended. For a new picture, write() must come before
 * show().
 */
#include "viewers/workingfilewrites.h"

#include "core/descrambler.h"
#include "pictures/picturedecoding.h"
#include "widgets/picturebox.h"

#include <algorithm>

namespace tuxelan {

struct WorkingFileWrites::Writing {
    QStringList files;
    // Which of `files` were written: filled where the source is read, looked at once
    // the read is ready.
    std::shared_ptr<std::vector<bool>> written = std::make_shared<std::vector<bool>>();
    std::unique_ptr<PictureDecoding> read;
};

WorkingFileWrites::WorkingFileWrites(QObject *context, const FileServices &files, const Descrambler &descrambler)
    : m_context(context), m_files(files), m_descrambler(descrambler)
{
}

// Defined here because destroying the vector of unique_ptr needs the complete Writing type, which
// the header only declares.
WorkingFileWrites::~WorkingFileWrites() = default;

void WorkingFileWrites::write(const QString &source, const QStringList &workingFiles)
{
    // One shared file is enough: with {a, b} pending, a new write of {b} drops the old one, a is
    // marked unwritten and only b is still to come.
    const auto overlaps = [&](const std::unique_ptr<Writing> &writing) {
        return std::any_of(workingFiles.begin(), workingFiles.end(),
                           [&](const QString &file) { return writing->files.contains(file); });
    };
    for (const auto &writing : m_writings)
        if (overlaps(writing))
            for (const QString &file : writing->files)
                m_unwritten.insert(file); // its other files are not written either
    m_writings.erase(std::remove_if(m_writings.begin(), m_writings.end(), overlaps), m_writings.end());
    // Must follow the marking above, which may just have inserted these same names.
    for (const QString &file : workingFiles)
        m_unwritten.remove(file);

    auto writing = std::make_unique<Writing>();
    writing->files = workingFiles;
    // The callback holds its own share of `written`, so the vector stays valid even if the Writing
    // is destroyed while the read is running. A failed read reaches the writer as nullopt.
    writing->read = PictureDecoding::readInto(m_files, source,
                                              [writer = m_descrambler.writerInto(workingFiles),
                                               written = writing->written](const QByteArray &bytes, bool read) {
                                                  *written = writer(read ? std::optional<QByteArray>(bytes)
                                                                         : std::nullopt);
                                              });
    // Taken before the move empties `writing`; the object keeps its address when the vector grows.
    Writing *pending = writing.get();
    m_writings.push_back(std::move(writing));
    // Reported through the read's own inbox, which goes with it; a file read where it
    // is asked for is written already, and taken by what shows it or waits for it.
    if (!pending->read->isReady())
        pending->read->whenReady(m_context, [this, pending] { finish(pending); });
}

WorkingFileWrites::Writing *WorkingFileWrites::writingOf(const QString &workingFile) const
{
    // write() drops overlapping writes, so at most one entry can match.
    for (const auto &writing : m_writings)
        if (writing->files.contains(workingFile))
            return writing.get();
    return nullptr;
}

void WorkingFileWrites::finish(Writing *writing)
{
    // Only the address is compared, so a pointer whose entry has already gone is not dereferenced.
    const auto it = std::find_if(m_writings.begin(), m_writings.end(),
                                 [&](const std::unique_ptr<Writing> &w) { return w.get() == writing; });
    if (it == m_writings.end())
        return;
    writing->read->take();
    // Copied out because the erase below destroys `writing`.
    const QStringList files = writing->files;
    const std::vector<bool> written = *writing->written;
    m_writings.erase(it);
    // A result list shorter than the files counts as failure for the rest: two files with one
    // result leave the second unwritten.
    for (int i = 0; i < files.size(); ++i)
        if (size_t(i) >= written.size() || !written[size_t(i)])
            m_unwritten.insert(files[i]);
    // Collected first, because show() itself changes m_waiting and would upset the loop over it.
    std::vector<std::pair<QPointer<PictureBox>, QString>> ready;
    for (auto w = m_waiting.begin(); w != m_waiting.end();)
        if (files.contains(w->second)) {
            ready.push_back(std::move(*w));
            w = m_waiting.erase(w);
        } else {
            ++w;
        }
    for (const auto &[box, file] : ready)
        if (box)
            show(box, file);
    // The member is emptied before the call, so the callback can register a new one without it
    // being cleared afterwards.
    if (m_writings.empty() && m_whenWritten)
        std::exchange(m_whenWritten, {})();
}

void WorkingFileWrites::whenWritten(std::function<void()> then)
{
    m_whenWritten = std::move(then);
    // What is written already is taken now, the last of it running `then`.
    while (!m_writings.empty() && m_writings.front()->read->isReady())
        finish(m_writings.front().get());
    // Covers the case where nothing was pending; otherwise finish() has already run the callback
    // and left the member empty.
    if (m_writings.empty() && m_whenWritten)
        std::exchange(m_whenWritten, {})();
}

void WorkingFileWrites::show(PictureBox *box, const QString &workingFile)
{
    // A box waits for one file at a time, so a picture asked for earlier cannot arrive late and
    // replace the newer one.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [&](const auto &w) { return w.first == box; }),
                    m_waiting.end());
    if (Writing *writing = writingOf(workingFile)) {
        if (!writing->read->isReady()) {
            writing->read->countAsOutstanding();
            box->clear();
            m_waiting.emplace_back(box, workingFile);
            return;
        }
        finish(writing);
    }
    // Only known failures are held back; a file that was not written through this object is loaded
    // as it stands.
    if (m_unwritten.contains(workingFile))
        box->clear();
    else
        box->loadPicture(m_files, workingFile);
}

void WorkingFileWrites::drop()
{
    // Each read goes with its Writing, and its pending report with it, so finish() is not called
    // for them later.
    m_writings.clear();
    m_waiting.clear();
    m_whenWritten = {};
}

} // namespace tuxelan
