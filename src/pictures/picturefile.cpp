/*
 * Reads a picture's bytes, through KeptFiles or in turn with other reads, and has the decoding
 * process decode them. A failed read, an empty file and a failed decode all give a null image.
 */
#include "pictures/picturefile.h"

#include "core/fileservices.h"
#include "disc/readqueue.h"
#include "pictures/keptfiles.h"
#include "sandbox/decoderprocess.h"

namespace tuxelan::PictureFile {

QImage decodeConfined(const QByteArray &bytes)
{
    return DecoderProcess::decode(DecoderChannel::Kind::Picture, bytes, kMaxSide).picture;
}

QImage load(const FileServices &files, const QString &path)
{
    if (KeptFiles::isKept(path)) {
        return KeptFiles::decoded<QImage>(files, path, FileServices::kReadLimit, [](const QByteArray &bytes) {
                   QImage picture = decodeConfined(bytes);
                   // KeptFiles gets a failed decode as no value; value_or() makes it a null image
                   // again.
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
