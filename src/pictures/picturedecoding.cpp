#include "pictures/picturedecoding.h"

#include "core/fileservices.h"
#include "pictures/picturefile.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

namespace tuxelan {

namespace {

// Two threads of their own: a screen has at most a few large pictures, and every thread
// that allocates decoded pictures keeps a memory arena of its own for the process's life.
QThreadPool &decodingPool()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(2);
        return threads;
    }();
    return *pool;
}

} // namespace

class PictureDecoding::Job : public QRunnable {
public:
    explicit Job(QByteArray bytes) : m_bytes(std::move(bytes)) { setAutoDelete(false); }
    void run() override
    {
        m_picture = PictureFile::decodeConfined(m_bytes);
        m_bytes.clear();
        m_done.release();
    }
    QImage wait()
    {
        m_done.acquire();
        m_done.release();
        return m_picture;
    }

private:
    QByteArray m_bytes;
    QImage m_picture;
    QSemaphore m_done;
};

PictureDecoding::PictureDecoding(QByteArray bytes) : m_job(std::make_unique<Job>(std::move(bytes)))
{
    decodingPool().start(m_job.get());
}

PictureDecoding::~PictureDecoding()
{
    // The job may not outlive its owner: unqueue it, or let the decode in progress end.
    if (!decodingPool().tryTake(m_job.get()))
        m_job->wait();
}

std::unique_ptr<PictureDecoding> PictureDecoding::start(const FileServices &files, const QString &path)
{
    bool ok = false;
    QByteArray bytes = files.readAll(path, FileServices::kReadLimit, &ok);
    if (!ok || bytes.isEmpty())
        return nullptr;
    return std::make_unique<PictureDecoding>(std::move(bytes));
}

QImage PictureDecoding::take()
{
    if (decodingPool().tryTake(m_job.get()))
        m_job->run();
    return m_job->wait();
}

} // namespace tuxelan
