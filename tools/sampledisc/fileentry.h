#pragma once

#include <QSize>
#include <QString>

namespace sampledisc {

// What a line of the file list says a file is; see files.txt for the vocabulary.
enum class FileKind { Cursor, Picture, Button, Scrambled, Clip, Sound };
enum class PictureFormat { Jpeg, Bmp };
enum class ButtonLook { Label, MusicOn, MusicOff };
enum class ClipCodec { Cinepak, MsVideo1, Mjpeg, MsRle, Raw };
enum class ClipSound { None, Pcm8, Pcm16 };
enum class SoundCodec { PcmU8, PcmS16, ImaAdpcm, MsAdpcm };
enum class SoundStyle { Melody, Speech, Chime };

// One file of the sample disc, as the file list describes it. Paths use backslashes
// and are relative to the disc root; `programPath` is spelled as the program spells
// it, `discPath` as the file is written on the disc (they differ only in case).
struct FileEntry {
    QString programPath;
    QString discPath;
    FileKind kind = FileKind::Picture;
    QString kindText;                        // the kind as the list writes it
    PictureFormat format = PictureFormat::Jpeg; // pictures, buttons, scrambled files
    ButtonLook look = ButtonLook::Label;
    ClipCodec clipCodec = ClipCodec::Mjpeg;
    ClipSound clipSound = ClipSound::None;
    SoundCodec soundCodec = SoundCodec::PcmS16;
    SoundStyle soundStyle = SoundStyle::Speech;
    QSize size;          // the box the picture or clip is shown in; the cursor's size
    double seconds = 0;  // sounds: their length
    QString role;        // with $1.. already replaced
    int line = 0;        // line of the list it came from, for messages
};

} // namespace sampledisc
