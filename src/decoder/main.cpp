// tuxelan-decoder: the process the program decodes the disc's pictures, cursors, clips
// and sounds in. Started by the program with its channel as descriptor 3; confines
// itself before it reads the first request, then answers requests until the channel
// closes. A process asked for a medium is that medium's from then on (MediumServer).
//
// Started with --zygote, it decodes nothing: it loads and confines itself the same way,
// and forks the decoding processes the program asks for (Zygote), which install the
// decoding process's own filter on top of the zygote's before they say they are ready.

#include "decoder/decoderconfinement.h"
#include "decoder/mediumserver.h"
#include "decoder/picturestream.h"
#include "decoder/zygote.h"
#include "pictures/cursorfile.h"
#include "pictures/picturefile.h"
#include "sandbox/decoderchannel.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace tuxelan;

namespace {

// Larger requests are refused unread: no picture or cursor of a disc comes near it.
constexpr std::uint64_t kMaxRequestBytes = 256u << 20;
// The file made ready for the next picture holds a stage's worth, 800 × 600 at 32
// bits: no picture of the course is larger.
constexpr std::size_t kStagePictureBytes = 800 * 600 * 4;

DecoderChannel::PictureOutput &pictureOutput()
{
    static DecoderChannel::PictureOutput file;
    return file;
}

// The whole process ends when a decode takes longer than the program waits for it
// (SIGALRM's own action), whether or not the program can still end it.
void armDeadline(std::uint32_t milliseconds)
{
    itimerval timer{};
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = suseconds_t(milliseconds % 1000) * 1000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

int decode(const DecoderChannel::Request &request, const QByteArray &bytes, DecoderChannel::Reply *reply)
{
    switch (request.kind) {
    case DecoderChannel::Kind::Picture:
        return PictureStream::decode(bytes, pictureOutput(), DecoderChannel::kFd, reply);
    case DecoderChannel::Kind::Cursor:
        if (const auto cursor = CursorFile::parse(bytes))
            return DecoderChannel::pictureToMemoryFile(cursor->image, cursor->hotspot, reply);
        return -1;
    case DecoderChannel::Kind::Medium:
        return -1; // a medium comes with no bytes of its own (MediumServer)
    case DecoderChannel::Kind::Crash:
        __builtin_trap();
    case DecoderChannel::Kind::Hang:
        for (volatile bool spinning = true; spinning;) {}
        return -1;
    }
    return -1;
}

int serve(const DecoderChannel::Request &request, int input, DecoderChannel::Reply *reply)
{
    struct stat info {};
    if (request.size == 0 || request.size > kMaxRequestBytes || ::fstat(input, &info) != 0
        || std::uint64_t(info.st_size) != request.size)
        return -1;
    void *mapping = ::mmap(nullptr, request.size, PROT_READ, MAP_PRIVATE, input, 0);
    if (mapping == MAP_FAILED)
        return -1;
    armDeadline(request.deadlineMs);
    const int output = decode(
        request, QByteArray::fromRawData(static_cast<const char *>(mapping), qsizetype(request.size)), reply);
    armDeadline(0);
    ::munmap(mapping, request.size);
    return output;
}

} // namespace

int main(int argc, char **argv)
{
    const bool zygote = argc > 1 && std::strcmp(argv[1], "--zygote") == 0;
    // A decoded picture's memory is kept for the next one instead of being given back
    // and faulted in afresh each time.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // Nothing the program had open but the channel and the standard descriptors.
    ::close_range(DecoderChannel::kFd + 1, ~0U, 0);
    DecoderConfinement::prepare();
    if (zygote && !Zygote::singleThreaded()) {
        // The program starts its decoding processes itself instead.
        std::fprintf(stderr, "tuxelan-decoder: a zygote must not start threads\n");
        return 3;
    }
    DecoderConfinement::Outcome confined = DecoderConfinement::apply(true, zygote ? DecoderConfinement::Role::Zygote
                                                                                  : DecoderConfinement::Role::Decoder);
    if (confined.confined && zygote) {
        Zygote::serve(); // returns in a child
        // Listed as a decoding process, not as another zygote.
        std::memset(argv[1], 0, std::strlen(argv[1]));
        confined.failure = DecoderConfinement::confineForkedChild();
        confined.confined = confined.failure.isEmpty();
    }
    if (!confined.confined) {
        // Decoding unconfined is not an option; the program counts the failed start.
        std::fprintf(stderr, "tuxelan-decoder: cannot confine itself (%s)\n", qPrintable(confined.failure));
        return 3;
    }
    const DecoderChannel::Ready ready{DecoderChannel::kReadyMagic, confined.landlockAbi, ::getpid()};
    if (!DecoderChannel::send(DecoderChannel::kFd, &ready, sizeof(ready)))
        ::_exit(0);
    for (;;) {
        DecoderChannel::Request request;
        int input = -1;
        if (!DecoderChannel::receive(DecoderChannel::kFd, &request, sizeof(request), &input))
            ::_exit(0); // the program closed the channel, or ended
        if (request.kind == DecoderChannel::Kind::Medium) {
            MediumServer::serve(request, input);
            // What the medium took goes back before the process waits for the next one.
            ::malloc_trim(0);
            continue;
        }
        DecoderChannel::Reply reply;
        const int output = input >= 0 ? serve(request, input, &reply) : -1;
        if (input >= 0)
            ::close(input);
        const bool sent = DecoderChannel::send(DecoderChannel::kFd, &reply, sizeof(reply), output);
        if (output >= 0)
            ::close(output);
        if (!sent)
            ::_exit(0);
        // Between requests, while the program has no picture waiting for this process
        // (a process that decodes a medium never gets here).
        if (request.kind == DecoderChannel::Kind::Picture)
            pictureOutput().prepare(kStagePictureBytes);
    }
}
