#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>

namespace tuxelan::DecoderChannel {

// The program and its decoding process talk over one Unix socket pair (datagrams in
// order, SOCK_SEQPACKET), the decoding process's end on this descriptor. Each
// message is one fixed-size record; the bytes to decode and the picture decoded
// travel beside it as a memory file (memfd), passed with the message.
inline constexpr int kFd = 3;

// The processor time a decoding process may use in all before its cap ends it.
inline constexpr std::int64_t kProcessorSeconds = 600;

enum class Kind : std::uint32_t {
    Picture = 1, // a JPEG or BMP picture, decoded as PictureFile::fromData() does
    Cursor = 2,  // a cursor file, read as CursorFile::parse() does
    Medium = 3,  // a WAV or AVI medium, played from it: the process is the medium's from then on
    // For the tests: the decoding process crashes, or never answers.
    Crash = 0xC0,
    Hang = 0xC1,
};

// The first message of a decoding process, once it is confined.
struct Ready {
    std::uint32_t magic = 0;
    std::int32_t landlockAbi = 0; // 0: confined by the system call filter alone
    std::int32_t pid = 0;         // its own, for the log
};
inline constexpr std::uint32_t kReadyMagic = 0x7475786Cu;

// The first decoding process the program starts is a zygote: it loads what decoding
// needs, confines itself, and then only forks the decoding processes the program asks
// for, each a copy of it that shares its loaded libraries' pages. A request to fork
// comes with the new process's end of its channel, which becomes the child's kFd; the
// zygote answers nothing. The program numbers the children, and ends one by its number:
// the zygote kills it only while it has not reaped it, so that the number never
// stands for another process.
enum class ZygoteOp : std::uint32_t {
    Fork = 1, // with the child's end of its channel
    End = 2,
};
struct ZygoteRequest {
    ZygoteOp op = ZygoteOp::Fork;
    std::uint32_t child = 0; // the program's number for it, never 0
};

struct Request {
    Kind kind = Kind::Picture;
    std::uint32_t deadlineMs = 0; // the decoding process ends itself when a decode takes longer
    std::uint64_t size = 0;       // of the bytes in the memory file passed with it; a medium's own size
    std::uint32_t mediaType = 0;  // a medium's MediaType
};

// A decoded picture: its pixels (bytesPerLine × height) in the memory file passed
// with it, followed by its colour table (colorCount entries of 32 bits).
//
// A picture may also be passed ahead, as soon as its size is known: the file it is
// being written into comes first, in a reply that says kAhead, and the program maps
// it while the process decodes; the reply that ends the request follows, decoded
// with no file when the picture is in the file passed ahead, or as any other reply.
inline constexpr std::uint32_t kAhead = 2;
struct Reply {
    std::uint32_t decoded = 0; // 0: nothing decoded, no memory file; 1: decoded; kAhead
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t format = 0;
    std::int32_t bytesPerLine = 0;
    std::int32_t colorCount = 0;
    std::int32_t dotsPerMeterX = 0;
    std::int32_t dotsPerMeterY = 0;
    std::int32_t hotspotX = 0;
    std::int32_t hotspotY = 0;
};

// A medium is decoded in a conversation: the program asks (MediumCall) and the process
// answers (MediumEvent). While it opens, steps or rewinds the medium, the process asks
// for the medium's bytes (Read), which the program reads from the disc and sends back
// (Data, the bytes following the message); then it sends what it decoded: each picture
// as a Frame, with its pixels in a memory file as a picture's are, and last the step's
// end (Stepped), with its sound in a memory file. Nothing it says is trusted.
enum class MediumOp : std::uint32_t {
    // The program's calls
    SetOutput = 1, // sound at sampleRate and channels from now on; no answer
    Step = 2,      // count: the most packets to read, up to the next picture
    Rewind = 3,
    Close = 5,    // the medium is done with: the process says Closed, and waits for its next request
    Data = 4,     // the bytes asked for: count of them follow, -1 when they cannot be read
    Crash = 0xC0, // for the tests, as Kind::Crash and Kind::Hang
    Hang = 0xC1,
    // The process's answers
    Opened = 0x101,
    Read = 0x102,
    Frame = 0x103,
    Stepped = 0x104,
    Rewound = 0x105,
    Closed = 0x106,
};

namespace MediumFlag {
inline constexpr std::uint32_t Ok = 1;
inline constexpr std::uint32_t HasAudio = 2;
inline constexpr std::uint32_t HasVideo = 4;
inline constexpr std::uint32_t DeclaresNothing = 8;
inline constexpr std::uint32_t AtEnd = 16;
} // namespace MediumFlag

// The most bytes one Read asks for.
inline constexpr std::int64_t kMaxMediumRead = 64 * 1024;
// A step's sound up to this size follows its Stepped message; more comes in a memory file.
inline constexpr std::int64_t kMaxInlineSound = 64 * 1024;

// A medium's pictures go through a few memory files that both sides keep mapped (frame
// slots), so that a clip's pictures cost no new memory each: the process writes a
// picture into a slot the program is not showing, and the program marks it free again
// once it lets go of the picture, in a control page it shares with the process (the
// memory file passed with the Medium request). A slot's memory file comes with the
// first picture in it, sealed against shrinking; when every slot is taken a picture
// comes in a sealed memory file of its own (slot -1).
inline constexpr int kFrameSlots = 8;
struct FrameSlotControl {
    std::atomic<std::uint32_t> busy[kFrameSlots]; // set by the process, cleared by the program
};
inline constexpr std::size_t kFrameSlotControlSize = 4096;
static_assert(sizeof(FrameSlotControl) <= kFrameSlotControlSize);
// The seals of a slot's memory file: it keeps its size.
inline constexpr int kFrameSlotSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW;

struct MediumCall {
    MediumOp op = MediumOp::Step;
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::uint32_t pad = 0;
    std::int64_t count = 0;
};

struct MediumEvent {
    MediumOp op = MediumOp::Stepped;
    std::uint32_t flags = 0;     // MediumFlag
    std::int32_t sampleRate = 0; // of the sound that comes out
    std::int32_t channels = 0;
    std::int64_t offset = 0;     // Read: where; Frame: the picture's time (µs)
    std::int64_t count = 0;      // Read: how many bytes; Stepped: bytes of sound (after it, or in the memory file);
                                 // Closed: the processor time the process has used in all (ms)
    std::int64_t audioEndUs = 0; // the end of what was decoded so far
    std::int64_t videoEndUs = 0;
    Reply picture;          // Frame
    std::int32_t slot = -1; // Frame: the frame slot it is in; -1: a memory file of its own
    std::uint32_t pad = 0;
};

// Sends one message, with `passFd` (when not negative) beside it.
bool send(int socket, const void *message, std::size_t size, int passFd = -1);
// Receives one message of exactly `size` bytes; a descriptor passed with it goes to
// `*passedFd` (-1 when none). False at the end of the channel or on anything else.
bool receive(int socket, void *message, std::size_t size, int *passedFd);
// Receives one message of at least `least` and at most `size` bytes into `message`; its
// size, or -1 at the end of the channel or when it is shorter or longer.
std::ptrdiff_t receiveSome(int socket, void *message, std::size_t least, std::size_t size, int *passedFd);
// Sends `message` with `size` bytes of `payload` after it, in one message.
bool sendWithPayload(int socket, const void *message, std::size_t size, const void *payload, std::size_t payloadSize);

// Writes `size` bytes at `at` into a memory file.
bool writeAt(int memoryFile, const void *bytes, std::size_t size, std::size_t at);
// A memory file holding `bytes`, sealed against any change.
int sealedMemoryFile(const char *name, const void *bytes, std::size_t size);
// A memory file of `size` bytes that keeps its size (kFrameSlotSeals) but can be written.
int fixedSizeMemoryFile(const char *name, std::size_t size);

// The bytes of a sealed memory file of exactly `size` bytes; empty when it is not one.
QByteArray bytesFromMemoryFile(int memoryFile, std::size_t size);

// The decoding process's side: `picture` in a sealed memory file, described in `*reply`;
// -1 when it cannot be made.
int pictureToMemoryFile(const QImage &picture, QPoint hotspot, Reply *reply);

// The decoding process's side, for the pictures of a screen: a memory file made ready
// while the process waits for its next request, its pages allocated already. Writing
// a large picture into a file's fresh pages costs about as much as decoding it; into
// pages that are there it is a copy. The file goes with the picture it holds, cut to
// its size and sealed as pictureToMemoryFile()'s are; a picture much smaller than the
// file leaves it for the next one and gets a file of its own.
class PictureOutput {
public:
    PictureOutput() = default;
    ~PictureOutput();
    PictureOutput(const PictureOutput &) = delete;
    PictureOutput &operator=(const PictureOutput &) = delete;

    // Makes a file of `capacity` bytes ready, unless one at least as large is.
    void prepare(std::size_t capacity);
    // As pictureToMemoryFile().
    int write(const QImage &picture, QPoint hotspot, Reply *reply);
    // For a picture of `size` bytes written as it is decoded: the file made ready, cut to
    // that size, when write() would have taken it; -1 otherwise. Sealed by seal().
    int take(std::size_t size);
    static bool seal(int memoryFile);
    // The size of the file ready; 0 when none is.
    std::size_t capacity() const { return m_capacity; }

private:
    void release();
    int m_fd = -1;
    std::size_t m_capacity = 0;
};

// The program's side: the picture that `reply` describes, its pixels mapped from
// `memoryFile` (which must be sealed and large enough) without a copy; null when the
// reply does not hold, or the file does not match it. `maxSide` bounds its sides.
QImage pictureFromMemoryFile(int memoryFile, const Reply &reply, int maxSide);

// The program's side of a picture passed ahead: its file, mapped while the process
// still writes it, so that its pages are in place when the picture is; nothing of it
// is read before take() has checked the file as pictureFromMemoryFile() does.
class PictureAhead {
public:
    PictureAhead() = default;
    ~PictureAhead();
    PictureAhead(const PictureAhead &) = delete;
    PictureAhead &operator=(const PictureAhead &) = delete;

    // Takes `memoryFile` and maps it as `ahead` describes; false when that does not hold.
    bool map(int memoryFile, const Reply &ahead, int maxSide);
    // The picture, once `reply` says that it is in the file: null when the reply
    // differs from the one passed ahead, or the file does not match it.
    QImage take(const Reply &reply);

private:
    int m_file = -1;
    Reply m_ahead;
    void *m_address = nullptr;
    std::size_t m_length = 0;
};

} // namespace tuxelan::DecoderChannel
