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
//
// A zygote's filter allows, beside that, what forking its children takes: fork()
// itself (no new namespaces, nothing shared), making the received channel a child's
// kFd, waiting for its children, killing them, and the child's own filter on top.
enum class Role { Decoder, Zygote };
Outcome apply(bool landlock = true, Role role = Role::Decoder);

// In a child the zygote forked: the decoding process's own filter on top of the
// zygote's (the rest is inherited); empty, or why it could not.
QString confineForkedChild();

} // namespace tuxelan::DecoderConfinement
