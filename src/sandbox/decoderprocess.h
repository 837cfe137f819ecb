#pragma once

#include "sandbox/decoderchannel.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace tuxelan {

// The disc's pictures and cursors are decoded in a process of their own, which confines
// itself before it reads its first request (tuxelan-decoder: no files, no sockets but
// its channel, no signals, no programs, bounded memory and time). The program reads
// the files and hands over their bytes; the decoded picture comes back in shared
// memory. Up to two processes decode side by side, started on first use.
//
// The first process started is a zygote, which decodes nothing: the others are forked
// from it (they share the pages it wrote loading its libraries), and ended through it.
// Without it (it did not start, or ended) each process is started on its own.
//
// A crash, a hang (no answer within the deadline) or a cap hit costs that one item,
// which decodes to nothing, as an undecodable file does; the next item gets a process
// started afresh. A decoding process that fails three starts in a row is reported once
// on stderr, and nothing is decoded from then on.
namespace DecoderProcess {

struct Decoded {
    QImage picture; // null when nothing was decoded
    QPoint hotspot; // of a cursor
};

// Decodes `bytes` as `kind`, a picture larger than `maxSide` on either side refused;
// safe to call from any thread, and waits for a process free to take it.
Decoded decode(DecoderChannel::Kind kind, const QByteArray &bytes, int maxSide);

// A decode handed at once to a process that was free: its request sent on the calling
// thread, its answer waited for later on any thread (one thread at a time). An item
// read on one thread and waited for on another then waits for no thread in between.
class Handed {
public:
    Handed();
    ~Handed();
    Handed(Handed &&other) noexcept;
    Handed &operator=(Handed &&other) noexcept;
    Handed(const Handed &) = delete;
    Handed &operator=(const Handed &) = delete;

    // Whether a process took it; if not, decode() waits for one instead.
    bool isHanded() const { return bool(m_request); }
    // The answer, waiting for it (within the deadline); given once. A handed decode
    // whose answer is not taken is waited for when it goes, and dropped.
    Decoded answer();

    // What was sent, and to which process (made in decoderprocess.cpp alone).
    struct Request;
    explicit Handed(std::unique_ptr<Request> request);

private:
    std::unique_ptr<Request> m_request;
};

// Hands `bytes` to a process that is ready and free now, if there is one; never waits
// for one, nor starts one.
Handed handOver(DecoderChannel::Kind kind, const QByteArray &bytes, int maxSide);

// Where the decoding process is installed relative to the program's directory, then
// beside it (the build tree).
QStringList candidates(const QString &programDirectory);

// The decoding process's program; the first of candidates() that exists unless set.
void setProgram(const QString &path);
// The files a process that confines itself must still be allowed to run, so that it
// can start decoding processes: the program and the dynamic loader that runs it.
QStringList executables();
// Starts a process now, without waiting for it to be ready, so that the first
// picture does not wait for its start.
void prestart();
// How long a decode may take before it counts as a hang (3 s unless set).
void setDeadlineMs(int milliseconds);
int deadlineMs();
// A process whose medium closed is given back for the next medium only while it has
// used less processor time than this: half of what it may use in all, unless set
// (negative: that again).
void setReuseBudgetMs(qint64 milliseconds);
qint64 reuseBudgetMs();

// For the tests: from now on every picture's process crashes or hangs on it
// (Kind::Crash, Kind::Hang), or every clip's process at its first step; None ends it.
enum class TestFault { None, PictureCrash, PictureHang, ClipCrash, ClipHang };
void setTestFault(TestFault fault);
TestFault testFault();

// A decoding process of one's own, for one medium played from it (Kind::Medium): it
// serves nothing else while the session lasts, and is ended with it, or given back for
// the next medium when the medium was closed as it should.
class Session {
public:
    Session() = default;
    ~Session() { end(); }
    Session(Session &&other) noexcept { *this = std::move(other); }
    Session &operator=(Session &&other) noexcept;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool isOpen() const { return m_channel >= 0; }
    // The program's end of the channel.
    int channel() const { return m_channel; }
    // Ends the process; what became of it, for the log (empty when there was none).
    QString end();
    // Gives the process back for the next medium: only once its medium was closed
    // (MediumOp::Close) after an answer that held.
    void release();

private:
    friend Session startSession();
    int m_pid = -1;
    int m_channel = -1;
    std::uint32_t m_child = 0;
};

// A confined process, ready for a medium: one waiting for it (given back, or started
// ahead), or a new one; one is started ahead when none is left waiting. Not open when
// none can be started.
Session startSession();

} // namespace DecoderProcess

} // namespace tuxelan
