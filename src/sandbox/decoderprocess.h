#pragma once

#include "sandbox/decoderchannel.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace tuxelan {

// The disc's pictures and cursors are decoded in a process of their own, which confines
// itself before it reads its first request (tuxelan-decoder: no files, no sockets but
// its channel, no signals, no programs, bounded memory and time). The program reads
// the files and hands over their bytes; the decoded picture comes back in shared
// memory. Up to two processes decode side by side, started on first use.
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

} // namespace DecoderProcess

} // namespace tuxelan
