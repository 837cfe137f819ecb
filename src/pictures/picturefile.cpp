#include "pictures/picturefile.h"

#include "core/drivemap.h"
#include "core/fileservices.h"
#include "disc/readqueue.h"
#include "pictures/keptfiles.h"
#include "pictures/picturedecoding.h"
#include "sandbox/decoderprocess.h"

#include <mutex>

namespace tuxelan::PictureFile {

struct LoadAhead::Pending {
    DriveMap drives; // its discs stay open while it is read
    QString path;
    const DiscRoot *root = nullptr;
    std::unique_ptr<PictureDecoding> decoding;
};

namespace {

std::mutex s_aheadMutex;
std::shared_ptr<LoadAhead::Pending> s_ahead; // made and not yet taken

// The picture loaded ahead for `path` on the disc `files` has it on, when there is one.
std::unique_ptr<PictureDecoding> takeAhead(const FileServices &files, const QString &path)
{
    std::unique_lock lock(s_aheadMutex);
    if (!s_ahead || s_ahead->path != path)
        return nullptr;
    const auto location = files.drives().locate(path);
    if (!location || location->root != s_ahead->root)
        return nullptr;
    return std::move(std::exchange(s_ahead, nullptr)->decoding);
}

} // namespace

LoadAhead::LoadAhead(const DriveMap &drives, const QString &path) : m_pending(std::make_shared<Pending>())
{
    m_pending->drives = drives;
    m_pending->path = path;
    const auto location = drives.locate(path);
    if (!location || KeptFiles::isKept(path))
        return;
    m_pending->root = location->root;
    m_pending->decoding = PictureDecoding::start(FileServices(m_pending->drives), path);
    // Read now, not with the files of the event being handled.
    if (ReadQueue *queue = location->root->fileQueue())
        queue->release();
    std::unique_lock lock(s_aheadMutex);
    s_ahead = m_pending;
}

LoadAhead::~LoadAhead()
{
    {
        std::unique_lock lock(s_aheadMutex);
        if (s_ahead == m_pending)
            s_ahead.reset();
    }
    // What was not taken goes before the discs it reads from.
    m_pending->decoding.reset();
}

QImage decodeConfined(const QByteArray &bytes)
{
    return DecoderProcess::decode(DecoderChannel::Kind::Picture, bytes, kMaxSide).picture;
}

QImage load(const FileServices &files, const QString &path)
{
    if (const std::unique_ptr<PictureDecoding> ahead = takeAhead(files, path))
        return ahead->take();
    if (KeptFiles::isKept(path)) {
        return KeptFiles::decoded<QImage>(files, path, FileServices::kReadLimit, [](const QByteArray &bytes) {
                   QImage picture = decodeConfined(bytes);
                   return picture.isNull() ? std::nullopt : std::optional<QImage>(picture);
               }).value_or(QImage());
    }
    bool ok = false;
    const QByteArray bytes = readFileInTurn(files, path, FileServices::kReadLimit, &ok);
    if (!ok || bytes.isEmpty())
        return {};
    return decodeConfined(bytes);
}

} // namespace tuxelan::PictureFile
