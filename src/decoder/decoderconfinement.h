#pragma once

#include <QString>

namespace tuxelan::DecoderConfinement {

// Loads what decoding needs from files (Qt's image readers are plugins, loaded when
// first asked for) by decoding a few small pictures it makes itself; done before
// apply(), which leaves no file to load them from.
void prepare();

struct Outcome {
    bool confined = false;
    int landlockAbi = 0; // 0: no Landlock on this kernel (or not asked for)
    QString failure;     // why it could not confine itself
};

// Confines the calling process for good: no new privileges, not dumpable, memory
// capped at what it holds now and 1 GiB more, 10 minutes of processor time in all, no
// core file; Landlock with no file access, no TCP, abstract sockets and signals kept
// within (where the kernel has them; not at all without `landlock`, as on a kernel
// without it); and a system call filter that allows memory, futexes, threads, time,
// messages on the channel (DecoderChannel::kFd), writing to stderr, memory files and
// exit, and refuses everything else with EPERM (opening files, sockets, connecting,
// signalling other processes, starting programs, tracing).
Outcome apply(bool landlock = true);

} // namespace tuxelan::DecoderConfinement
