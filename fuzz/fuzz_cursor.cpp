// Cursor files as the disc may hold them: anything at all.

#include "pictures/cursorfile.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto cursor = tuxelan::CursorFile::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (cursor && (cursor->image.isNull() || !cursor->image.rect().contains(cursor->hotspot)))
        __builtin_trap();
    return 0;
}
