#pragma once

#include <QList>
#include <QObject>

#include <memory>

class QThread;

namespace tuxelan {

struct FfmpegWorkerFlags;

// Takes over the worker threads of destroyed players that did not end at once (held up in
// a read or a decode), and deletes each when it ends; when the program quits, it stops and
// joins those left.
class FfmpegThreadReaper : public QObject {
    Q_OBJECT
public:
    // `thread` has been told to stop; it is deleted once it has.
    static void adopt(QThread *thread, std::shared_ptr<FfmpegWorkerFlags> flags);
    ~FfmpegThreadReaper() override;

private:
    struct Worker {
        QThread *thread;
        std::shared_ptr<FfmpegWorkerFlags> flags;
    };

    explicit FfmpegThreadReaper(QObject *parent);
    void release(QThread *thread);

    QList<Worker> m_workers;
};

} // namespace tuxelan
